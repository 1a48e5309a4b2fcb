#!/usr/bin/env python3
"""An independent reader and writer of the recovery files, written from
docs/recovery-format.md alone, with its own arithmetic in GF(2^8): the test
suite checks the C++ engine, which uses ISA-L, against it."""

import struct
import zlib

MAGIC = b"BROLOREC"
VERSION = 2  # version 1 files (no block table) are still read
CODE_WORD = 255
POLYNOMIAL = 0x11D  # x^8 + x^4 + x^3 + x^2 + 1

EXP = [0] * 512
LOG = [0] * 256
_x = 1
for _i in range(255):
    EXP[_i] = _x
    LOG[_x] = _i
    _x <<= 1
    if _x & 0x100:
        _x ^= POLYNOMIAL
for _i in range(255, 512):
    EXP[_i] = EXP[_i - 255]


def mul(a: int, b: int) -> int:
    if a == 0 or b == 0:
        return 0
    return EXP[LOG[a] + LOG[b]]


def inv(a: int) -> int:
    if a == 0:
        raise ZeroDivisionError("0 has no inverse in GF(2^8)")
    return EXP[255 - LOG[a]]


def mul_table(c: int) -> bytes:
    """The 256 products c*x, for bytes.translate."""
    return bytes(mul(c, x) for x in range(256))


def xor(a: bytes, b: bytes) -> bytes:
    return (int.from_bytes(a, "little") ^ int.from_bytes(b, "little")).to_bytes(len(a), "little")


def scale(c: int, data: bytes) -> bytes:
    return data.translate(mul_table(c))


def coefficient(recovery: int, piece: int, column: int) -> int:
    """The factor piece r gives the group's part in column j: 1 / ((255 - R + r) xor j)."""
    return inv((CODE_WORD - recovery + piece) ^ column)


def groups(recovery: int, part_count: int):
    """Lists of part numbers, group by group: consecutive runs of 255 - R parts."""
    size = CODE_WORD - recovery
    return [list(range(g, min(g + size, part_count))) for g in range(0, part_count, size)]


