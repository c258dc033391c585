#!/usr/bin/python3
"""Draws the tool icons of the tool list ("tool_brush" ... "tool_vector"),
the two face buttons of the tool panels ("icons_layer_edit",
"icons_menu_back_c"), the preset list header's icons ("icon_list",
"icon_presetGrid", "params_tags"), the stamp brush editor's tab icons
("params_stroke", "params_shape", "params_texture", "params_blend",
"params_general"), and the drawing screen's toolbar icons
("icons_menu_*" but the burger, which scripts/draw_menu_icons.py draws,
"shape_*", the "mirror_*" overlays drawn over a shape icon, and
"icons_layer_close"), the floating panels' close cross ("close20"), and the layers panel's icons ("icons_layer_add",
"icons_layer_split", "swipe_copy", "swipe_merge", "swipe_trash") into resources/: white line art on transparency, which
the panels tint with the theme. Each icon is 24 points, written as
<name>.png and <name>@2x.png, drawn at eight times the size and reduced so
the edges are smooth.

    /usr/bin/python3 scripts/draw_tool_icons.py [FOLDER]   (default resources)
"""
import math
import os
import sys

from PIL import Image, ImageDraw

POINTS = 24
K = 8  # supersampling per point
INK = (255, 255, 255, 255)


def P(x, y):
    """A point given in icon points (0..24)."""
    return (x * K, y * K)


def line(d, pts, w=1.6):
    d.line([P(*p) for p in pts], fill=INK, width=round(w * K), joint="curve")
    for p in (pts[0], pts[-1]):
        r = w * K / 2
        x, y = P(*p)
        d.ellipse((x - r, y - r, x + r, y + r), fill=INK)


def circle(d, cx, cy, r, fill=False, w=1.6):
    box = (P(cx - r, cy - r), P(cx + r, cy + r))
    if fill:
        d.ellipse(box, fill=INK)
    else:
        d.ellipse(box, outline=INK, width=round(w * K))


def wave(x0, x1, y, amp, turns, n=40):
    return [(x0 + (x1 - x0) * i / n, y + amp * math.sin(turns * 2 * math.pi * i / n)) for i in range(n + 1)]


def brush(d):
    line(d, [(19, 3), (10, 13)], 2.2)
    d.polygon([P(7, 12), P(11, 15), P(8, 20), P(3, 21), P(5, 16)], fill=INK)


def blur(d):
    for r, a in ((9, 70), (6.5, 140), (4, 255)):
        box = (P(12 - r, 12 - r), P(12 + r, 12 + r))
        d.ellipse(box, fill=(255, 255, 255, a))


def erase(d):
    d.polygon([P(3, 15), P(12, 5), P(20, 12), P(13, 21), P(8, 21)], outline=INK, width=round(1.6 * K))
    d.polygon([P(3, 15), P(8, 10), P(15, 17), P(13, 21), P(8, 21)], fill=INK)
    line(d, [(13, 21), (21, 21)])


def fill(d):
    d.polygon([P(4, 11), P(11, 4), P(18, 11), P(11, 18)], outline=INK, width=round(1.6 * K))
    d.polygon([P(4, 11), P(18, 11), P(11, 18)], fill=INK)
    d.ellipse((P(18.5, 14), P(21.5, 19)), fill=INK)


def pen(d):
    d.polygon([P(16, 3), P(21, 8), P(9, 20), P(3, 21), P(4, 15)], outline=INK, width=round(1.6 * K))
    line(d, [(14, 5), (19, 10)])


def pixel(d):
    for x, y in ((4, 4), (10, 4), (10, 10), (16, 10), (4, 16), (16, 16)):
        d.rectangle((P(x, y), P(x + 5, y + 5)), fill=INK)


def procedural(d):
    pts = [(12 + (2 + 8 * i / 60) * math.cos(i / 60 * 5 * math.pi),
            12 + (2 + 8 * i / 60) * math.sin(i / 60 * 5 * math.pi)) for i in range(61)]
    line(d, pts, 1.5)


def select(d):
    for x0, y0, x1, y1 in ((4, 4, 20, 4), (20, 4, 20, 20), (20, 20, 4, 20), (4, 20, 4, 4)):
        for t in range(0, 4):
            a, b = t / 4, t / 4 + 0.15
            line(d, [(x0 + (x1 - x0) * a, y0 + (y1 - y0) * a), (x0 + (x1 - x0) * b, y0 + (y1 - y0) * b)], 1.5)


def sketchy(d):
    line(d, wave(3, 21, 9, 2.5, 1.5), 1.0)
    line(d, wave(3, 21, 12, 2.5, 1.5), 1.0)
    line(d, wave(3, 21, 15, 2.5, 1.5), 1.0)


