#!/usr/bin/env python3
"""Writes the golden part sets under tests/data/golden with the independent
Python writer. Run it only to add a set; the committed files are the reference."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tools"))
import partset  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")


def pattern(length: int, seed: int) -> bytes:
    x = seed
    out = bytearray()
    for _ in range(length):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out)


# (folder, source name, length, part size, CRC stored)
SETS = [
    ("crc", "sample.bin", 2500, 1000, True),
    ("nocrc", "café notes.txt", 1500, 1000, False),
    ("exact", "exact.dat", 3000, 1000, True),
    ("utf8", "日本語.txt", 1200, 500, True),
]

for folder, name, length, part_size, with_crc in SETS:
    target = os.path.join(HERE, folder)
    os.makedirs(target, exist_ok=True)
    data = pattern(length, length)
    with open(os.path.join(target, name), "wb") as out:
        out.write(data)
    partset.write_set(target, name, data, part_size, with_crc)
    with open(os.path.join(target, "options"), "w") as out:
        out.write(f"{name}\n{part_size}\n{1 if with_crc else 0}\n")
