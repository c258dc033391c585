#!/usr/bin/python3
"""Draws the eight pictures of the welcome pages into resources/: a tablet
showing, in a few flat shapes, the screen the page's sentence talks about
(gallery, tool panel, brush presets, procedural pen, vector pen, the menu
back to the gallery, the community, the help pages). Transparent around the
tablet, so the page's theme background shows; 320 x 240 points, written
as <name>.png and <name>@2x.png, drawn at eight times the size and reduced.

    /usr/bin/python3 scripts/draw_welcome_images.py [FOLDER]   (default resources)
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw

W, H = 320, 240
K = 8  # supersampling per point
FRAME = (52, 52, 56, 255)
SCREEN = (236, 236, 238, 255)
BAR = (200, 200, 205, 255)
INK = (60, 60, 66, 255)
SOFT = (170, 170, 178, 255)
ACCENT = (195, 12, 43, 255)
COLORS = [(93, 168, 244, 255), (143, 190, 33, 255), (240, 176, 14, 255), (157, 88, 179, 255), (99, 231, 228, 255)]

# The screen inside the tablet, in points.
SX0, SY0, SX1, SY1 = 46, 28, 274, 200


def P(x, y):
    return (round(x * K), round(y * K))


def box(d, x0, y0, x1, y1, fill, r=0, outline=None, w=0):
    d.rounded_rectangle((P(x0, y0), P(x1, y1)), radius=r * K, fill=fill, outline=outline, width=round(w * K))


def line(d, pts, color=INK, w=1.5):
    d.line([P(*p) for p in pts], fill=color, width=max(1, round(w * K)), joint="curve")


def dot(d, x, y, r, color):
    d.ellipse((P(x - r, y - r), P(x + r, y + r)), fill=color)


def tablet(d):
    box(d, SX0 - 12, SY0 - 12, SX1 + 12, SY1 + 12, FRAME, r=14)
    box(d, SX0, SY0, SX1, SY1, SCREEN, r=2)
    box(d, SX0, SY0, SX1, SY0 + 14, BAR)


def text_lines(d, x, y, widths, gap=7, color=SOFT, w=2.2):
    for i, width in enumerate(widths):
        line(d, [(x, y + i * gap), (x + width, y + i * gap)], color, w)


def gallery(d):
    for row in range(3):
        for col in range(4):
            x, y = SX0 + 10 + col * 54, SY0 + 22 + row * 52
            if row == 0 and col == 0:
                box(d, x, y, x + 46, y + 44, None, r=4, outline=ACCENT, w=1.5)
                line(d, [(x + 23, y + 12), (x + 23, y + 32)], ACCENT, 2.5)
                line(d, [(x + 13, y + 22), (x + 33, y + 22)], ACCENT, 2.5)
                continue
            box(d, x, y, x + 46, y + 44, COLORS[(row * 4 + col) % len(COLORS)], r=4)


def tool_panel(d):
    box(d, SX0 + 6, SY0 + 22, SX0 + 30, SY1 - 8, (220, 220, 224, 255), r=5)
    for i in range(7):
        dot(d, SX0 + 18, SY0 + 34 + i * 20, 6, ACCENT if i == 1 else INK)
    line(d, [(SX0 + 70, SY1 - 40), (SX0 + 110, SY0 + 60), (SX0 + 150, SY1 - 60), (SX0 + 200, SY0 + 50)], INK, 3)


def brushes(d):
    box(d, SX0 + 110, SY0 + 20, SX1 - 8, SY1 - 8, (250, 250, 251, 255), r=5, outline=BAR, w=1)
    for i, width in enumerate((1, 2.5, 4, 6, 8)):
        y = SY0 + 38 + i * 28
        pts = [(SX0 + 122 + t * 3, y + 5 * math.sin(t / 4)) for t in range(33)]
        line(d, pts, ACCENT if i == 2 else INK, width)
    line(d, [(SX0 + 14, SY1 - 30), (SX0 + 50, SY0 + 50), (SX0 + 90, SY1 - 50)], SOFT, 4)


def procedural(d):
    rnd = random.Random(7)
    pts = []
    for t in range(48):
        a = t / 48 * 2 * math.pi
        r = 70 + 14 * math.sin(3 * a)
        pts.append((160 + r * math.cos(a) + rnd.uniform(-3, 3), 116 + 0.8 * r * math.sin(a) + rnd.uniform(-3, 3)))
    for i, p in enumerate(pts):
        for q in pts[i + 2:i + 16:3]:
            line(d, [p, q], (195, 12, 43, 130), 0.5)
    line(d, pts + [pts[0]], INK, 1.2)


def vector(d):
    a, c1, c2, b = (SX0 + 30, SY1 - 30), (SX0 + 60, SY0 + 20), (SX1 - 80, SY1 - 10), (SX1 - 30, SY0 + 40)
    curve = []
    for i in range(41):
        t = i / 40
        x = (1 - t) ** 3 * a[0] + 3 * (1 - t) ** 2 * t * c1[0] + 3 * (1 - t) * t * t * c2[0] + t ** 3 * b[0]
        y = (1 - t) ** 3 * a[1] + 3 * (1 - t) ** 2 * t * c1[1] + 3 * (1 - t) * t * t * c2[1] + t ** 3 * b[1]
        curve.append((x, y))
    line(d, curve, INK, 3)
    for end, handle in ((a, c1), (b, c2)):
        line(d, [end, handle], SOFT, 1)
        dot(d, handle[0], handle[1], 4, ACCENT)
        box(d, end[0] - 4, end[1] - 4, end[0] + 4, end[1] + 4, INK)


def back_to_gallery(d):
    box(d, SX0 + 8, SY0 + 18, SX0 + 120, SY0 + 120, (250, 250, 251, 255), r=5, outline=BAR, w=1)
    for i in range(4):
        y = SY0 + 30 + i * 22
        if i == 3:
            box(d, SX0 + 12, y - 8, SX0 + 116, y + 10, ACCENT, r=3)
        text_lines(d, SX0 + 20, y + 1, [70], color=(255, 255, 255, 255) if i == 3 else SOFT)
    for row in range(2):
        for col in range(2):
            x, y = SX0 + 150 + col * 40, SY0 + 70 + row * 38
            box(d, x, y, x + 32, y + 30, COLORS[row * 2 + col], r=3)
    line(d, [(SX0 + 122, SY0 + 92), (SX0 + 144, SY0 + 92)], ACCENT, 2)
    d.polygon([P(SX0 + 146, SY0 + 92), P(SX0 + 139, SY0 + 87), P(SX0 + 139, SY0 + 97)], fill=ACCENT)


def community(d):
    for i in range(3):
        x = SX0 + 10 + i * 72
        box(d, x, SY0 + 24, x + 64, SY1 - 10, (250, 250, 251, 255), r=4, outline=BAR, w=1)
        box(d, x + 4, SY0 + 28, x + 60, SY0 + 90, COLORS[i + 1], r=3)
        dot(d, x + 14, SY0 + 104, 8, SOFT)
        text_lines(d, x + 26, SY0 + 101, [30, 20])
        dot(d, x + 43, SY1 - 30, 3.2, ACCENT)
        dot(d, x + 49, SY1 - 30, 3.2, ACCENT)
        d.polygon([P(x + 40, SY1 - 28.5), P(x + 52, SY1 - 28.5), P(x + 46, SY1 - 21)], fill=ACCENT)
    d.regular_polygon((P(SX1 - 20, SY0 + 7), 5 * K), 5, fill=ACCENT)


def online_help(d):
    dot(d, SX0 + 60, SY0 + 90, 36, ACCENT)
    d.arc((P(SX0 + 48, SY0 + 66), P(SX0 + 72, SY0 + 90)), 180, 90, fill=(255, 255, 255, 255), width=5 * K)
    line(d, [(SX0 + 60, SY0 + 90), (SX0 + 60, SY0 + 98)], (255, 255, 255, 255), 5)
    dot(d, SX0 + 60, SY0 + 110, 3.2, (255, 255, 255, 255))
    text_lines(d, SX0 + 116, SY0 + 40, [90, 80, 96, 60, 0, 92, 84, 70, 88, 50], gap=12)


PICTURES = {
    "GalleryScreen": gallery, "ToolPanelScreen": tool_panel, "BrushesScreen": brushes,
    "ProceduralScreen": procedural, "VectorScreen": vector, "BackToGalleryScreen": back_to_gallery,
    "CommunityScreen": community, "OnlineHelpScreen": online_help,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "resources"
    for name, draw in PICTURES.items():
        big = Image.new("RGBA", (W * K, H * K), (0, 0, 0, 0))
        layer = ImageDraw.Draw(big, "RGBA")
        tablet(layer)
        draw(layer)
        for scale, suffix in ((1, ""), (2, "@2x")):
            out = big.resize((W * scale, H * scale), Image.LANCZOS)
            out.save(os.path.join(folder, name + suffix + ".png"), optimize=True)


if __name__ == "__main__":
    main()