def smooth(d):
    line(d, wave(3, 21, 12, 5, 1), 2.0)


def smudge(d):
    circle(d, 8, 12, 4, fill=True)
    for i, a in enumerate((200, 140, 80)):
        x = 12 + 3 * i
        d.ellipse((P(x, 9.5), P(x + 4, 14.5)), fill=(255, 255, 255, a))


def text(d):
    line(d, [(5, 5), (19, 5)], 2.2)
    line(d, [(12, 5), (12, 20)], 2.2)


def vector(d):
    line(d, [(5, 18), (10, 6), (19, 9)], 1.2)
    for x, y in ((5, 18), (10, 6), (19, 9)):
        d.rectangle((P(x - 2, y - 2), P(x + 2, y + 2)), fill=INK)


def layer_edit(d):
    d.rectangle((P(3, 6), P(16, 21)), outline=INK, width=round(1.5 * K))
    d.polygon([P(18, 2), P(22, 6), P(13, 15), P(9, 16), P(10, 11)], fill=INK)


def menu_back(d):
    circle(d, 12, 12, 10, w=1.5)
    line(d, [(14, 7), (9, 12), (14, 17)], 2.0)


def preset_list(d):
    for y in (6, 12, 18):
        circle(d, 4, y, 1.3, fill=True)
        line(d, [(8, y), (21, y)], 1.6)


def preset_grid(d):
    for x in (3, 13.5):
        for y in (3, 13.5):
            d.rectangle((P(x, y), P(x + 7.5, y + 7.5)), outline=INK, width=round(1.5 * K))


def tags(d):
    d.polygon([P(3, 3), P(12, 3), P(21, 12), P(12, 21), P(3, 12)], outline=INK, width=round(1.5 * K))
    circle(d, 7.5, 7.5, 1.6, fill=True)


def params_stroke(d):
    line(d, wave(3, 21, 13, 4, 1.0), 2.4)


def params_shape(d):
    circle(d, 10, 13, 6.5, fill=True)
    d.arc((P(3, 2), P(21, 20)), start=-80, end=10, fill=INK, width=round(1.5 * K))
    d.polygon([P(20.5, 9), P(22.5, 12.5), P(18.5, 12.5)], fill=INK)


def params_texture(d):
    d.rectangle((P(3, 3), P(21, 21)), outline=INK, width=round(1.4 * K))
    for i in range(4):
        for j in range(4):
            if (i + j) % 2 == 0:
                circle(d, 6 + 4 * i, 6 + 4 * j, 1.2, fill=True)


def params_blend(d):
    circle(d, 9, 12, 6.5, w=1.6)
    circle(d, 15, 12, 6.5, fill=True)


def params_general(d):
    for y, x in ((6, 8), (12, 15), (18, 10)):
        line(d, [(3, y), (21, y)], 1.4)
        circle(d, x, y, 2.4, fill=True)


def menu_layers(d):
    for y in (5, 10, 15):
        d.polygon([P(12, y), P(21, y + 3.5), P(12, y + 7), P(3, y + 3.5)], outline=INK, width=round(1.4 * K))


def menu_brush(d):
    brush(d)


def menu_settings(d):
    for y, x in ((6, 8), (12, 15), (18, 10)):
        line(d, [(3, y), (21, y)], 1.4)
        circle(d, x, y, 2.4, fill=True)


def menu_transform(d):
    d.rectangle((P(6, 6), P(18, 18)), outline=INK, width=round(1.4 * K))
    for x, y in ((6, 6), (18, 6), (6, 18), (18, 18)):
        d.rectangle((P(x - 2.2, y - 2.2), P(x + 2.2, y + 2.2)), fill=INK)


def menu_filter(d):
    d.polygon([P(3, 4), P(21, 4), P(14, 12), P(14, 20), P(10, 18), P(10, 12)], outline=INK, width=round(1.5 * K))


def menu_stylus(d):
    d.polygon([P(17, 2), P(22, 7), P(8, 21), P(3, 21), P(3, 16)], outline=INK, width=round(1.5 * K))
    circle(d, 19.5, 4.5, 1.6, fill=True)



def layer_close(d):
    circle(d, 12, 12, 10, w=1.5)
    line(d, [(8, 8), (16, 16)], 2.0)
    line(d, [(16, 8), (8, 16)], 2.0)


def close20(d):
    line(d, [(7, 7), (17, 17)], 2.0)
    line(d, [(17, 7), (7, 17)], 2.0)


def layer_add(d):
    d.rectangle((P(3, 7), P(15, 19)), outline=INK, width=round(1.5 * K))
    line(d, [(18, 2), (18, 10)], 1.8)
    line(d, [(14, 6), (22, 6)], 1.8)


