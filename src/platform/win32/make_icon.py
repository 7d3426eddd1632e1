#!/usr/bin/env python3
"""Draws the program's icon: one 32 x 32 image in 16 colours, a clock face on blue.

    make_icon.py OUT.ico
"""
import math
import struct
import sys

SIZE = 32
# The 16 colours of the standard Windows palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, BLUE, WHITE, GREY = 0, 12, 15, 8  # indices (BLUE is the bright blue, 0000FF)


def pixel(x, y):
    """The colour index at (x, y), y counted from the top; None where the icon is transparent."""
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


def main(out):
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
    main(sys.argv[1])
