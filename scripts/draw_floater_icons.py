#!/usr/bin/python3
"""Draws the icons of the drawing desktop's size and opacity bar into
resources/: the handle (a chevron pointing down: it closes the open bar and,
turned upside down, opens the closed one), the size icon (a small and a
large dot) and the opacity icon (a disc half solid, half faint).
White art on transparency, 24 points, <name>.png and <name>@2x.png, drawn
with the tool icons' pens.

    /usr/bin/python3 scripts/draw_floater_icons.py [FOLDER]   (default resources)
"""
from draw_tool_icons import INK, P, circle, line, write_icons


def collapse(d):
    line(d, [(5, 9), (12, 16), (19, 9)], 2.4)


def size(d):
    circle(d, 6, 15, 2.5, fill=True)
    circle(d, 15.5, 12, 6.5, fill=True)


def opacity(d):
    circle(d, 12, 12, 9, w=1.6)
    d.chord((P(3, 3), P(21, 21)), 90, 270, fill=INK)
    d.chord((P(3, 3), P(21, 21)), 270, 90, fill=(255, 255, 255, 90))


ICONS = {"icon_collapse": collapse, "icon_size": size, "icon_opacity": opacity}


def main():
    write_icons(ICONS)


if __name__ == "__main__":
    main()
