#!/usr/bin/python3
"""Draws the community browser's bar and shortcut icons into resources/
with the line-art helpers of draw_tool_icons.py: white on transparency,
tinted by the browser with the theme, 24 points, <name>.png and
<name>@2x.png.

    /usr/bin/python3 scripts/draw_web_icons.py [FOLDER]   (default resources)
"""
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_tool_icons import INK, K, POINTS, P, circle, line  # noqa: E402


def close(d):
    line(d, [(6, 6), (18, 18)], 2.0)
    line(d, [(18, 6), (6, 18)], 2.0)


def forward(d):
    circle(d, 12, 12, 10, w=1.5)
    line(d, [(10, 7), (15, 12), (10, 17)], 2.0)


def burger(d):
    for y in (6, 12, 18):
        line(d, [(4, y), (20, y)], 2.0)


def home(d):
    line(d, [(3, 12), (12, 4), (21, 12)], 1.8)
    line(d, [(6, 10), (6, 20), (18, 20), (18, 10)], 1.6)
    d.rectangle((P(10, 14), P(14, 20)), fill=INK)


def pics(d):
    d.rectangle((P(3, 5), P(21, 19)), outline=INK, width=round(1.5 * K))
    d.polygon([P(5, 17), P(10, 10), P(14, 15), P(16, 12), P(19, 17)], fill=INK)
    circle(d, 16, 8.5, 1.5, fill=True)


def profile(d):
    circle(d, 12, 8, 4, w=1.6)
    d.arc((P(4, 13), P(20, 29)), 180, 360, fill=INK, width=round(1.6 * K))


def notifications(d):
    d.arc((P(6, 4), P(18, 16)), 180, 360, fill=INK, width=round(1.6 * K))
    line(d, [(6, 10), (6, 16), (4, 18), (20, 18), (18, 16), (18, 10)], 1.6)
    circle(d, 12, 20.5, 1.8, fill=True)


def search(d):
    circle(d, 10, 10, 6, w=1.8)
    line(d, [(14.5, 14.5), (20, 20)], 2.2)


def help_icon(d):
    circle(d, 12, 12, 10, w=1.5)
    d.arc((P(8.5, 6), P(15.5, 13)), 200, 90, fill=INK, width=round(1.6 * K))
    line(d, [(12, 13), (12, 14.5)], 1.6)
    circle(d, 12, 17.5, 1.1, fill=True)


ICONS = {
    "icons_layer_close": close, "icons_menu_forward_c": forward, "icons_menu_burger": burger,
    "icons_menu_home": home, "icons_menu_pics": pics, "icons_menu_profile": profile,
    "icons_menu_notifications": notifications, "icons_menu_search": search, "icons_menu_help": help_icon,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "resources"
    for name, draw in ICONS.items():
        big = Image.new("RGBA", (POINTS * K, POINTS * K), (255, 255, 255, 0))
        draw(ImageDraw.Draw(big))
        for scale, suffix in ((1, ""), (2, "@2x")):
            out = big.resize((POINTS * scale, POINTS * scale), Image.LANCZOS)
            out.save(os.path.join(folder, name + suffix + ".png"), optimize=True)


if __name__ == "__main__":
    main()
