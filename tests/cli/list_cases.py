#!/usr/bin/env python3
"""Prints the test classes of a unittest script, one a line, as unittest
finds them (importing it runs none): the build registers each class as a
test of its own, so that ctest -R picks a group of cases."""

import importlib.util
import os
import sys
import unittest

path = sys.argv[1]
sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
spec = importlib.util.spec_from_file_location("cases", path)
module = importlib.util.module_from_spec(spec)
spec.loader.exec_module(module)
loader = unittest.TestLoader()
for name in sorted(vars(module)):
    value = getattr(module, name)
    if (isinstance(value, type) and issubclass(value, unittest.TestCase) and value.__module__ == "cases"
            and loader.getTestCaseNames(value)):
        print(name)