def layer_split(d):
    d.rectangle((P(3, 4), P(21, 20)), outline=INK, width=round(1.5 * K))
    line(d, [(10, 4), (10, 20)], 1.5)
    for y in (8, 12, 16):
        line(d, [(5, y), (8, y)], 1.2)


def swipe_copy(d):
    d.rectangle((P(4, 3), P(15, 12)), outline=INK, width=round(1.5 * K))
    line(d, [(9.5, 13), (9.5, 19)], 1.6)
    line(d, [(7, 16.5), (9.5, 19), (12, 16.5)], 1.6)
    d.rectangle((P(4, 20), P(20, 22)), fill=INK)


def swipe_merge(d):
    d.polygon([P(12, 3), P(21, 8), P(12, 13), P(3, 8)], outline=INK, width=round(1.5 * K))
    line(d, [(3, 12.5), (12, 17.5), (21, 12.5)], 1.5)
    line(d, [(3, 16.5), (12, 21.5), (21, 16.5)], 1.5)


def swipe_trash(d):
    line(d, [(4, 6), (20, 6)], 1.6)
    line(d, [(9.5, 6), (10, 3), (14, 3), (14.5, 6)], 1.4)
    d.polygon([P(6, 8), P(18, 8), P(17, 21), P(7, 21)], outline=INK, width=round(1.5 * K))
    for x in (10, 14):
        line(d, [(x, 11), (x, 18)], 1.2)


def shape_freehand(d):
    line(d, wave(3, 21, 12, 5, 1.0), 1.8)


def shape_line(d):
    line(d, [(4, 20), (20, 4)], 1.8)


def shape_circle(d):
    circle(d, 12, 12, 8.5, w=1.8)


def shape_square(d):
    d.rectangle((P(4, 4), P(20, 20)), outline=INK, width=round(1.8 * K))


def shape_triangle(d):
    d.polygon([P(12, 3), P(21, 20), P(3, 20)], outline=INK, width=round(1.8 * K))


def dashes(d, a, b, n=5):
    for i in range(n):
        t0, t1 = i / n, (i + 0.55) / n
        line(d, [(a[0] + (b[0] - a[0]) * t0, a[1] + (b[1] - a[1]) * t0),
                 (a[0] + (b[0] - a[0]) * t1, a[1] + (b[1] - a[1]) * t1)], 1.2)


def mirror_horz(d):
    dashes(d, (12, 0.5), (12, 23.5))


def mirror_vert(d):
    dashes(d, (0.5, 12), (23.5, 12))


def mirror_both(d):
    mirror_horz(d)
    mirror_vert(d)


ICONS = {
    "tool_brush": brush, "tool_blur": blur, "tool_erase": erase, "tool_fill": fill, "tool_pen": pen,
    "tool_pixel": pixel, "tool_procedural": procedural, "tool_select": select, "tool_sketchy": sketchy,
    "tool_smooth": smooth, "tool_smudge": smudge, "tool_text": text, "tool_vector": vector,
    "icons_layer_edit": layer_edit, "icons_menu_back_c": menu_back, "icons_menu_back": menu_back,
    "icon_list": preset_list, "icon_presetGrid": preset_grid, "params_tags": tags,
    "params_stroke": params_stroke, "params_shape": params_shape, "params_texture": params_texture,
    "params_blend": params_blend, "params_general": params_general,
    "icons_menu_layers": menu_layers, "icons_menu_brush": menu_brush, "icons_menu_settings": menu_settings,
    "icons_menu_transform": menu_transform, "icons_menu_filter": menu_filter, "icons_menu_stylus": menu_stylus,
    "icons_layer_close": layer_close, "close20": close20,
    "icons_layer_add": layer_add, "icons_layer_split": layer_split,
    "swipe_copy": swipe_copy, "swipe_merge": swipe_merge, "swipe_trash": swipe_trash,
    "shape_freehand": shape_freehand, "shape_line": shape_line, "shape_circle": shape_circle,
    "shape_square": shape_square, "shape_triangle": shape_triangle,
    "mirror_horz": mirror_horz, "mirror_vert": mirror_vert, "mirror_both": mirror_both,
}


def write_icons(icons):
    """Draws each icon supersampled and writes its 1x and @2x PNGs into the
    folder named on the command line (default "resources")."""
    folder = sys.argv[1] if len(sys.argv) > 1 else "resources"
    for name, draw in icons.items():
        big = Image.new("RGBA", (POINTS * K, POINTS * K), (255, 255, 255, 0))
        draw(ImageDraw.Draw(big))
        for scale, suffix in ((1, ""), (2, "@2x")):
            out = big.resize((POINTS * scale, POINTS * scale), Image.LANCZOS)
            out.save(os.path.join(folder, name + suffix + ".png"), optimize=True)


def main():
    write_icons(ICONS)


if __name__ == "__main__":
    main()
