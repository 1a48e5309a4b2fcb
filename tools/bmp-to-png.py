#!/usr/bin/env python3
"""A 24-bit BMP (as win32_shot writes it) to PNG: bmp-to-png.py IN.bmp OUT.png."""
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
off, = struct.unpack_from('<I', data, 10)
w, h = struct.unpack_from('<ii', data, 18)
stride = (w * 3 + 3) & ~3
rows = []
for y in range(abs(h)):
    src = h - 1 - y if h > 0 else y
    row = data[off + src * stride: off + src * stride + w * 3]
    rows.append(b'\0' + bytes(b for i in range(0, len(row), 3) for b in (row[i+2], row[i+1], row[i])))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, abs(h), 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
