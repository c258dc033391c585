#!/usr/bin/python3
"""Draws the icons of the community web app screen's bar into resources/:
forward, menu, and the page buttons (home, pictures, profile,
notifications, search, help), the home screen's gallery button, the
live session's chat icon and the TV's three counters (hearts, rules votes,
views); the older gallery's sort and community buttons, its tile menu dots,
and its "load last" and "parent folder" tiles (128 pixels square).
White line art on transparency, 24 points, <name>.png and <name>@2x.png,
drawn with the tool icons' pens (the back button is drawn there).

    /usr/bin/python3 scripts/draw_menu_icons.py [FOLDER]   (default resources)
"""
import os
import sys

from draw_tool_icons import INK, K, P, circle, line, write_icons


def menu_forward(d):
    circle(d, 12, 12, 10, w=1.5)
    line(d, [(10, 7), (15, 12), (10, 17)], 2.0)


def menu_burger(d):
    for y in (7, 12, 17):
        line(d, [(5, y), (19, y)], 2.0)


def menu_home(d):
    line(d, [(3, 12), (12, 4), (21, 12)], 1.8)
    line(d, [(6, 10), (6, 20), (18, 20), (18, 10)], 1.8)
    d.rectangle((P(10, 14), P(14, 20)), fill=INK)


def menu_pics(d):
    d.rounded_rectangle((P(3, 5), P(21, 19)), radius=2 * K, outline=INK, width=round(1.6 * K))
    d.polygon([P(5, 17), P(10, 11), P(13, 14), P(15, 12), P(19, 17)], fill=INK)
    circle(d, 16, 9, 1.6, fill=True)


def menu_profile(d):
    circle(d, 12, 8, 4, w=1.8)
    d.arc((P(4, 14), P(20, 30)), 180, 360, fill=INK, width=round(1.8 * K))


def menu_notifications(d):
    d.chord((P(6, 4), P(18, 20)), 180, 360, fill=INK)
    d.rectangle((P(6, 12), P(18, 17)), fill=INK)
    line(d, [(4, 17), (20, 17)], 1.6)
    circle(d, 12, 19.5, 1.8, fill=True)


def menu_search(d):
    circle(d, 10, 10, 6, w=2.0)
    line(d, [(14.5, 14.5), (20, 20)], 2.4)


def menu_help(d):
    circle(d, 12, 12, 10, w=1.5)
    d.arc((P(8.5, 5.5), P(15.5, 12.5)), 180, 90, fill=INK, width=round(1.8 * K))
    line(d, [(12, 12.5), (12, 14.5)], 1.8)
    circle(d, 12, 17.8, 1.2, fill=True)


def menu_gallery(d):
    for x, y in ((4, 4), (13, 4), (4, 13), (13, 13)):
        d.rounded_rectangle((P(x, y), P(x + 7, y + 7)), radius=1.5 * K, outline=INK, width=round(1.6 * K))


def burger_chat(d):
    d.rounded_rectangle((P(2, 3), P(22, 17)), radius=3 * K, outline=INK, width=round(1.6 * K))
    d.polygon([P(6, 16), P(6, 21.5), P(11.5, 16)], fill=INK)
    for y in (7, 10, 13):
        line(d, [(7, y), (17, y)], 1.6)


def tv_heart(d):
    circle(d, 7.5, 9.5, 5.2, fill=True)
    circle(d, 16.5, 9.5, 5.2, fill=True)
    d.polygon([P(2.6, 11), P(12, 21), P(21.4, 11), P(12, 9)], fill=INK)


def tv_rules(d):
    d.rounded_rectangle((P(3, 11), P(7, 21)), radius=1 * K, fill=INK)
    d.polygon([P(9, 11), P(13, 3), P(15, 4), P(14, 10), P(20, 10), P(21, 12), P(18.5, 21), P(9, 21)], fill=INK)


def tv_views(d):
    d.arc((P(1, 5), P(23, 27)), 200, 340, fill=INK, width=round(1.8 * K))
    d.arc((P(1, -3), P(23, 19)), 20, 160, fill=INK, width=round(1.8 * K))
    circle(d, 12, 12, 3.6, fill=True)


def menu_sort(d):
    for y, x1 in ((7, 19), (12, 15), (17, 11)):
        line(d, [(5, y), (x1, y)], 2.0)


def menu_community(d):
    circle(d, 9, 9, 3.2, w=1.6)
    circle(d, 16, 10, 2.6, w=1.4)
    d.arc((P(3, 13), P(15, 25)), 180, 360, fill=INK, width=round(1.6 * K))
    d.arc((P(12, 14), P(21, 23)), 200, 340, fill=INK, width=round(1.4 * K))


def slot_dots(d):
    for x in (6, 12, 18):
        circle(d, x, 12, 1.8, fill=True)


def tile_load_last(d):
    d.rounded_rectangle((P(5, 4), P(17, 20)), radius=1.5 * K, outline=INK, width=round(1.4 * K))
    line(d, [(8, 9), (14, 9)], 1.2)
    line(d, [(8, 12), (12, 12)], 1.2)
    circle(d, 17, 16, 4.5, w=1.4)
    line(d, [(17, 13.5), (17, 16), (19, 17)], 1.2)


def tile_parent_folder(d):
    d.polygon([P(3, 7), P(9, 7), P(11, 9), P(21, 9), P(21, 19), P(3, 19)], outline=INK, width=round(1.4 * K))
    line(d, [(12, 17), (12, 11)], 1.6)
    line(d, [(9, 13.5), (12, 10.5), (15, 13.5)], 1.6)


def write_tiles(tiles, folder):
    """The gallery tiles: the 24-point art 64 pixels wide, centred above the
    caption's third of a 128-pixel square (as the new-sketch tile)."""
    from PIL import Image, ImageDraw
    for name, draw in tiles.items():
        big = Image.new("RGBA", (24 * K, 24 * K), (255, 255, 255, 0))
        draw(ImageDraw.Draw(big))
        tile = Image.new("RGBA", (128, 128), (255, 255, 255, 0))
        art = big.resize((64, 64), Image.LANCZOS)
        tile.paste(art, (32, 14), art)
        tile.save(os.path.join(folder, name + ".png"), optimize=True)


TILES = {"gallery_load_last": tile_load_last, "gallery_parent_folder": tile_parent_folder}

ICONS = {
    "icons_menu_forward_c": menu_forward, "icons_menu_burger": menu_burger, "icons_menu_home": menu_home,
    "icons_menu_pics": menu_pics, "icons_menu_profile": menu_profile,
    "icons_menu_notifications": menu_notifications, "icons_menu_search": menu_search, "icons_menu_help": menu_help,
    "icons_menu_gallery": menu_gallery,
    "icon_burger_chat": burger_chat,
    "tv_heart": tv_heart, "tv_rules": tv_rules, "tv_views": tv_views,
    "icons_menu_sort": menu_sort, "icons_menu_community": menu_community, "slot_dots": slot_dots,
}


def main():
    write_icons(ICONS)
    write_tiles(TILES, sys.argv[1] if len(sys.argv) > 1 else "resources")


if __name__ == "__main__":
    main()
