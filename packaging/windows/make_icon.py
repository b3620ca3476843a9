#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the updater's window icon, tessavo-updater.ico: one 32 x 32 image in 16 colours.

The picture: an arrow coming down into a lighting console with faders and a row of keys, the
fixture selection key that starts update mode lit in yellow. Run it again after changing the drawing:
    packaging/windows/make_icon.py packaging/windows/tessavo-updater.ico
"""

import struct
import sys

# The 16 standard colours, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# One character per pixel, top row first: '.' is transparent, a hex digit a palette index.
DRAWING = [
    "..............0000..............",
    "..............0aa0..............",
    "..............0aa0..............",
    "..............0aa0..............",
    "..............0aa0..............",
    "..............0aa0..............",
    "..............0aa0..............",
    "..........00000aa00000..........",
    "...........0aaaaaaaa0...........",
    "............0aaaaaa0............",
    ".............0aaaa0.............",
    "..............0aa0..............",
    "...............00...............",
    "................................",
    "..0000000000000000000000000000..",
    ".077777777777777777777777777770.",
    ".078888888888888888888888888870.",
    ".0780f80f80f80f8888888888888870.",
    ".0780080080f8008888e8888e888870.",
    ".0780080f8008008888888888888870.",
    ".0780f800800800888c888888c88870.",
    ".0780080080080f8888888888888870.",
    ".078888888888888888888888888870.",
    ".07800800800800800800800800b870.",
    ".0780f80f80f80f80f80f80f80fb870.",
    ".07800800800800800800800800b870.",
    ".078888888888888888888888888870.",
    ".077777777777777777777777777770.",
    ".000000000000000000000000000000.",
    "..00........................00..",
    "..00........................00..",
    "................................",
]

SIZE = 32


def pixel(row, column):
    c = DRAWING[row][column]
    return None if c == "." else int(c, 16)


def image_bytes():
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, SIZE * SIZE // 2 + SIZE * SIZE // 8,
                         0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(range(SIZE)):  # bitmaps are stored bottom row first
        for column in range(0, SIZE, 2):
            left, right = pixel(row, column), pixel(row, column + 1)
            colour.append(((left or 0) << 4) | (right or 0))
        bits = 0
        for column in range(SIZE):
            bits = (bits << 1) | (1 if pixel(row, column) is None else 0)
        mask += struct.pack(">I", bits)  # rows of 32 pixels are exactly 4 bytes
    return header + palette + bytes(colour) + bytes(mask)


def main():
    if len(DRAWING) != SIZE or any(len(line) != SIZE for line in DRAWING):
        sys.exit("make_icon: the drawing must be 32 x 32")
    image = image_bytes()
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    with open(sys.argv[1] if len(sys.argv) > 1 else "tessavo-updater.ico", "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    main()
