#!/usr/bin/env python3
"""Draws the program's icon, a clock face on blue: for Windows one 32 x 32 image in 16 colours,
for the Linux desktop a PNG of any size in the same colours.

    make_icon.py OUT.ico
    make_icon.py --png SIZE OUT.png
"""
import math
import struct
import sys
import zlib

SIZE = 32
# The 16 colours of the standard Windows palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, BLUE, WHITE, GREY = 0, 12, 15, 8  # indices (BLUE is the bright blue, 0000FF)


def pixel(x, y):
    """The colour index at (x, y) of the 32 x 32 drawing, y counted from the top, either of them
    fractional for a finer grid; None where the icon is transparent."""
    cx = cy = (SIZE - 1) / 2
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    if r > 15.5:
        return None
    if r > 14.0:
        return BLUE
    if r > 12.5:
        return WHITE
    # Hands at ten past ten: the long one to 2 o'clock, the short one to 10 o'clock.
    for angle, length in ((60, 10.5), (-60, 7.0)):
        a = math.radians(angle)
        hx, hy = math.sin(a), -math.cos(a)
        along = dx * hx + dy * hy
        across = abs(dx * hy - dy * hx)
        if 0 <= along <= length and across <= 1.0:
            return WHITE
    # Hour marks.
    for hour in range(12):
        a = math.radians(hour * 30)
        mx, my = cx + 11 * math.sin(a), cy - 11 * math.cos(a)
        if math.hypot(x - mx, y - my) <= 0.8:
            return GREY if hour % 3 else WHITE
    return BLUE


def write_png(size, out):
    """The drawing sampled at the centres of a size x size grid, as an RGBA PNG."""
    scale = SIZE / size
    raw = bytearray()
    for y in range(size):
        raw.append(0)  # no filter
        for x in range(size):
            index = pixel((x + 0.5) * scale - 0.5, (y + 0.5) * scale - 0.5)
            raw += bytes(PALETTE[index]) + b"\xff" if index is not None else b"\0\0\0\0"

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_ico(out):
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps run bottom-up
        for x in range(0, SIZE, 2):
            hi, lo = row[x] or BLACK, row[x + 1] or BLACK
            xor.append((hi << 4) | lo)
        bits = 0
        for x, value in enumerate(row):
            bits |= (value is None) << (SIZE - 1 - x)
        mask += struct.pack(">I", bits)  # 32 pixels, 4 bytes: already a whole row
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0,
                         16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4,
                                                             len(image), 6 + 16)
    with open(out, "wb") as f:
        f.write(directory + image)


if __name__ == "__main__":
    if sys.argv[1] == "--png":
        write_png(int(sys.argv[2]), sys.argv[3])
    else:
        write_ico(sys.argv[1])
