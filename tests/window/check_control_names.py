#!/usr/bin/env python3
"""Fails when a control of the main window is named by a bare string in the
sources: they refer to controls through control_names.h, the one place their
names are spelt, so that a misspelt name does not compile.
Usage: check_control_names.py NAMES_HEADER SOURCE_FOLDER"""

import os
import re
import sys

header, folder = sys.argv[1], sys.argv[2]
names = set(re.findall(r'static constexpr ControlName \w+\{"([^"]+)"\};', open(header, encoding="utf-8").read()))
if not names:
    sys.exit("no control names found in " + header)
literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# Fields of the form's table that hold a text, not a name ("pegar" is also what cmd_pegar shows).
text_field = re.compile(r'\.(?:design|artwork|tooltip) = $')
found = []
for root, _, files in os.walk(folder):
    for name in sorted(files):
        path = os.path.join(root, name)
        if not name.endswith((".cpp", ".h")) or os.path.samefile(path, header):
            continue
        for number, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
            found += ["%s:%d: %s" % (os.path.relpath(path, folder), number, m.group(1))
                      for m in literal.finditer(line)
                      if m.group(1) in names and not text_field.search(line[:m.start()])]
for line in found:
    print(line)
sys.exit(1 if found else 0)
