// Our encoders checked by outside readers (PIL, pngcheck), and our decoders
// checked against files and pixels PIL writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/cg/cg_image_source.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;
using inkmoor_test::TempDir;

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}
std::vector<uint8_t> readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 32×16: opaque red left half, green at alpha 0.5 right half, one blue pixel.
CGImageRef sample(bool opaque) {
  auto c = CGBitmapContextCreate(
      nullptr, 32, 16, 8, 0, CGColorSpaceCreateDeviceRGB(),
      kCGBitmapByteOrder32Little | (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst));
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 16, 16));
  CGContextSetRGBFillColor(c, 0, 1, 0, opaque ? 1 : 0.5);
  CGContextFillRect(c, CGRectMake(16, 0, 16, 16));
  CGContextSetRGBFillColor(c, 0, 0, 1, 1);
  CGContextFillRect(c, CGRectMake(3, 15, 1, 1));  // top row (y-up), x 3
  return CGBitmapContextCreateImage(c);
}

TEST(CGImageFiles, PngWeWriteOpensInPilAndPngcheck) {
  TempDir dir;
  std::vector<uint8_t> png;
  ASSERT_TRUE(cg_png_encode(sample(false), png));
  writeFile(dir / "a.png", png);
  std::string out;
  EXPECT_EQ(runCommand("pngcheck " + (dir / "a.png").string(), &out), 0) << out;
  const char* check = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.size == (32, 16), im.size
assert im.mode == 'RGBA', im.mode
def near(p, q):
    assert all(abs(a - b) <= 1 for a, b in zip(p, q)), (p, q)
near(im.getpixel((0, 5)), (255, 0, 0, 255))
near(im.getpixel((3, 0)), (0, 0, 255, 255))
near(im.getpixel((20, 5)), (0, 255, 0, 128))
print('ok')
)";
  ASSERT_EQ(runPython(check, (dir / "a.png").string(), &out), 0) << out;

  std::vector<uint8_t> gray(20 * 10);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = uint8_t(i);
  ASSERT_TRUE(cg_png_encode(cg_image_from_gray8(gray, 20, 10), png));
  writeFile(dir / "g.png", png);
  const char* checkGray = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.mode == 'L' and im.size == (20, 10), (im.mode, im.size)
assert list(im.getdata()) == list(range(200))
print('ok')
)";
  EXPECT_EQ(runPython(checkGray, (dir / "g.png").string(), &out), 0) << out;
}

TEST(CGImageFiles, JpegWeWriteOpensInPilWithCloseColours) {
  TempDir dir;
  std::vector<uint8_t> jpg;
  ASSERT_TRUE(cg_jpeg_encode(sample(true), 0.9, jpg));
  writeFile(dir / "a.jpg", jpg);
  const char* check = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.format == 'JPEG' and im.size == (32, 16) and im.mode == 'RGB', (im.format, im.size, im.mode)
def near(p, q):
    assert all(abs(a - b) <= 12 for a, b in zip(p, q)), (p, q)
near(im.getpixel((8, 8)), (255, 0, 0))
near(im.getpixel((24, 8)), (0, 255, 0))
print('ok')
)";
  std::string out;
  EXPECT_EQ(runPython(check, (dir / "a.jpg").string(), &out), 0) << out;
}

// PIL writes a set of files and, for each, its pixels as raw RGBA; our
// decoder must give the same pixels (premultiplied).
TEST(CGImageFiles, WeDecodeWhatPilWrites) {
  TempDir dir;
  const char* make = R"(
import sys, os, io
from PIL import Image
d = sys.argv[1]
base = Image.new('RGBA', (13, 7))
for y in range(7):
    for x in range(13):
        base.putpixel((x, y), (x * 19 % 256, y * 37 % 256, (x * y * 11) % 256, 255 if x % 3 else 100))
def save(name, im, fmt, **kw):
    im.save(os.path.join(d, name), fmt, **kw)
    back = Image.open(os.path.join(d, name)).convert('RGBA')
    open(os.path.join(d, name + '.rgba'), 'wb').write(back.tobytes())
save('rgba.png', base, 'PNG')
save('interlaced.png', base, 'PNG', interlace=1)
save('la.png', base.convert('LA'), 'PNG')
save('palette.png', base.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=16), 'PNG', transparency=2)
save('onebit.png', base.convert('1'), 'PNG')
save('gray.jpg', base.convert('L'), 'JPEG', quality=95)
save('rgb.jpg', base.convert('RGB'), 'JPEG', quality=95)
save('frame.gif', base.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=8), 'GIF', transparency=1)
print('ok')
)";
  std::string out;
  ASSERT_EQ(runPython(make, dir.path().string(), &out), 0) << out;
  struct Case {
    const char* file;
    int tolerance;
  } cases[] = {{"rgba.png", 1},   {"interlaced.png", 1}, {"la.png", 1},  {"palette.png", 1},
               {"onebit.png", 0}, {"gray.jpg", 3},       {"rgb.jpg", 3}, {"frame.gif", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    auto src = CGImageSourceCreateWithURL((dir / k.file).string());
    ASSERT_TRUE(src);
    CGImageRef image = CGImageSourceCreateImageAtIndex(src, 0);
    ASSERT_TRUE(image);
    ASSERT_EQ(CGImageGetWidth(image), 13u);
    ASSERT_EQ(CGImageGetHeight(image), 7u);
    std::vector<uint8_t> rgba = readBytes(dir / (std::string(k.file) + ".rgba"));
    ASSERT_EQ(rgba.size(), 13u * 7u * 4u);
    std::vector<uint32_t> ours = cg_image_native_pixels(image);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      unsigned a = rgba[i * 4 + 3];
      auto pm = [a](unsigned c) { return int((c * a + 127) / 255); };
      int want[4] = {pm(rgba[i * 4]), pm(rgba[i * 4 + 1]), pm(rgba[i * 4 + 2]), int(a)};
      int got[4] = {int((ours[i] >> 16) & 255), int((ours[i] >> 8) & 255), int(ours[i] & 255), int(ours[i] >> 24)};
      for (int ch = 0; ch < 4; ++ch) worst = std::max(worst, std::abs(want[ch] - got[ch]));
    }
    EXPECT_LE(worst, k.tolerance);
  }
}

TEST(CGImageFiles, SixteenBitGrayPngKeepsTheHighByte) {
  TempDir dir;
  const char* make = R"(
import sys
from PIL import Image
im = Image.new('I;16', (16, 16))
im.putdata([v * 256 + (v * 13) % 256 for v in range(256)])
im.save(sys.argv[1])
print(Image.open(sys.argv[1]).mode)
)";
  std::string out;
  ASSERT_EQ(runPython(make, (dir / "g16.png").string(), &out), 0) << out;
  auto src = CGImageSourceCreateWithURL((dir / "g16.png").string());
  CGImageRef image = CGImageSourceCreateImageAtIndex(src, 0);
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->format().isGray());
  for (size_t v = 0; v < 256; ++v) EXPECT_EQ(image->row(v / 16)[v % 16], v);
}

}  // namespace
