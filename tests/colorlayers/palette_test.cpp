// Palette extraction: the quantiser's sampling rules, cut results and
// orders as one table, and the image adapter's two ways to its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "colorlayers/ColorThief.h"
#include "colorlayers/MMCQ.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"

namespace {

using Rgba = std::array<uint8_t, 4>;

// Pixels in the quantiser's byte order: A, B, G, R.
std::vector<uint8_t> abgr(const std::vector<Rgba>& pixels) {
  std::vector<uint8_t> bytes;
  for (const Rgba& p : pixels) bytes.insert(bytes.end(), {p[3], p[2], p[1], p[0]});
  return bytes;
}

std::vector<Rgba> solid(Rgba color, size_t n) { return std::vector<Rgba>(n, color); }

std::string str(const std::vector<MMCQ::Color>& palette) {
  std::string s;
  for (const auto& c : palette) s += "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
  return s;
}

std::string repeat(const std::string& one, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += one;
  return s;
}

TEST(Palette, QuantizerCases) {
  const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  std::vector<Rgba> redThenBlue = solid(blue, 9);
  redThenBlue[0] = red;
  struct Case {
    const char* name;
    std::vector<Rgba> pixels;
    int quality;
    bool ignoreWhite;
    int maxColors;
    std::string palette;  // "none" when quantize gives nothing
  } cases[] = {
      {"solid red, 17 colours", solid(red, 100), 10, true, 17, "(252,4,4)" + repeat("(255,4,4)", 15)},
      {"2 colours give 3", solid(red, 100), 10, true, 2, "(252,4,4)(255,4,4)(255,4,4)"},
      {"1 colour", solid(red, 100), 10, true, 1, "none"},
      {"257 colours", solid(red, 100), 10, true, 257, "none"},
      {"no pixels", {}, 10, true, 5, "none"},
      {"alpha 124 skipped", solid({0, 0, 255, 124}, 1), 1, true, 5, "(255,255,255)"},
      {"alpha 125 counted", solid({0, 0, 255, 125}, 1), 1, true, 5, "(4,4,252)"},
      {"white skipped", solid({251, 251, 251, 255}, 1), 1, true, 5, "(255,255,255)"},
      {"near white counted", solid({251, 251, 250, 255}, 1), 1, true, 5, "(252,252,252)"},
      {"white kept without ignoreWhite", solid({251, 251, 251, 255}, 1), 1, false, 5, "(252,252,252)"},
      {"all transparent gives white", solid({10, 200, 30, 0}, 64), 1, true, 5, "(255,255,255)"},
      {"quality 10 on 9 pixels reads pixel 0", redThenBlue, 10, true, 5, "(252,4,4)"},
      {"quality 9 reads pixel 0 only too", redThenBlue, 9, true, 5, "(252,4,4)"},
      {"quality 8 also reads pixel 8", redThenBlue, 8, true, 2, "(252,4,4)(4,4,252)"},
      // A quality below 1 reads every pixel instead of never advancing.
      {"quality 1", redThenBlue, 1, true, 2, "(4,4,252)(252,4,4)(64,4,255)"},
      {"quality 0", redThenBlue, 0, true, 2, "(4,4,252)(252,4,4)(64,4,255)"},
      {"quality -3", redThenBlue, -3, true, 2, "(4,4,252)(252,4,4)(64,4,255)"},
      // One occupied cell at 0 on every axis: the cut stays inside the box.
      {"solid black", solid({0, 0, 0, 255}, 10), 1, true, 2, "(4,4,4)(8,4,4)(8,4,4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = abgr(c.pixels);
    const auto map = MMCQ::quantize(bytes, c.quality, c.ignoreWhite, c.maxColors);
    EXPECT_EQ(map ? str(map->palette()) : "none", c.palette);
  }
}

MMCQ::VBoxRef box(int r0, int r1, int g0, int g1, int b0, int b1, std::shared_ptr<const MMCQ::Histogram> h) {
  return std::make_shared<MMCQ::VBox>(uint8_t(r0), uint8_t(r1), uint8_t(g0), uint8_t(g1), uint8_t(b0), uint8_t(b1),
                                      std::move(h));
}

// Two boxes of 3 pixels each: a wide one (volume 8) before a single cell.
TEST(Palette, EqualCountsKeepTheirOrderByCountAndGoByVolumeByCountVolume) {
  auto h = std::make_shared<MMCQ::Histogram>(MMCQ::kHistogramSize, 0);
  (*h)[size_t(MMCQ::histogramIndex(0, 0, 0))] = 2;
  (*h)[size_t(MMCQ::histogramIndex(1, 1, 1))] = 1;
  (*h)[size_t(MMCQ::histogramIndex(9, 9, 9))] = 3;
  const auto wide = box(0, 1, 0, 1, 0, 1, h), cell = box(9, 9, 9, 9, 9, 9, h);
  ASSERT_EQ(wide->count(), cell->count());
  std::vector<MMCQ::VBoxRef> byCount{wide, cell}, byVolume{wide, cell};
  std::stable_sort(byCount.begin(), byCount.end(), MMCQ::orderByCount);
  std::stable_sort(byVolume.begin(), byVolume.end(), MMCQ::orderByCountVolume);
  EXPECT_EQ(byCount, (std::vector<MMCQ::VBoxRef>{wide, cell}));
  EXPECT_EQ(byVolume, (std::vector<MMCQ::VBoxRef>{cell, wide}));
  // Unequal counts: count × volume decides, so 1 pixel in 8 cells (8) goes
  // after 3 pixels in 1 cell (3).
  auto h2 = std::make_shared<MMCQ::Histogram>(MMCQ::kHistogramSize, 0);
  (*h2)[size_t(MMCQ::histogramIndex(0, 0, 0))] = 1;
  (*h2)[size_t(MMCQ::histogramIndex(9, 9, 9))] = 3;
  const auto sparse = box(0, 1, 0, 1, 0, 1, h2), dense = box(9, 9, 9, 9, 9, 9, h2);
  EXPECT_TRUE(MMCQ::orderByCountVolume(dense, sparse));
  EXPECT_TRUE(MMCQ::orderByCount(sparse, dense));
}

TEST(Palette, BoxQuantitiesCutsAndClosestColour) {
  auto h = std::make_shared<MMCQ::Histogram>(MMCQ::kHistogramSize, 0);
  (*h)[size_t(MMCQ::histogramIndex(2, 0, 0))] = 3;
  (*h)[size_t(MMCQ::histogramIndex(10, 0, 0))] = 1;
  const auto b = box(2, 10, 0, 0, 0, 0, h);
  EXPECT_EQ(b->volume(), 9);
  EXPECT_EQ(b->count(), 4);
  EXPECT_EQ(b->widestChannel(), MMCQ::ColorChannel::r);
  // (3 × 20 + 1 × 84) / 4 = 36 on red; 4 on green and blue.
  EXPECT_EQ(b->average(), (MMCQ::Color{36, 4, 4}));
  // A copy has the bounds but no caches: narrowing it changes its count.
  auto copy = std::make_shared<MMCQ::VBox>(*b);
  copy->rMax = 5;
  EXPECT_EQ(copy->count(), 3);
  EXPECT_EQ(b->count(), 4);
  // Partial sums 3 at r 2..9, 4 at 10: the first above 2 is r 2; right of
  // it 8 cells, so d = min(9, 2 + 4) = 6 and the cut is at 6 | 7.
  const auto cut = MMCQ::medianCut(b);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(std::pair(int(cut[0]->rMin), int(cut[0]->rMax)), std::pair(2, 6));
  EXPECT_EQ(std::pair(int(cut[1]->rMin), int(cut[1]->rMax)), std::pair(7, 10));
  EXPECT_EQ(cut[0]->count() + cut[1]->count(), 4);
  EXPECT_EQ(MMCQ::medianCut(box(20, 30, 0, 0, 0, 0, h)).size(), 0u);  // empty
  MMCQ::ColorMap map;
  map.append(cut[0]);
  map.append(cut[1]);
  EXPECT_EQ(map.closestColor({80, 0, 0}), cut[1]->average());
  EXPECT_EQ(map.closestColor({0, 0, 0}), cut[0]->average());
}

// A 2 × 2 image whose bytes are given in the quantiser's own layout.
CGImageRef direct_image(const std::vector<Rgba>& pixels, CGImageAlphaInfo alpha) {
  return CGImageCreate(2, 2, 8, 32, 8, CGColorSpaceCreateDeviceRGB(), alpha | kCGBitmapByteOrder32Little,
                       CGDataProviderCreateWithBytes(abgr(pixels)), nullptr, false, kCGRenderingIntentDefault);
}

TEST(Palette, AdapterCopiesItsOwnLayoutAndRedrawsOthers) {
  const std::vector<Rgba> px{{200, 10, 10, 255}, {10, 200, 10, 0}, {10, 10, 200, 255}, {255, 255, 255, 255}};
  for (const CGImageAlphaInfo alpha : {kCGImageAlphaLast, kCGImageAlphaNoneSkipLast}) {
    const auto image = direct_image(px, alpha);
    ASSERT_TRUE(image);
    EXPECT_TRUE(ColorThief::readsDirectly(image));
    EXPECT_EQ(ColorThief::pixelBytes(image), abgr(px));  // as they are, the filler byte too
  }
  // Native premultiplied pixels are drawn: opaque ones come out as they
  // were with an opaque filler byte.
  const auto native = cg_image_from_native({0xffc80a0au, 0xff0a0ac8u}, 2, 1, false);
  EXPECT_FALSE(ColorThief::readsDirectly(native));
  EXPECT_EQ(ColorThief::pixelBytes(native), abgr({{200, 10, 10, 255}, {10, 10, 200, 255}}));

  // The colour objects: components / 255 with alpha 1, palette order; the
  // dominant colour is the first of five.
  const auto image = UIImage::imageWithCGImage(direct_image(px, kCGImageAlphaLast));
  const auto palette = ColorThief::getPalette(image, 5);
  const auto colors = ColorThief::getPaletteColorsFrom(image, 5, 10, true);
  ASSERT_TRUE(palette && colors);
  ASSERT_EQ(colors->size(), palette->size());
  CGFloat r = 0, g = 0, b = 0, a = 0;
  (*colors)[0]->getRed(&r, &g, &b, &a);
  EXPECT_EQ(std::lround(r * 255), (*palette)[0].r);
  EXPECT_EQ(std::lround(b * 255), (*palette)[0].b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(ColorThief::getColor(image), palette->front());
  EXPECT_FALSE(ColorThief::getPaletteColors(nullptr, 5));
  EXPECT_FALSE(ColorThief::getPaletteColors(image, 300));
}

}  // namespace
