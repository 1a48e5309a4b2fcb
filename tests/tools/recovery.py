#!/usr/bin/env python3
"""An independent reader and writer of the recovery files, written from
docs/recovery-format.md alone, with its own arithmetic in GF(2^8): the test
suite checks the C++ engine, which uses ISA-L, against it."""

import struct
import zlib

MAGIC = b"BROLOREC"
VERSION = 3  # version 1 (no block table) and 2 (stripes of one row) files are still read
CODE_WORD = 255
MOST_ROWS = 8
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
    """The factor piece r gives the group's part in column j: 1 / ((255 - R + r) xor j). A stripe of h rows
    uses coefficient(h * R, r * h + u, j * h + t) for part j's block in row t and piece r's in row u."""
    return inv((CODE_WORD - recovery + piece) ^ column)


def stripe_rows_for(parts: int, recovery: int) -> int:
    """The block rows a cut gives each stripe of a group of `parts` parts."""
    return max(1, min(CODE_WORD // (parts + recovery), MOST_ROWS // recovery))


def stripes(piece_size: int, block: int, rows: int):
    """(first block, rows) of every stripe: `rows` blocks each, the last stripe of whole blocks perhaps fewer,
    and a short last block a stripe of its own."""
    whole, blocks = piece_size // block, -(-piece_size // block)
    out = [(b, min(rows, whole - b)) for b in range(0, whole, rows)]
    if blocks > whole:
        out.append((whole, 1))
    return out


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
            block=None, table_crc=None, version=VERSION, rows=1):
    body = (MAGIC + struct.pack("<HHHHHQQQIH", version, recovery, group, piece, part_count, length, part_size,
                                piece_size, piece_crc, len(name_bytes)) + name_bytes
            + b"".join(struct.pack("<I", c) for c in part_crcs))
    if version >= 3:
        body += struct.pack("<IHI", block, rows, table_crc)
    elif version == 2:
        body += struct.pack("<II", block, table_crc)
    body += struct.pack("<I", len(body) + 8)
    return body + struct.pack("<I", zlib.crc32(body))


def encode_pieces(padded, recovery: int, block: int, rows: int):
    """The R pieces of a group from its columns (padded to the pieces' length), stripe by stripe. Stripes of
    the same height share their coefficients, so each height's rows are gathered and coded in one go."""
    piece_size = len(padded[0])
    pieces = [bytearray(piece_size) for _ in range(recovery)]
    heights = {}
    for first, h in stripes(piece_size, block, rows):
        heights.setdefault((h, min(block, piece_size - first * block)), []).append(first)
    for (h, length), firsts in heights.items():
        def gather(data, t):
            return b"".join(data[(b + t) * block:(b + t) * block + length] for b in firsts)

        sources = {j * h + t: gather(data, t) for j, data in enumerate(padded) for t in range(h)}
        for r in range(recovery):
            for u in range(h):
                value = bytes(length * len(firsts))
                for i, data in sources.items():
                    value = xor(value, scale(coefficient(h * recovery, r * h + u, i), data))
                for n, b in enumerate(firsts):
                    pieces[r][(b + u) * block:(b + u) * block + length] = value[n * length:(n + 1) * length]
    return [bytes(p) for p in pieces]


def encode(part_files, recovery: int, name_bytes: bytes, length: int, part_size: int, version=VERSION, rows=None):
    """The recovery files of a set, {number: bytes}, from its part files as they lie on disk; rows: the stripe
    rows of every group (None: as a cut of a file chooses; a cut of a stream has 1)."""
    piece_size = max(len(p) for p in part_files)
    part_crcs = [zlib.crc32(p) for p in part_files]
    block = block_size(part_size)
    out = {}
    for g, members in enumerate(groups(recovery, len(part_files))):
        padded = [part_files[n] + bytes(piece_size - len(part_files[n])) for n in members]
        h = 1 if version < 3 else rows if rows is not None else stripe_rows_for(len(members), recovery)
        pieces = encode_pieces(padded, recovery, block, h)
        # Version 2: the CRC of every block of every column, the group's parts then its pieces.
        table = b"".join(struct.pack("<I", c) for column in padded + pieces for c in block_crcs(column, block))
        for r, piece in enumerate(pieces):
            number = g * recovery + r + 1
            if version >= 2:
                out[number] = piece + table + trailer(recovery, g, r, len(part_files), length, part_size, piece_size,
                                                      zlib.crc32(piece), name_bytes, part_crcs, block,
                                                      zlib.crc32(table), version, h)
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
    if version not in (1, 2, 3):
        raise RecoveryError("version")
    name = body[48:48 + name_length]
    crcs = list(struct.unpack("<%dI" % part_count, body[48 + name_length:48 + name_length + 4 * part_count]))
    extra = {1: 0, 2: 8, 3: 10}[version]
    if 48 + name_length + 4 * part_count + extra + 8 != size:
        raise RecoveryError("sizes")
    info = {"version": version, "recovery": recovery, "group": group, "piece": piece, "part_count": part_count,
            "length": length, "part_size": part_size, "piece_size": piece_size, "piece_crc": piece_crc,
            "name_bytes": name, "part_crcs": crcs, "table": None}
    table_length = 0
    info["rows"] = 1
    if version >= 2:
        at = 48 + name_length + 4 * part_count
        if version >= 3:
            block, info["rows"], table_crc = struct.unpack("<IHI", body[at:at + 10])
        else:
            block, table_crc = struct.unpack("<II", body[at:at + 8])
        columns = len(groups(recovery, part_count)[group]) + recovery
        if not 1 <= info["rows"] <= CODE_WORD // columns:
            raise RecoveryError("stripe rows")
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
    if first["version"] >= 3:
        return repair_blocks(part_files, recovery_files)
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
    """Repairs a set block by block (versions 2 and 3): every stripe of a group, the same h rows of blocks
    of each of its parts and pieces, is one code word, solved on its own from the blocks whose CRCs match
    the table. part_files holds each part's bytes as found (None when missing); returns the repaired list,
    or raises RecoveryError when some stripe has lost more blocks than it has good piece blocks."""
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
        rows = next(iter(mine.values()))[0]["rows"]
        k = len(members)
        for s, (b0, h) in enumerate(stripes(piece_size, block, rows)):
            at = b0 * block
            length = min(block, piece_size - at)

            def part_block(c, t):
                data = parts[members[c]]
                if data is None:
                    return None
                got = bytes(data[at + t * block:at + t * block + length])
                return got + bytes(length - len(got))

            # Symbols of the code word: part j's block in row t is j * h + t, piece r's in row u is r * h + u.
            blocks = {j * h + t: part_block(j, t) for j in range(k) for t in range(h)}
            lost = [i for i, data in blocks.items() if data is None or zlib.crc32(data) != table[i // h][b0 + i % h]]
            if not lost:
                continue
            good = [(r * h + u, piece[at + u * block:at + u * block + length]) for r, (_, piece) in mine.items()
                    for u in range(h)
                    if zlib.crc32(piece[at + u * block:at + u * block + length]) == table[k + r][b0 + u]]
            if len(good) < len(lost):
                raise RecoveryError("group %d stripe %d: %d lost, %d piece blocks good" % (g, s, len(lost), len(good)))
            matrix, rhs = [], []
            for q, value in good[:len(lost)]:
                for i, data in blocks.items():
                    if i not in lost:
                        value = xor(value, scale(coefficient(h * recovery, q, i), data))
                matrix.append([coefficient(h * recovery, q, i) for i in lost])
                rhs.append(value)
            for i, data in zip(lost, solve(matrix, rhs)):
                n, t = members[i // h], i % h
                if parts[n] is None:
                    parts[n] = bytearray(sizes[n])
                start = at + t * block
                parts[n][start:min(start + length, sizes[n])] = data[:max(0, min(start + length, sizes[n]) - start)]
    return [bytes(p) for p in parts]
