#!/usr/bin/python3
"""Draws resources/InkmoorLogo.png, the mark the document preview shows when
a document cannot be shown: an ink drop over rolling moorland on a rounded
square. Drawn at four times the size and reduced, so the edges are smooth.

    /usr/bin/python3 scripts/draw_logo.py [OUTPUT]   (default resources/InkmoorLogo.png)
"""
import math
import os
import sys

from PIL import Image, ImageDraw

SIZE = 512
K = 4  # supersampling
TOP, BOTTOM = (40, 44, 92), (24, 110, 124)
HILLS = [((52, 132, 120), 0.70, 0.055, 1.3, 0.4), ((34, 98, 96), 0.80, 0.045, 2.1, 2.0)]
INK = (250, 248, 240)


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def background(n):
    img = Image.new("RGBA", (n, n))
    px = img.load()
    for y in range(n):
        c = lerp(TOP, BOTTOM, y / (n - 1)) + (255,)
        for x in range(n):
            px[x, y] = c
    return img


def hill(draw, n, colour, level, amplitude, waves, phase):
    points = [(0, n)]
    for i in range(0, 129):
        x = i / 128
        y = level + amplitude * math.sin(2 * math.pi * waves * x + phase)
        points.append((x * n, y * n))
    points.append((n, n))
    draw.polygon(points, fill=colour + (255,))


def drop(draw, n):
    # A round body at (0.5, 0.46) of radius 0.17 and a point at (0.5, 0.16),
    # joined by the two tangents from the point to the circle (y down).
    cx, cy, r, tip = 0.5 * n, 0.46 * n, 0.17 * n, 0.16 * n
    half = math.acos(r / (cy - tip))  # from straight up to a tangent point
    first, last = -math.pi / 2 + half, 3 * math.pi / 2 - half
    points = [(cx, tip)]
    for i in range(0, 97):
        t = first + (last - first) * i / 96
        points.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    draw.polygon(points, fill=INK + (255,))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "resources", "InkmoorLogo.png")
    n = SIZE * K
    art = background(n)
    draw = ImageDraw.Draw(art)
    drop(draw, n)
    for colour, level, amplitude, waves, phase in HILLS:
        hill(draw, n, colour, level, amplitude, waves, phase)
    mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, n - 1, n - 1), radius=int(0.22 * n), fill=255)
    art.putalpha(mask)
    art.resize((SIZE, SIZE), Image.LANCZOS).save(out, optimize=True)


if __name__ == "__main__":
    main()
