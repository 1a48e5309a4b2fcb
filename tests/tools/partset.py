#!/usr/bin/env python3
"""An independent reader and writer of the part-set format, written from the
format document alone; the test suite checks the C++ engine against it."""

import os
import zlib

MARKER = b"?????"
WINDOW = 512


def encode_name(name: str) -> bytes:
    try:
        western = name.encode("cp1252")
    except UnicodeEncodeError:
        return name.encode("utf-8")
    if any(b >= 0x80 for b in western):
        try:
            western.decode("utf-8")
            return name.encode("utf-8")  # would read back as UTF-8
        except UnicodeDecodeError:
            pass
    return western


def decode_name(raw: bytes) -> str:
    if any(b >= 0x80 for b in raw):
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            pass
    return raw.decode("cp1252", errors="strict")


def crc_field(data: bytes) -> int:
    value = zlib.crc32(data)
    signed = value - (1 << 32) if value >= (1 << 31) else value
    if signed == -(1 << 31):
        return signed
    return abs(signed)


def header(name: str, length: int, part_size: int, crc: int) -> bytes:
    return (MARKER + crc.to_bytes(4, "little", signed=True) + MARKER + encode_name(name.strip(" ")) + MARKER
            + str(length).encode() + MARKER + str(part_size).encode() + MARKER)


def write_set(folder: str, name: str, data: bytes, part_size: int, with_crc: bool) -> int:
    crc = crc_field(data) if with_crc else 7
    count = -(-len(data) // part_size)
    for n in range(count):
        chunk = data[n * part_size:(n + 1) * part_size]
        with open(os.path.join(folder, f"{name}.{n}"), "wb") as out:
            if n == 0:
                out.write(header(name, len(data), part_size, crc))
            out.write(chunk)
    return count


class SetError(Exception):
    pass


def read_header(first: bytes):
    window = first[:WINDOW]
    if len(window) < 9:
        raise SetError("first part too short")
    crc = int.from_bytes(window[5:9], "little", signed=True)
    pos = window.find(MARKER, 9)
    if pos < 0:
        raise SetError("no marker after the CRC field")
    pos += 5
    fields = []
    for _ in range(3):
        nxt = window.find(MARKER, pos)
        if nxt < 0:
            raise SetError("missing field marker")
        fields.append(window[pos:nxt])
        pos = nxt + 5
    name_raw, length_raw, size_raw = fields
    if not length_raw.isdigit() or not size_raw.isdigit():
        raise SetError("length or part size not decimal")
    return {"crc": crc, "name": decode_name(name_raw), "name_bytes": name_raw,
            "length": int(length_raw), "part_size": int(size_raw), "header_length": pos}


def read_set(first_part: str):
    """Returns (header, data) of a complete, well-formed set, or raises SetError."""
    base = first_part[:-2]
    with open(first_part, "rb") as f:
        first = f.read()
    h = read_header(first)
    count = -(-h["length"] // h["part_size"])
    data = bytearray(first[h["header_length"]:])
    if len(data) != min(h["part_size"], h["length"]):
        raise SetError(f"part 0 holds {len(data)} data bytes")
    for n in range(1, count):
        path = f"{base}.{n}"
        with open(path, "rb") as f:
            chunk = f.read()
        expected = h["part_size"] if n < count - 1 else h["length"] - (count - 1) * h["part_size"]
        if len(chunk) != expected:
            raise SetError(f"{path} holds {len(chunk)} bytes, expected {expected}")
        data += chunk
    if os.path.exists(f"{base}.{count}"):
        raise SetError(f"a part {count} stands beyond the set")
    if h["crc"] >= 700 or h["crc"] == -(1 << 31):
        if crc_field(bytes(data)) != h["crc"]:
            raise SetError("CRC does not match")
    return h, bytes(data)
