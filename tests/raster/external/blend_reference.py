"""Textbook blend modes on premultiplied RGBA, written with numpy.

Reads lines "mode sr sg sb sa dr dg db da" (premultiplied source and
destination) from the file named by argv[1] and prints, for each line, the
premultiplied result "r g b a". Modes follow the tool blend table: 0 Normal,
1-11 separable, 12-15 non-separable (the W3C compositing definitions),
16 Erase, 17 On (source atop), 18 Under, 19 Replace, 20 Add (linear dodge),
21 Subtract, 22 Pin Light, 23 Vivid Light.
"""
import sys

import numpy as np


def unpremul(c):
    a = c[:, 3:4]
    with np.errstate(divide="ignore", invalid="ignore"):
        s = np.where(a > 0, c[:, :3] / np.where(a > 0, a, 1), 0.0)
    return np.clip(s, 0.0, 1.0)


def color_dodge(b, s):
    with np.errstate(divide="ignore", invalid="ignore"):
        q = np.minimum(1.0, b / np.where(s < 1, 1 - s, 1))
    return np.where(b == 0, 0.0, np.where(s >= 1, 1.0, q))


def color_burn(b, s):
    with np.errstate(divide="ignore", invalid="ignore"):
        q = 1 - np.minimum(1.0, (1 - b) / np.where(s > 0, s, 1))
    return np.where(b >= 1, 1.0, np.where(s <= 0, 0.0, q))


def hard_light(b, s):
    return np.where(s <= 0.5, b * 2 * s, 1 - (1 - b) * (1 - (2 * s - 1)))


def soft_light(b, s):
    d = np.where(b <= 0.25, ((16 * b - 12) * b + 4) * b, np.sqrt(b))
    return np.where(s <= 0.5, b - (1 - 2 * s) * b * (1 - b), b + (2 * s - 1) * (d - b))


SEPARABLE = {
    1: lambda b, s: b * s,
    2: lambda b, s: b + s - b * s,
    3: lambda b, s: hard_light(s, b),
    4: np.minimum,
    5: np.maximum,
    6: color_dodge,
    7: color_burn,
    8: soft_light,
    9: hard_light,
    10: lambda b, s: np.abs(b - s),
    11: lambda b, s: b + s - 2 * b * s,
    20: lambda b, s: np.minimum(1.0, b + s),
    21: lambda b, s: np.maximum(0.0, b - s),
    22: lambda b, s: np.where(s <= 0.5, np.minimum(b, 2 * s), np.maximum(b, 2 * s - 1)),
    23: lambda b, s: np.where(s <= 0.5, color_burn(b, 2 * s), color_dodge(b, 2 * s - 1)),
}


def lum(c):
    return c @ np.array([0.3, 0.59, 0.11])


def clip_color(c):
    l = lum(c)[:, None]
    n = c.min(axis=1, keepdims=True)
    x = c.max(axis=1, keepdims=True)
    with np.errstate(divide="ignore", invalid="ignore"):
        c = np.where(n < 0, l + (c - l) * l / (l - n), c)
        c = np.where(x > 1, l + (c - l) * (1 - l) / (x - l), c)
    return c


def set_lum(c, l):
    return clip_color(c + (l - lum(c))[:, None])


def sat(c):
    return c.max(axis=1) - c.min(axis=1)


def set_sat(c, s):
    out = np.zeros_like(c)
    for i in range(len(c)):
        order = np.argsort(c[i], kind="stable")
        lo, mid, hi = order
        if c[i, hi] > c[i, lo]:
            out[i, mid] = (c[i, mid] - c[i, lo]) * s[i] / (c[i, hi] - c[i, lo])
            out[i, hi] = s[i]
    return out


NON_SEPARABLE = {
    12: lambda b, s: set_lum(set_sat(s, sat(b)), lum(b)),
    13: lambda b, s: set_lum(set_sat(b, sat(s)), lum(b)),
    14: lambda b, s: set_lum(s, lum(b)),
    15: lambda b, s: set_lum(b, lum(s)),
}


def blend(mode, src, dst):
    as_, ad = src[:, 3:4], dst[:, 3:4]
    if mode == 16:
        return dst * (1 - as_)
    if mode == 17:
        return src * ad + dst * (1 - as_)
    if mode == 18:
        return dst + src * (1 - ad)
    if mode == 19:
        return dst + (src - dst) * as_
    if mode in SEPARABLE or mode in NON_SEPARABLE:
        s, b = unpremul(src), unpremul(dst)
        mixed = SEPARABLE[mode](b, s) if mode in SEPARABLE else NON_SEPARABLE[mode](b, s)
        rgb = (1 - ad) * src[:, :3] + (1 - as_) * dst[:, :3] + as_ * ad * mixed
        return np.hstack([rgb, as_ + ad * (1 - as_)])
    return src + dst * (1 - as_)  # Normal


def main():
    rows = np.loadtxt(sys.argv[1], ndmin=2)
    out = np.zeros((len(rows), 4))
    for mode in np.unique(rows[:, 0]).astype(int):
        sel = rows[:, 0] == mode
        out[sel] = blend(mode, rows[sel, 1:5], rows[sel, 5:9])
    np.savetxt(sys.stdout, out, fmt="%.7f")


if __name__ == "__main__":
    main()
