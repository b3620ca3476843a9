#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the updater's desktop icon: tessavo-updater.svg and the PNG renderings beside it.

The picture is the window icon's (packaging/windows/make_icon.py) drawn again in vector form: a green
arrow coming down into a lighting console with faders and a row of keys, the key that starts update
mode lit in yellow. The drawing is one list of shapes; the SVG states them and the PNGs are rendered
from the same list here (4 x 4 samples a pixel), so that no SVG renderer is needed to build. Run it
again after changing the drawing:
    packaging/linux/make_icons.py packaging/linux/icons
"""

import os
import struct
import sys
import zlib

SIZES = [16, 32, 48, 64, 128, 256]
VIEW = 256  # the drawing's own coordinates: 256 x 256

# (kind, colour, geometry): "rect" is (x, y, width, height, corner radius), "poly" a list of points.
SHAPES = []


def rect(colour, x, y, w, h, r=0):
    SHAPES.append(("rect", colour, (x, y, w, h, r)))


def poly(colour, *points):
    SHAPES.append(("poly", colour, points))


# The arrow.
rect("#1f5f2c", 104, 4, 48, 92, 6)
rect("#3cb44b", 112, 12, 32, 88, 2)
poly("#1f5f2c", (48, 84), (208, 84), (128, 164))
poly("#3cb44b", (68, 94), (188, 94), (128, 152))
# The console: a light case around a dark panel.
rect("#2b2b2b", 8, 150, 240, 100, 14)
rect("#c4c4c4", 16, 158, 224, 84, 8)
rect("#5a5a5a", 26, 166, 204, 68, 4)
# Five faders: a slot and a knob each.
for i, knob in enumerate([196, 180, 204, 186, 200]):
    x = 40 + i * 26
    rect("#1a1a1a", x + 6, 174, 4, 52)
    rect("#f2f2f2", x, knob - 6, 16, 12, 2)
# Two rows of keys on the right, the update-mode key lit.
for row in range(2):
    for col in range(3):
        colour = "#ffd21f" if (row, col) == (1, 2) else "#9a9a9a"
        rect(colour, 170 + col * 18, 180 + row * 24, 12, 14, 2)


def colour_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def write_svg(path):
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">']
    for kind, colour, geometry in SHAPES:
        if kind == "rect":
            x, y, w, h, r = geometry
            corner = f' rx="{r}"' if r else ""
            parts.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}"{corner} fill="{colour}"/>')
        else:
            points = " ".join(f"{x},{y}" for x, y in geometry)
            parts.append(f'  <polygon points="{points}" fill="{colour}"/>')
    parts.append("</svg>")
    with open(path, "w", encoding="ascii") as out:
        out.write("\n".join(parts) + "\n")


def inside(kind, geometry, px, py):
    if kind == "rect":
        x, y, w, h, r = geometry
        if not (x <= px < x + w and y <= py < y + h):
            return False
        cx = min(max(px, x + r), x + w - r)
        cy = min(max(py, y + r), y + h - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    hit = False
    for (x1, y1), (x2, y2) in zip(geometry, geometry[1:] + geometry[:1]):
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def bounds(kind, geometry):
    if kind == "rect":
        x, y, w, h, _ = geometry
        return x, y, x + w, y + h
    xs = [p[0] for p in geometry]
    ys = [p[1] for p in geometry]
    return min(xs), min(ys), max(xs), max(ys)


def render(size, samples=4):
    scale = VIEW / size
    pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]  # premultiplied RGBA
    offsets = [(i + 0.5) / samples for i in range(samples)]
    for kind, colour, geometry in SHAPES:
        r, g, b = (c / 255 for c in colour_rgb(colour))
        x0, y0, x1, y1 = bounds(kind, geometry)
        for py in range(max(0, int(y0 / scale)), min(size, int(y1 / scale) + 1)):
            for px in range(max(0, int(x0 / scale)), min(size, int(x1 / scale) + 1)):
                hits = sum(inside(kind, geometry, (px + ox) * scale, (py + oy) * scale)
                           for oy in offsets for ox in offsets)
                if hits == 0:
                    continue
                a = hits / (samples * samples)
                p = pixels[py * size + px]
                p[0] = r * a + p[0] * (1 - a)
                p[1] = g * a + p[1] * (1 - a)
                p[2] = b * a + p[2] * (1 - a)
                p[3] = a + p[3] * (1 - a)
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            r, g, b, a = pixels[py * size + px]
            if a > 0:
                r, g, b = r / a, g / a, b / a
            row += bytes(round(v * 255) for v in (r, g, b, a))
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(size), 9))
    with open(path, "wb") as out:
        out.write(data + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "icons")
    os.makedirs(folder, exist_ok=True)
    write_svg(os.path.join(folder, "tessavo-updater.svg"))
    for size in SIZES:
        write_png(os.path.join(folder, f"tessavo-updater-{size}.png"), size)


if __name__ == "__main__":
    main()