def block_size(part_size: int) -> int:
    """A power of two from 512 to 65536 bytes, at least 64 blocks to a part where the part allows."""
    wanted = max(part_size // 64, 1)
    return min(max(1 << (wanted - 1).bit_length(), 512), 65536)


def block_crcs(column: bytes, block: int):
    return [zlib.crc32(column[at:at + block]) for at in range(0, len(column), block)]


def trailer(recovery, group, piece, part_count, length, part_size, piece_size, piece_crc, name_bytes, part_crcs,
            block=None, table_crc=None, version=VERSION):
    body = (MAGIC + struct.pack("<HHHHHQQQIH", version, recovery, group, piece, part_count, length, part_size,
                                piece_size, piece_crc, len(name_bytes)) + name_bytes
            + b"".join(struct.pack("<I", c) for c in part_crcs))
    if version >= 2:
        body += struct.pack("<II", block, table_crc)
    body += struct.pack("<I", len(body) + 8)
    return body + struct.pack("<I", zlib.crc32(body))


def encode(part_files, recovery: int, name_bytes: bytes, length: int, part_size: int, version=VERSION):
    """The recovery files of a set, {number: bytes}, from its part files as they lie on disk."""
    piece_size = max(len(p) for p in part_files)
    part_crcs = [zlib.crc32(p) for p in part_files]
    block = block_size(part_size)
    out = {}
    for g, members in enumerate(groups(recovery, len(part_files))):
        padded = [part_files[n] + bytes(piece_size - len(part_files[n])) for n in members]
        pieces = []
        for r in range(recovery):
            piece = bytes(piece_size)
            for column, data in enumerate(padded):
                piece = xor(piece, scale(coefficient(recovery, r, column), data))
            pieces.append(piece)
        # Version 2: the CRC of every block of every column, the group's parts then its pieces.
        table = b"".join(struct.pack("<I", c) for column in padded + pieces for c in block_crcs(column, block))
        for r, piece in enumerate(pieces):
            number = g * recovery + r + 1
            if version >= 2:
                out[number] = piece + table + trailer(recovery, g, r, len(part_files), length, part_size, piece_size,
                                                      zlib.crc32(piece), name_bytes, part_crcs, block,
                                                      zlib.crc32(table))
            else:
                out[number] = piece + trailer(recovery, g, r, len(part_files), length, part_size, piece_size,
                                              zlib.crc32(piece), name_bytes, part_crcs, version=1)
    return out


class RecoveryError(Exception):
    pass


def read_trailer(data: bytes):
    """The trailer of a recovery file, as a dict (with "table", the block CRCs by column, from version 2),
    and the piece before it."""
    if len(data) < 56:
        raise RecoveryError("too short")
    size, crc = struct.unpack("<II", data[-8:])
    if size < 56 or size > len(data):
        raise RecoveryError("no trailer")
    body = data[-size:]
    if zlib.crc32(body[:-4]) != crc:
        raise RecoveryError("trailer CRC")
    if body[:8] != MAGIC:
        raise RecoveryError("magic")
    (version, recovery, group, piece, part_count, length, part_size, piece_size, piece_crc,
     name_length) = struct.unpack("<HHHHHQQQIH", body[8:48])
    if version not in (1, 2):
        raise RecoveryError("version")
    name = body[48:48 + name_length]
    crcs = list(struct.unpack("<%dI" % part_count, body[48 + name_length:48 + name_length + 4 * part_count]))
    extra = 8 if version >= 2 else 0
    if 48 + name_length + 4 * part_count + extra + 8 != size:
        raise RecoveryError("sizes")
    info = {"version": version, "recovery": recovery, "group": group, "piece": piece, "part_count": part_count,
            "length": length, "part_size": part_size, "piece_size": piece_size, "piece_crc": piece_crc,
            "name_bytes": name, "part_crcs": crcs, "table": None}
    table_length = 0
    if version >= 2:
        block, table_crc = struct.unpack("<II", body[size - 16:size - 8])
        columns = len(groups(recovery, part_count)[group]) + recovery
        blocks = -(-piece_size // block)
        table_length = 4 * columns * blocks
        table = data[piece_size:piece_size + table_length]
        if zlib.crc32(table) != table_crc:
            raise RecoveryError("table CRC")
        values = struct.unpack("<%dI" % (columns * blocks), table)
        info["block_size"] = block
        info["table"] = [list(values[c * blocks:(c + 1) * blocks]) for c in range(columns)]
    if piece_size + table_length != len(data) - size:
        raise RecoveryError("sizes")
    return info, data[:piece_size]


def solve(matrix, vectors):
    """Gauss-Jordan over GF(2^8): the x with matrix * x = vectors (rows of bytes)."""
    n = len(matrix)
    a = [row[:] for row in matrix]
    v = list(vectors)
    for col in range(n):
        pivot = next(r for r in range(col, n) if a[r][col] != 0)
        a[col], a[pivot] = a[pivot], a[col]
        v[col], v[pivot] = v[pivot], v[col]
        f = inv(a[col][col])
        a[col] = [mul(f, x) for x in a[col]]
        v[col] = scale(f, v[col])
        for r in range(n):
            if r != col and a[r][col] != 0:
                g = a[r][col]
                a[r] = [x ^ mul(g, y) for x, y in zip(a[r], a[col])]
                v[r] = xor(v[r], scale(g, v[col]))
    return v


def rebuild(part_files, recovery_files):
    """Rebuilds the parts that are None from the others and the recovery files ({number: bytes});
    returns the complete list of part files."""
    info = {n: read_trailer(data) for n, data in recovery_files.items()}
    first = next(iter(info.values()))[0]
    recovery, piece_size = first["recovery"], first["piece_size"]
    sizes = []
    for n in range(first["part_count"]):
        data = first["part_size"] if n < first["part_count"] - 1 else first["length"] - n * first["part_size"]
        sizes.append(data + (piece_size - first["part_size"] if n == 0 else 0))
    parts = list(part_files)
    for g, members in enumerate(groups(recovery, first["part_count"])):
        lost = [c for c, n in enumerate(members) if parts[n] is None]
        if not lost:
            continue
        pieces = [r for r in range(recovery) if g * recovery + r + 1 in info][:len(lost)]
        if len(pieces) < len(lost):
            raise RecoveryError("group %d lost %d parts, has %d pieces" % (g, len(lost), len(pieces)))
        # Each piece is a sum over the group's columns; the kept columns are moved to the right-hand side.
        rows, rhs = [], []
        for r in pieces:
            piece = info[g * recovery + r + 1][1]
            for c, n in enumerate(members):
                if parts[n] is not None:
                    padded = parts[n] + bytes(piece_size - len(parts[n]))
                    piece = xor(piece, scale(coefficient(recovery, r, c), padded))
            rows.append([coefficient(recovery, r, c) for c in lost])
            rhs.append(piece)
        for c, data in zip(lost, solve(rows, rhs)):
            n = members[c]
            parts[n] = data[:sizes[n]]
    return parts


def repair_blocks(part_files, recovery_files):
    """Repairs a set block by block (version 2): every stripe of a group, the same block of each of its
    parts and pieces, is solved on its own from the blocks whose CRCs match the table. part_files holds
    each part's bytes as found (None when missing); returns the repaired list, or raises RecoveryError
    when some stripe has lost more blocks than it has good pieces."""
    info = {n: read_trailer(data) for n, data in recovery_files.items()}
    first = next(iter(info.values()))[0]
    recovery, piece_size, block = first["recovery"], first["piece_size"], first["block_size"]
    sizes = []
    for n in range(first["part_count"]):
        data = first["part_size"] if n < first["part_count"] - 1 else first["length"] - n * first["part_size"]
        sizes.append(data + (piece_size - first["part_size"] if n == 0 else 0))
    parts = [None if p is None or len(p) != sizes[n] else bytearray(p) for n, p in enumerate(part_files)]
    for g, members in enumerate(groups(recovery, first["part_count"])):
        mine = {r: info[g * recovery + r + 1] for r in range(recovery) if g * recovery + r + 1 in info}
        table = next(iter(mine.values()))[0]["table"]
        k = len(members)
        for b in range(-(-piece_size // block)):
            at, end = b * block, min(piece_size, (b + 1) * block)
            column = []
            for n in members:
                data = bytes(parts[n][at:end]) if parts[n] is not None else None
                if data is not None:
                    data += bytes(end - at - len(data))
                column.append(data)
            lost = [c for c in range(k) if column[c] is None or zlib.crc32(column[c]) != table[c][b]]
            if not lost:
                continue
            good = [r for r, (_, piece) in mine.items() if zlib.crc32(piece[at:end]) == table[k + r][b]]
            if len(good) < len(lost):
                raise RecoveryError("group %d stripe %d: %d lost, %d pieces good" % (g, b, len(lost), len(good)))
            rows, rhs = [], []
            for r in good[:len(lost)]:
                value = mine[r][1][at:end]
                for c in range(k):
                    if c not in lost:
                        value = xor(value, scale(coefficient(recovery, r, c), column[c]))
                rows.append([coefficient(recovery, r, c) for c in lost])
                rhs.append(value)
            for c, data in zip(lost, solve(rows, rhs)):
                n = members[c]
                if parts[n] is None:
                    parts[n] = bytearray(sizes[n])
                parts[n][at:min(end, sizes[n])] = data[:max(0, min(end, sizes[n]) - at)]
    return [bytes(p) for p in parts]
