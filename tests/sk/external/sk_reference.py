"""Reference computations of the live engine's random source and texture
generator, written from their definitions in plain Python (double
precision, math.erf), independent of the C++ code.

  sk_reference.py rand SEED COUNT       COUNT lines "next float" of two
                                        sources seeded alike (one drawn with
                                        next, the other with float)
  sk_reference.py texgen KIND P0 P1 P2 P3 SIZE OUT
                                        SIZE x SIZE little-endian uint16
                                        values, row by row, into OUT
"""
import math
import struct
import sys

MASK = (1 << 64) - 1


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


class Rand:
    # xoroshiro128+: result = s0 + s1; t = s1 ^ s0;
    # s0 = rotl(s0, 55) ^ t ^ (t << 14); s1 = rotl(t, 36)
    def __init__(self, seed):
        seed = seed or 0x3C6EF35F
        self.s0 = (seed * 279470273) % 2**32
        self.s1 = (seed * 48271) % 2**32
        self.next()

    def next(self):
        s0, s1 = self.s0, self.s1
        result = (s0 + s1) & MASK
        t = s1 ^ s0
        self.s0 = rotl(s0, 55) ^ t ^ ((t << 14) & MASK)
        self.s1 = rotl(t, 36)
        return result

    def float(self):
        bits = (0x3FF << 52) | (self.next() >> 12)
        d = struct.unpack("<d", struct.pack("<Q", bits))[0] - 1.0
        return struct.unpack("<f", struct.pack("<f", d))[0]  # to the nearest float


def smooth(s):
    return s * s * (3 - 2 * s)


def clamp_u16(v):
    if v != v or v <= 0:
        return 0
    return 65535 if v >= 65535 else int(v)


def dots(size, density):
    px = [0] * (size * size)
    r_ = Rand(201527)
    n = float(size)
    reach = max((n - 1) / 2, 1.0)
    for _ in range(int(min(max(density, 0.0), 1.0) * n)):
        r = r_.float() * n / 10 + 1
        g = float(r_.next() & 0xFFFF)
        while True:
            x = r_.float() * (n - 2 * r) + r
            y = r_.float() * (n - 2 * r) + r
            if math.hypot(x - n / 2, y - n / 2) <= reach:
                break
        row = max(int(y - r), 0)
        while row < size and row < y + r + 0.5:
            col = max(int(x - r), 0)
            while col < size and col < x + r + 0.5:
                d = math.hypot(col + 0.5 - x, row + 0.5 - y)
                a = 0.0 if d < r - 0.5 else 1.0 if d >= r + 0.5 else smooth(d - (r - 0.5))
                p = px[row * size + col]
                px[row * size + col] = clamp_u16(p + (g - p) * (1 - a))
                col += 1
            row += 1
    return px


def polygon(size, t, e0, e1, sides):
    h = float(size // 2)
    g = 1 - (e0 + e1) / 2
    if g == 0:
        g = 0.000001
    if g == 1:
        g = 0.999999
    f = 2.5 * (6761 * g - 10000) / (6761 * math.sqrt(2) * g)
    e = math.erf(f)
    n = int(min(max(sides, 0.0), 64.0))
    half = math.pi / n if n > 2 else 0.0
    cs, sn = math.cos(2 * half), math.sin(2 * half)
    out = []
    for j in range(size):
        for k in range(size):
            x, y = k + 0.5 - h, abs(j + 0.5 - h)
            if n > 2:
                c = math.atan2(y, x)
                while c > half:  # rotate by -2 pi / n into the first sector
                    x, y = x * cs + y * sn, y * cs - x * sn
                    c -= 2 * half
            rho = math.sqrt(x * x + (y / t) * (y / t))
            jj = 12500 * math.sqrt(2) * rho / (6761 * g * h)
            out.append(clamp_u16(65535 / (2 * e) * (math.erf(f + jj) - math.erf(jj - f))))
    return out


def main():
    if sys.argv[1] == "rand":
        a, b = Rand(int(sys.argv[2], 0)), Rand(int(sys.argv[2], 0))
        for _ in range(int(sys.argv[3])):
            print(a.next(), repr(b.float()))
    elif sys.argv[1] == "texgen":
        kind = int(sys.argv[2])
        p = [struct.unpack("<f", struct.pack("<f", float(v)))[0] for v in sys.argv[3:7]]
        size = int(sys.argv[7])
        px = dots(size, p[0]) if kind == 1 else polygon(size, *p)
        with open(sys.argv[8], "wb") as f:
            f.write(struct.pack("<%dH" % len(px), *px))


main()
