#!/usr/bin/python3
"""Draws the shortcut panel's own icons into resources/: the tool blend
modes ("icon_blend": two overlapping circles, the overlap filled) and
printing ("icon_print": a printer with its sheet). White line art on
transparency, 24 points, <name>.png and <name>@2x.png, drawn with the tool
icons' pens.

    /usr/bin/python3 scripts/draw_shortcut_icons.py [FOLDER]   (default resources)
"""
import math

from draw_tool_icons import INK, K, P, circle, line, write_icons


def blend(d):
    circle(d, 9, 12, 6, w=1.6)
    circle(d, 15, 12, 6, w=1.6)
    # the lens both circles cover: the right arc of the left circle, then
    # the left arc of the right one
    lens = [(9 + 6 * math.cos(math.radians(a)), 12 + 6 * math.sin(math.radians(a))) for a in range(-60, 61, 5)]
    lens += [(15 + 6 * math.cos(math.radians(a)), 12 + 6 * math.sin(math.radians(a))) for a in range(120, 241, 5)]
    d.polygon([P(x, y) for x, y in lens], fill=INK)


def print_(d):
    d.rectangle((P(7, 3), P(17, 8)), outline=INK, width=round(1.6 * K))
    d.rounded_rectangle((P(3, 8), P(21, 17)), radius=2 * K, outline=INK, width=round(1.6 * K))
    d.rectangle((P(7, 14), P(17, 21)), fill=(0, 0, 0, 0), outline=INK, width=round(1.6 * K))
    line(d, [(9, 17), (15, 17)], 1.2)
    circle(d, 18, 11, 0.9, fill=True)


ICONS = {"icon_blend": blend, "icon_print": print_}

if __name__ == "__main__":
    write_icons(ICONS)
