#!/usr/bin/env python3
"""Draws the tray icon (tray.ico: 16, 24, 32 and 48 px, 32-bit with alpha) with the standard
library only. Run it again after changing the drawing; the result is checked in."""

import struct
import sys

BACKGROUND = (0x2B, 0x3A, 0xB8)  # deep blue
MARK = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y, radius):
    # Unit square [0, 1]; corners rounded by radius.
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def on_segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


def in_mark(x, y):
    # A bold "N": two uprights joined by a diagonal.
    w = 0.075
    strokes = [(0.30, 0.26, 0.30, 0.74), (0.70, 0.26, 0.70, 0.74), (0.30, 0.26, 0.70, 0.74)]
    return any(on_segment(x, y, *s, w) for s in strokes)


def pixel(size, px, py):
    cover = mark = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if inside_rounded_square(x, y, 0.22):
                cover += 1
                if in_mark(x, y):
                    mark += 1
    total = SAMPLES * SAMPLES
    if cover == 0:
        return (0, 0, 0, 0)
    share = mark / cover
    rgb = tuple(round(b * (1 - share) + m * share) for b, m in zip(BACKGROUND, MARK))
    return rgb + (round(255 * cover / total),)


def dib(size):
    # BITMAPINFOHEADER with double height (colour + mask), rows bottom-up, BGRA.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for py in reversed(range(size)):
        row = bytearray()
        for px in range(size):
            r, g, b, a = pixel(size, px, py)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_row = bytes(((size + 31) // 32) * 4)  # all zero: the alpha channel decides
    return header + b"".join(rows) + mask_row * size


def main(path):
    sizes = [16, 24, 32, 48]
    images = [dib(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tray.ico")
