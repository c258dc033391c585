// The palette of three random pictures against a median cut written
// separately in Python over PIL's pixels: through the adapter's direct copy
// (bytes already A, B, G, R, with transparent and white pixels mixed in)
// and through its redraw (a decoded PNG), at several settings.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "colorlayers/ColorThief.h"
#include "platform/uikit/UIImage.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kMakePictures = R"PY(
import random, sys
from PIL import Image
folder = sys.argv[1]
for n in range(3):
    rnd = random.Random(1000 + n)
    centres = [tuple(rnd.randrange(256) for _ in range(3)) for _ in range(rnd.randrange(3, 9))]
    rgba, rgb = [], []
    for i in range(64 * 64):
        c = rnd.choice(centres)
        spread = rnd.choice((4, 16, 48))
        p = tuple(max(0, min(255, v + rnd.randint(-spread, spread))) for v in c)
        if rnd.random() < 0.05: p = (255, 255, 255)
        if rnd.random() < 0.03: p = (rnd.randint(251, 255), rnd.randint(251, 255), rnd.randint(248, 255))
        a = rnd.choice((255, 255, 255, 255, 200, 125, 124, 0))
        rgba.append(p + (a,))
        rgb.append(p)
    im = Image.new("RGB", (64, 64)); im.putdata(rgb); im.save("%s/pic%d.png" % (folder, n))
    with open("%s/pic%d.rgba" % (folder, n), "wb") as f:
        f.write(bytes(v for px in rgba for v in px))
)PY";

// Written from the description of the algorithm, not from our code.
constexpr const char* kCompare = R"PY(
import math, sys
from functools import cmp_to_key
from PIL import Image

SIG = 5
SHIFT = 8 - SIG

