"""A scratch folder for each test that runs the program on real files, and
the file helpers every such test uses."""

import os
import tempfile
import unittest


class Workspace(unittest.TestCase):
    PREFIX = "brolo-"

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix=self.PREFIX)
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
