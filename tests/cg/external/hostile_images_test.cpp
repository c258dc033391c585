// Hostile image files made from files PIL writes: a 64 x 48 GIF frame on a
// 65535 x 4096 screen (26 KB, padded with a comment) and a tiny progressive
// JPEG that declares 16384 x 16384 pixels. Each
// must decode (or be refused) within 64 MB above the output image's own
// size, measured as the process's peak resident memory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/im_sanitizer.h"
#include "platform/cg/cg_image_codec.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;
using inkmoor_test::TempDir;

constexpr long long kMB = 1 << 20;
constexpr long long kShadowDivisor = IM_ADDRESS_SANITIZER ? 8 : 0;  // the sanitizer's shadow of every allocation

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes, -1 when absent.
long long statusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
  }
  return -1;
}

// Starts a new peak measure; false when the system cannot reset it.
bool resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

// The memory the decoder may use above its output image.
long long allowance(long long imageBytes) {
  long long shadow = 0;
  if constexpr (kShadowDivisor != 0) shadow = imageBytes / kShadowDivisor + 16 * kMB;
  return imageBytes + 64 * kMB + shadow;
}

class HostileImages : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* make = R"(
import sys, os, random
from PIL import Image
d = sys.argv[1]
random.seed(1)
im = Image.new('P', (64, 48))
im.putpalette([random.randrange(256) for _ in range(768)])
im.putdata([random.randrange(256) for _ in range(64 * 48)])
im.save(os.path.join(d, 'frame.gif'))
# A comment of 21 KB after the colour table brings the file to about 26 KB.
g = open(os.path.join(d, 'frame.gif'), 'rb').read()
table = 13 + (3 << ((g[10] & 7) + 1) if g[10] & 0x80 else 0)
comment = b'\x21\xfe' + b''.join(b'\xff' + b'c' * 255 for _ in range(84)) + b'\x00'
open(os.path.join(d, 'frame.gif'), 'wb').write(g[:table] + comment + g[table:])
Image.new('RGB', (16, 16), (200, 30, 40)).save(os.path.join(d, 'small.jpg'), progressive=True, quality=90)
print('ok')
)";
    std::string out;
    ASSERT_EQ(runPython(make, dir.path().string(), &out), 0) << out;
  }
  TempDir dir;
};

TEST_F(HostileImages, SmallGifFrameOnAHugeScreenCostsNoMoreThanItsImage) {
  std::vector<uint8_t> gif = readFile(dir / "frame.gif");
  ASSERT_GT(gif.size(), 13u);
  const uint8_t screen[4] = {0xFF, 0xFF, 0x00, 0x10};  // 65535 × 4096, little endian
  std::copy(screen, screen + 4, gif.begin() + 6);
  const std::string path = (dir / "huge.gif").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), long(gif.size()));
  std::string info;
  ASSERT_EQ(runCommand("gifsicle --info " + path, &info), 0) << info;
  ASSERT_NE(info.find("logical screen 65535x4096"), std::string::npos) << "a valid GIF, as gifsicle reads it";
  ASSERT_NE(info.find("64x48"), std::string::npos) << info;
  if (!resetPeak()) GTEST_SKIP() << "peak memory cannot be reset here";
  const long long before = statusBytes("VmRSS");
  CGImageRef image = cg_gif_decode(gif.data(), gif.size());
  const long long peak = statusBytes("VmHWM");
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image), 65535u);
  EXPECT_EQ(CGImageGetHeight(image), 4096u);
  const long long imageBytes = 65535LL * 4096 * 4;
  RecordProperty("peak_above_start_mb", int((peak - before) / kMB));
  EXPECT_LE(peak - before, allowance(imageBytes)) << "peak " << (peak - before) / kMB << " MB";
  const uint8_t* px = CGImageGetDataProvider(image)->bytes();
  EXPECT_EQ(px[3], 0xFF) << "the frame is drawn at the top left";
  EXPECT_EQ(px[(size_t(47) * 65535 + 63) * 4 + 3], 0xFF);
  EXPECT_EQ(px[(size_t(48) * 65535) * 4 + 3], 0) << "transparent below the frame";
}

TEST_F(HostileImages, TinyProgressiveJpegDeclaringAHugeImageIsRefusedCheaply) {
  std::vector<uint8_t> jpeg = readFile(dir / "small.jpg");
  size_t sof = 0;
  for (size_t i = 0; i + 9 < jpeg.size() && !sof; ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) sof = i;
  ASSERT_NE(sof, 0u) << "PIL wrote a progressive frame header";
  const uint8_t size[4] = {0x40, 0x00, 0x40, 0x00};  // 16384 × 16384, big endian
  std::copy(size, size + 4, jpeg.begin() + long(sof) + 5);
  if (!resetPeak()) GTEST_SKIP() << "peak memory cannot be reset here";
  const long long before = statusBytes("VmRSS");
  EXPECT_FALSE(cg_jpeg_decode(jpeg.data(), jpeg.size(), nullptr));
  const long long peak = statusBytes("VmHWM") - before;
  RecordProperty("peak_above_start_mb", int(peak / kMB));
  EXPECT_LE(peak, allowance(0));
}

TEST_F(HostileImages, ProgressiveJpegOfOrdinarySizeStillDecodes) {
  std::vector<uint8_t> jpeg = readFile(dir / "small.jpg");
  CGImageRef image = cg_jpeg_decode(jpeg.data(), jpeg.size(), nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image), 16u);
  uint32_t px = cg_image_native_pixels(image)[0];
  EXPECT_NEAR(int((px >> 16) & 255), 200, 4);
  EXPECT_NEAR(int((px >> 8) & 255), 30, 4);
}

}  // namespace