class Box:
    def __init__(self, bounds, hist):
        self.b = list(bounds)      # rmin rmax gmin gmax bmin bmax
        self.hist = hist
        self._count = None
    def rng(self, ch):
        return range(self.b[2 * ch], self.b[2 * ch + 1] + 1)
    def volume(self):
        v = 1
        for ch in range(3): v *= self.b[2 * ch + 1] - self.b[2 * ch] + 1
        return v
    def cells(self):
        for r in self.rng(0):
            for g in self.rng(1):
                for b in self.rng(2):
                    yield r, g, b, self.hist[(r << 10) | (g << 5) | b]
    def count(self):
        if self._count is None: self._count = sum(n for *_, n in self.cells())
        return self._count
    def average(self):
        total = self.count()
        if total == 0:
            return tuple(min(255, 4 * (self.b[2 * ch] + self.b[2 * ch + 1] + 1)) for ch in range(3))
        sums = [0, 0, 0]
        for r, g, b, n in self.cells():
            for ch, c in enumerate((r, g, b)): sums[ch] += n * (8 * c + 4)
        return tuple(s // total for s in sums)
    def widest(self):
        widths = [self.b[2 * ch + 1] - self.b[2 * ch] for ch in range(3)]
        return widths.index(max(widths))

def median_cut(box):
    total = box.count()
    if total == 0: return []
    if total == 1: return [box]
    axis = box.widest()
    lo, hi = box.b[2 * axis], box.b[2 * axis + 1]
    partial = [-1] * 32
    run = 0
    slabs = [0] * 32
    for r, g, b, n in box.cells(): slabs[(r, g, b)[axis]] += n
    for i in range(lo, hi + 1):
        run += slabs[i]
        partial[i] = run
    ahead = [total - p if p != -1 else -1 for p in partial]
    get = lambda arr, k: arr[k] if 0 <= k < 32 else -1
    i = next(k for k in range(lo, hi + 1) if partial[k] > total // 2)
    left, right = i - lo, hi - i
    if right >= left: d = min(hi - 1, i + right // 2)
    else: d = max(lo, int((i - 1) - left / 2.0))
    while get(partial, d) <= 0: d += 1
    while get(ahead, d) == 0 and d > 0 and get(partial, d - 1) > 0: d -= 1
    one, two = Box(box.b, box.hist), Box(box.b, box.hist)
    one.b[2 * axis + 1] = d
    two.b[2 * axis] = d + 1
    return [one, two]

by_count = lambda a, b: a.count() < b.count()
def by_count_volume(a, b):
    if a.count() == b.count(): return a.volume() < b.volume()
    return a.count() * a.volume() < b.count() * b.volume()

def ordered(q, before):
    return sorted(q, key=cmp_to_key(lambda a, b: -1 if before(a, b) else (1 if before(b, a) else 0)))

def split(q, before, target):
    colours = 1
    for _ in range(1000):
        if not q: break
        if q[-1].count() == 0:
            q[:] = ordered(q, before); continue
        cut = median_cut(q.pop())
        q.extend(cut[:1])
        if len(cut) == 2:
            q.append(cut[1]); colours += 1
        q[:] = ordered(q, before)
        if colours >= target: break

def quantize(pixels, quality, ignore_white, max_colors):
    if not pixels or max_colors < 2 or max_colors > 256: return None
    hist = [0] * 32768
    mins, maxs = [255] * 3, [0] * 3
    for i in range(0, len(pixels), max(1, quality)):
        r, g, b, a = pixels[i]
        if a < 125: continue
        if ignore_white and r > 250 and g > 250 and b > 250: continue
        c = (r >> SHIFT, g >> SHIFT, b >> SHIFT)
        hist[(c[0] << 10) | (c[1] << 5) | c[2]] += 1
        for ch in range(3):
            mins[ch] = min(mins[ch], c[ch]); maxs[ch] = max(maxs[ch], c[ch])
    q = [Box((mins[0], maxs[0], mins[1], maxs[1], mins[2], maxs[2]), hist)]
    split(q, by_count, math.ceil(0.75 * max_colors))
    q = ordered(q, by_count_volume)
    split(q, by_count_volume, max_colors - len(q))
    return [b.average() for b in reversed(q)]

folder, ours = sys.argv[1], sys.argv[2]
checked = 0
for line in open(ours):
    path, count, quality, white, palette = line.rstrip("\n").split(" ", 4)
    if path.endswith(".png"):
        pixels = [p + (255,) for p in Image.open(path).convert("RGB").getdata()]
    else:
        data = open(path, "rb").read()
        pixels = [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]
    expected = quantize(pixels, int(quality), white == "1", int(count))
    text = "none" if expected is None else "".join("(%d,%d,%d)" % c for c in expected)
    assert text == palette, (path, count, quality, white, text, palette)
    checked += 1
assert checked == 3 * 2 * 4, checked
print("ok", checked)
)PY";

// An image whose bytes are the RGBA file reordered to A, B, G, R.
std::shared_ptr<UIImage> direct_image(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> abgr(rgba.size());
  // Testing i + 3 against the size, rather than i against size - 3, keeps an empty file from
  // wrapping the unsigned subtraction. For 64 × 64 pixels the file has 16384 bytes and the last
  // pixel starts at 16380.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // A pixel stored as 10, 20, 30, 255 becomes 255, 30, 20, 10.
    abgr[i] = rgba[i + 3];
    abgr[i + 1] = rgba[i + 2];
    abgr[i + 2] = rgba[i + 1];
    abgr[i + 3] = rgba[i];
  }
  // A row is 256 bytes, 64 pixels of 4 bytes with no padding. Alpha last in a 32-bit word stored
  // little-endian puts alpha at the lowest address, which is why the bytes were reversed first.
  // The alpha is not premultiplied, so the colour of a half transparent pixel is read just as the
  // file holds it.
  auto image = CGImageCreate(64, 64, 8, 32, 256, CGColorSpaceCreateDeviceRGB(),
                             kCGImageAlphaLast | kCGBitmapByteOrder32Little, CGDataProviderCreateWithBytes(abgr),
                             nullptr, false, kCGRenderingIntentDefault);
  return UIImage::imageWithCGImage(image);
}

TEST(PalettePython, SamePalettesAsAnIndependentMedianCutThroughBothPaths) {
  inkmoor_test::TempDir dir;
  std::string output;
  // A failure stops the test here, since the loop below reads the files this script writes.
  ASSERT_EQ(inkmoor_test::runPython(kMakePictures, dir.path().string(), &output), 0) << output;
  // By kCompare's rules the number of colours need not equal the count asked for. With 17, the
  // first pass stops at ceil(0.75 × 17) = 13 boxes; the second has a target of 17 - 13 = 4 but
  // counts from 1, so it makes three more cuts and ends with 16. With 2, the first pass gives 2
  // boxes and the second still cuts once before testing its target, giving 3. Quality is the step
  // between sampled pixels: 10 reads 410 of the 4096.
  const struct {
    int count, quality;
    bool ignoreWhite;
  } settings[] = {{17, 10, true}, {8, 1, false}, {2, 3, true}, {24, 1, true}};
  // Collects 3 pictures × 2 images × 4 settings = 24 lines. kCompare asserts that number at its
  // end, so adding a setting or picture means changing it there too.
  std::ostringstream lines;
  for (int n = 0; n < 3; ++n) {
    const std::string base = (dir.path() / ("pic" + std::to_string(n))).string();
    const auto direct = direct_image(base + ".rgba");
    // The PNG has the same colours but no alpha, so pixels that the .rgba route skips for alpha
    // below 125 are counted here. The two palettes of one picture may therefore differ; each is
    // checked against its own file.
    const auto decoded = UIImage::imageWithContentsOfFile(base + ".png");
    ASSERT_TRUE(direct && decoded);
    // These two checks keep the routes apart. If both images took the same one, the palettes could
    // still match while the other route went untested.
    ASSERT_TRUE(ColorThief::readsDirectly(direct->CGImage()));
    ASSERT_FALSE(ColorThief::readsDirectly(decoded->CGImage()));
    // The path travels with its image because kCompare chooses how to load the pixels by the .png
    // suffix.
    for (const auto& [path, image] : {std::pair{base + ".rgba", direct}, std::pair{base + ".png", decoded}})
      for (const auto& s : settings) {
        const auto palette = ColorThief::getPalette(image, s.count, s.quality, s.ignoreWhite);
        // A missing palette is written as "none", while a palette with no colours would leave the
        // field empty, so the two cannot be confused. kCompare uses the same word when it has no
        // pixels or the count is outside 2 to 256.
        std::string text = "none";
        if (palette) {
          text.clear();
          for (const auto& c : *palette)
            text += "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
        }
        // kCompare splits at the first four spaces, so the path must not contain one. The colours
        // are compared as one string, which makes their order part of the test: kCompare lists the
        // boxes from the last in sorted order to the first.
        lines << path << " " << s.count << " " << s.quality << " " << (s.ignoreWhite ? 1 : 0) << " " << text << "\n";
      }
  }
  const std::string ours = (dir.path() / "ours.txt").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(ours) << lines.str();
  const int rc = inkmoor_test::runPython(kCompare, dir.path().string() + " " + ours, &output);
  EXPECT_EQ(rc, 0) << output;
}

}  // namespace
