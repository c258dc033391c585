// Changed tiles of the live stream: a table of single changes on a 512 × 384
// frame, an unchanged frame, a first frame against zeros, and tiles decoded
// by libturbojpeg and pasted at their origin rebuilding the last frame.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "live/LiveStreamFrames.h"
#include "platform/cg/cg_bitmap_context.h"

namespace {

// Checks stream_changed_rect, which returns the box around all differing pixels, widened outward
// to multiples of 8 and cut at the frame's edges, or nothing when both buffers match. The first
// test feeds it synthetic buffers with known differences. The second draws into a bitmap context,
// cuts out each changed tile, sends it through JPEG and pastes it into an RGB copy. Its reference
// buffer has to be refreshed after every step, or the next difference would be taken against the
// wrong frame.
TEST(StreamChangedRect, SingleChangesGrowToTheEightPixelGridInsideTheFrame) {
  struct Case {
    int x, y;
    StreamTileRect tile;
  };
  const Case cases[] = {
      {13, 9, {8, 8, 8, 8}},          {511, 0, {504, 0, 8, 8}},   {0, 383, {0, 376, 8, 8}},
      {511, 383, {504, 376, 8, 8}},   {8, 8, {8, 8, 8, 8}},       {7, 7, {0, 0, 8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::vector<uint32_t> a(512 * 384, 0xFF102030), b = a;
    // Flips just the lowest bit of one pixel, so the smallest possible difference has to count as
    // a change.
    b[static_cast<size_t>(c.y) * 512 + c.x] ^= 1;
    EXPECT_EQ(stream_changed_rect(a.data(), b.data(), 512, 384), c.tile);
  }
  std::vector<uint32_t> a(512 * 384, 7), b = a;
  EXPECT_EQ(stream_changed_rect(a.data(), b.data(), 512, 384), std::nullopt);
  // Two changes far apart, and a width that is no multiple of 8.
  b[10 * 512 + 300] = 1;
  b[200 * 512 + 20] = 1;
  // The changes span x 20 to 300 and y 10 to 200. The start goes down to 16, 8 and the exclusive
  // end 301, 201 goes up to 304, 208, which gives 288 × 200.
  EXPECT_EQ(stream_changed_rect(a.data(), b.data(), 512, 384), (StreamTileRect{16, 8, 288, 200}));
  std::vector<uint32_t> c(13 * 5, 0), d = c;
  d[4 * 13 + 12] = 9;
  // Pixel 12, 4 lies in the cell from 8, 0 to 16, 8, and the 13 × 5 frame cuts that to 5 × 5.
  EXPECT_EQ(stream_changed_rect(c.data(), d.data(), 13, 5), (StreamTileRect{8, 0, 5, 5}));
}

// Peak signal-to-noise ratio in decibels over 8-bit samples. Equal inputs give infinity, which
// still passes a lower bound.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return 10 * std::log10(255.0 * 255.0 / (se / a.size()));
}

TEST(StreamChangedRect, TilesPastedAtTheirOriginRebuildTheLastFrame) {
  const int w = 160, h = 120;
  auto ctx = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  ASSERT_TRUE(ctx);
  auto* px = static_cast<uint32_t*>(CGBitmapContextGetData(ctx));
  std::vector<uint32_t> previous(w * h, 0);  // the first frame is compared with zeros
  std::vector<uint8_t> rebuilt(w * h * 3, 0), expected(w * h * 3);
  tjhandle dec = tjInitDecompress();
  for (int step = 0; step < 3; ++step) {
    // Each step repaints a smaller area: 160 × 120, then x 5 to 79 and y 10 to 99, then x 10 to 52
    // and y 20 to 79. The red offset of 40 per step makes every repainted pixel differ.
    for (int y = 10 * step; y < h - 20 * step; ++y)
      for (int x = 5 * step; x < w / (step + 1); ++x)
        px[y * w + x] = 0xFF000000u | uint32_t((x * 2 + step * 40) & 255) << 16 | uint32_t((y * 2) & 255) << 8 | 90;
    auto tile = stream_changed_rect(previous.data(), px, w, h);
    ASSERT_TRUE(tile);
    uint32_t* cut = ContextGetScaledRect(ctx, tile->x, tile->y, tile->w, tile->h, tile->w, tile->h);
    const NSBytes jpeg = JpegDataFromPixels(cut, tile->w, tile->h);
    std::free(cut);
    std::vector<uint8_t> rgb(tile->w * tile->h * 3);
    ASSERT_EQ(tjDecompress2(dec, jpeg.data(), jpeg.size(), rgb.data(), tile->w, tile->w * 3, tile->h, TJPF_RGB, 0), 0);
    for (int y = 0; y < tile->h; ++y)
      std::copy_n(&rgb[y * tile->w * 3], tile->w * 3, &rebuilt[((tile->y + y) * w + tile->x) * 3]);
    previous.assign(px, px + w * h);
  }
  tjDestroy(dec);
  for (int i = 0; i < w * h; ++i) {
    expected[i * 3] = uint8_t(px[i] >> 16);
    expected[i * 3 + 1] = uint8_t(px[i] >> 8);
    expected[i * 3 + 2] = uint8_t(px[i]);
  }
  // JPEG is lossy, so closeness is required here and not equality.
  EXPECT_GT(psnr(expected, rebuilt), 30.0);
  EXPECT_EQ(stream_changed_rect(previous.data(), px, w, h), std::nullopt);  // unchanged: nothing to send
}

}  // namespace
