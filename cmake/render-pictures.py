#!/usr/bin/env python3
"""Renders the window's SVG pictures once, at build time, into the bitmaps
brolo.exe draws: each picture at 1x, 1.5x and 2x its own size as PNG, the
program's icon as an .ico (16 to 48 pixels as 32-bit bitmaps, 256 as PNG),
and a resource script naming them all.

render-pictures.py SOURCE_FOLDER OUTPUT_FOLDER NAME...
"""
import os
import struct
import subprocess
import sys
import zlib

SCALES = {100: 1.0, 150: 1.5, 200: 2.0}
ICON_SIDES = [16, 24, 32, 48, 256]


def render(svg, png, zoom=None, side=None):
    command = ['rsvg-convert', '--format=png', '--output', png]
    if zoom is not None:
        command += ['--zoom', str(zoom)]
    if side is not None:
        command += ['--width', str(side), '--height', str(side)]
    subprocess.run(command + [svg], check=True)


def rgba_rows(png_path):
    """The rows of an 8-bit RGBA, non-interlaced PNG, as rsvg-convert writes them."""
    data = open(png_path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', png_path
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack_from('>I4s', data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert (depth, colour, interlace) == (8, 6, 0), f'{png_path}: not 8-bit RGBA'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def icon_bitmap(png_path):
    """An icon image as Windows keeps it: a 32-bit bottom-up bitmap, then an empty AND mask."""
    width, height, rows = rgba_rows(png_path)
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i], row[i + 3]))
                      for row in reversed(rows))
    mask = bytes(((width + 31) // 32) * 4 * height)
    return header + pixels + mask


def write_icon(images, path):
    entries, blobs = b'', b''
    offset = 6 + 16 * len(images)
    for side, blob in images:
        entries += struct.pack('<BBBBHHII', side % 256, side % 256, 0, 0, 1, 32, len(blob), offset)
        blobs += blob
        offset += len(blob)
    with open(path, 'wb') as out:
        out.write(struct.pack('<HHH', 0, 1, len(images)) + entries + blobs)


def main():
    source, output, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(output, exist_ok=True)
    lines = ['// Made by render-pictures.py from the SVG pictures; not edited by hand.']
    for name in names:
        for percent, zoom in SCALES.items():
            png = os.path.join(output, f'{name}@{percent}.png')
            render(os.path.join(source, f'{name}.svg'), png, zoom=zoom)
            lines.append(f'{name.upper()}_{percent} RCDATA "{png}"')
    images = []
    for side in ICON_SIDES:
        png = os.path.join(output, f'icon-{side}.png')
        render(os.path.join(source, 'brolo.svg'), png, side=side)
        images.append((side, open(png, 'rb').read() if side >= 256 else icon_bitmap(png)))
    icon = os.path.join(output, 'brolo.ico')
    write_icon(images, icon)
    # The first icon of the program file: the one the association names (",0").
    lines.insert(1, f'1 ICON "{icon}"')
    with open(os.path.join(output, 'pictures.rc'), 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
