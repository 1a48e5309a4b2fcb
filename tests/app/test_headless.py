#!/usr/bin/env python3
"""The desktop program run without a display: a command-line job still works,
its box text goes to the terminal, and the exit status tells the outcome."""

import os
import subprocess
import sys
import tempfile
import unittest

BINARY = None


class Headless(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="brolo-headless-")
        self.dir = self._dir.name
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.dir, "config")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.dir, "run")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

    def tearDown(self):
        self._dir.cleanup()

    def run_brolo(self, *args):
        return subprocess.run([BINARY, *args], env=self.env, capture_output=True, text=True, timeout=120,
                              stdin=subprocess.DEVNULL)

    def test_cut_and_join_print_their_result(self):
        source = os.path.join(self.dir, "two words.bin")
        data = os.urandom(2500000)
        with open(source, "wb") as f:
            f.write(data)
        result = self.run_brolo(source)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "Work done !\nFile splitted in 3 Parts.\n")
        os.remove(source)
        result = self.run_brolo(source + ".0")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "Done !\nThe file is joined\n")
        with open(source, "rb") as f:
            self.assertEqual(f.read(), data)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "9kta", "9kta.ini")) as f:
            self.assertIn("qcountry=ingles", f.read())

    def test_questions_get_their_safe_answer(self):
        source = os.path.join(self.dir, "keep.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(2500000))
        self.assertEqual(self.run_brolo(source).returncode, 0)
        with open(source, "wb") as f:
            f.write(b"mine")
        result = self.run_brolo(source + ".0")
        self.assertEqual(result.returncode, 1)
        self.assertIn("The file [keep.bin] already exist!", result.stderr)
        self.assertIn("Something was wrong!\nUser canceled the operation", result.stderr)
        with open(source, "rb") as f:
            self.assertEqual(f.read(), b"mine")

    def test_missing_file_fails(self):
        result = self.run_brolo(os.path.join(self.dir, "nothing.bin"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "Archivo NO existe!\n")

    def test_window_without_display_names_the_terminal_tool(self):
        result = self.run_brolo()
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 1)
        self.assertIn("brolo-cli", result.stderr)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
