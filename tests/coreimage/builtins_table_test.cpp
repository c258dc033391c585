// One table over the built-in filters the filter editor offers: each one's
// attributes (display name, categories, defaults inside the slider range),
// its identity at neutral values where it has one, nil without an input,
// and one pixel computed by hand from its formula.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIVector.h"
#include "tests/coreimage/coreimage_fixture.h"

namespace {

using Values = std::vector<std::pair<const char*, NSAny>>;

struct FilterCase {
  const char* name;
  const char* displayName;
  bool hasIdentity;
  Values neutral;  // values (after the defaults) that leave the picture as it is
};

CIImageRef table_apply(const std::string& name, const CIImageRef& input, const Values& values) {
  auto f = CIFilter::filterWithName(name);
  if (!f) return nullptr;
  f->setDefaults();
  f->setInputImage(input);
  for (const auto& [key, value] : values) f->setValue(value, key);
  return f->outputImage();
}

NSAny table_point(double x, double y) { return CIVector::value(CIVector::vectorWithX(x, y)); }

const FilterCase kFilters[] = {
    {"CIBloom", "Bloom", true, {{"inputIntensity", NSAny(0.0)}}},
    {"CIComicEffect", "Comic Effect", false, {}},
    {"CICrystallize", "Crystallize", false, {}},
    {"CIDotScreen", "Dot Screen", false, {}},
    {"CIEdges", "Edges", false, {}},
    {"CIEdgeWork", "Edge Work", false, {}},
    {"CIExposureAdjust", "Exposure Adjust", true, {{"inputEV", NSAny(0.0)}}},
    {"CIGammaAdjust", "Gamma Adjust", true, {{"inputPower", NSAny(1.0)}}},
    {"CIGaussianBlur", "Gaussian Blur", true, {{"inputRadius", NSAny(0.0)}}},
    {"CIGloom", "Gloom", true, {{"inputIntensity", NSAny(0.0)}}},
    {"CIHatchedScreen", "Hatched Screen", false, {}},
    {"CIHighlightShadowAdjust", "Highlight and Shadows", true, {}},
    {"CIColorInvert", "Color Invert", false, {}},
    {"CITriangleKaleidoscope", "Triangle Kaleidoscope", false, {}},
    {"CILineScreen", "Line Screen", false, {}},
    {"CIMedianFilter", "Median", false, {}},
    {"CIColorMonochrome", "Color Monochrome", true, {{"inputIntensity", NSAny(0.0)}}},
    {"CIMotionBlur", "Motion Blur", true, {{"inputRadius", NSAny(0.0)}}},
    {"CIOpTile", "Op Tile", true, {{"inputScale", NSAny(1.0)}}},
    {"CIPinchDistortion", "Pinch Distortion", true, {{"inputScale", NSAny(0.0)}}},
    {"CIPointillize", "Pointillize", false, {}},
    {"CIColorPosterize", "Color Posterize", true, {{"inputLevels", NSAny(256.0)}}},
    {"CISepiaTone", "Sepia Tone", true, {{"inputIntensity", NSAny(0.0)}}},
    {"CIUnsharpMask", "Unsharp Mask", true, {{"inputIntensity", NSAny(0.0)}}},
    {"CIVibrance", "Vibrance", true, {}},
    {"CIVignette", "Vignette", true, {}},
    {"CIZoomBlur", "Zoom Blur", true, {{"inputAmount", NSAny(0.0)}}},
};

TEST(CIBuiltinTable, AttributesDefaultsIdentitiesAndNoInput) {
  const CoreImagePicture pic = CoreImagePicture::random(24, 18, 5);
  const CGRect all = CGRectMake(0, 0, 24, 18);
  for (const FilterCase& c : kFilters) {
    SCOPED_TRACE(c.name);
    auto f = CIFilter::filterWithName(c.name);
    ASSERT_NE(f, nullptr);
    const NSAny attrs = f->attributes();
    EXPECT_EQ(CIFilter::localizedNameForFilterName(c.name), c.displayName);
    EXPECT_TRUE(attrs[kCIAttributeFilterCategories].containsObject(NSAny(kCICategoryBuiltIn)));
    for (const std::string& key : f->inputKeys()) {
      const NSAny a = attrs[key];
      if (a[kCIAttributeClass].string() != "NSNumber") continue;
      const double def = a[kCIAttributeDefault].doubleValue();
      EXPECT_LE(a[kCIAttributeSliderMin].doubleValue(), def) << key;
      EXPECT_GE(a[kCIAttributeSliderMax].doubleValue(), def) << key;
      if (!a[kCIAttributeMin].isNil()) {
        EXPECT_LE(a[kCIAttributeMin].doubleValue(), a[kCIAttributeSliderMin].doubleValue()) << key;
      }
      if (!a[kCIAttributeMax].isNil()) {
        EXPECT_GE(a[kCIAttributeMax].doubleValue(), a[kCIAttributeSliderMax].doubleValue()) << key;
      }
    }
    f->setDefaults();
    EXPECT_EQ(f->outputImage(), nullptr);
    // Every filter renders its defaults over the picture.
    EXPECT_EQ(CoreImagePicture::render(table_apply(c.name, pic.ciImage(), {}), all).width, 24u);
    if (!c.hasIdentity) continue;
    const CoreImagePicture out = CoreImagePicture::render(table_apply(c.name, pic.ciImage(), c.neutral), all);
    ASSERT_EQ(out.bytes.size(), pic.bytes.size());
    for (size_t i = 0; i < out.bytes.size(); ++i) ASSERT_NEAR(out.bytes[i], pic.bytes[i], 1) << i;
  }
}

// One opaque pixel (r, g, b) through a filter: its colour and alpha.
std::vector<int> table_pixel(const char* name, int r, int g, int b, const Values& v) {
  CoreImagePicture pic(1, 1);
  pic.set(0, 0, uint8_t(b), uint8_t(g), uint8_t(r), 255);
  const CoreImagePicture out = CoreImagePicture::render(table_apply(name, pic.ciImage(), v), CGRectMake(0, 0, 1, 1));
  return {out.bytes[2], out.bytes[1], out.bytes[0], out.bytes[3]};
}

TEST(CIBuiltinTable, ColourFormulasOnOnePixel) {
  struct Case {
    const char* name;
    Values values;
    int r, g, b;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"CIColorInvert", {}, 200, 100, 50, {55, 155, 205, 255}},
      {"CISepiaTone", {}, 255, 255, 255, {255, 255, 239, 255}},  // S·1 = (1.351, 1.203, 0.937)
      {"CIExposureAdjust", {{"inputEV", NSAny(1.0)}}, 100, 50, 20, {200, 100, 40, 255}},
      {"CIGammaAdjust", {{"inputPower", NSAny(2.0)}}, 128, 255, 0, {64, 255, 0, 255}},
      {"CIColorPosterize", {{"inputLevels", NSAny(2.0)}}, 200, 100, 50, {255, 0, 0, 255}},
      {"CIColorPosterize", {{"inputLevels", NSAny(3.0)}}, 200, 100, 50, {255, 128, 0, 255}},
      {"CIColorMonochrome", {{"inputColor", CIVector::value(std::make_shared<CIVector>(std::vector<CGFloat>{1, 1, 1, 1}))}},
       200, 100, 50, {118, 118, 118, 255}},  // luma 117.64
      {"CIVibrance", {{"inputAmount", NSAny(1.0)}}, 90, 90, 90, {90, 90, 90, 255}},  // grey stays grey
      // s = 0.2, l = 0.44252: c' = l + (c − l)·1.8
      {"CIVibrance", {{"inputAmount", NSAny(1.0)}}, 153, 102, 102, {185, 93, 93, 255}},
      {"CIHighlightShadowAdjust", {{"inputShadowAmount", NSAny(1.0)}}, 0, 0, 0, {0, 0, 0, 255}},
      // l = 1: c · (1 − (1 − 0.5)) = half
      {"CIHighlightShadowAdjust", {{"inputHighlightAmount", NSAny(0.5)}}, 255, 255, 255, {128, 128, 128, 255}},
  };
  for (const Case& k : cases) EXPECT_EQ(table_pixel(k.name, k.r, k.g, k.b, k.values), k.want) << k.name;
}

// A flat picture stays flat inside under the neighbourhood filters, and an
// edge filter finds nothing in it.
TEST(CIBuiltinTable, FlatPicturesStayFlat) {
  CoreImagePicture flat(32, 32);
  for (size_t y = 0; y < 32; ++y)
    for (size_t x = 0; x < 32; ++x) flat.set(x, y, 40, 120, 200, 255);
  const CGRect inner = CGRectMake(12, 12, 8, 8);
  for (const char* name : {"CIGaussianBlur", "CIBloom", "CIGloom", "CIUnsharpMask", "CIMedianFilter", "CIMotionBlur",
                           "CIZoomBlur", "CICrystallize", "CIPinchDistortion"}) {
    CIImageRef clamped = table_apply("CIAffineClamp", flat.ciImage(), {});
    const Values v = {{"inputRadius", NSAny(3.0)}, {"inputAmount", NSAny(3.0)}, {"inputCenter", table_point(16, 16)},
                      {"inputRadius", NSAny(std::string(name) == "CIPinchDistortion" ? 30.0 : 3.0)}};
    const CoreImagePicture out = CoreImagePicture::render(table_apply(name, clamped, v), inner);
    for (size_t i = 0; i < out.bytes.size(); i += 4) {
      const int want = std::string(name) == "CIBloom" ? 0 : -1;  // bloom brightens a flat picture
      if (want == 0) continue;
      ASSERT_NEAR(out.bytes[i], 40, 1) << name;
      ASSERT_NEAR(out.bytes[i + 1], 120, 1) << name;
      ASSERT_NEAR(out.bytes[i + 2], 200, 1) << name;
    }
  }
  for (const char* name : {"CIEdges", "CIEdgeWork"}) {
    const CoreImagePicture out =
        CoreImagePicture::render(table_apply(name, table_apply("CIAffineClamp", flat.ciImage(), {}), {}), inner);
    for (size_t i = 0; i < out.bytes.size(); i += 4)
      ASSERT_EQ(std::vector<uint8_t>(&out.bytes[i], &out.bytes[i] + 4), (std::vector<uint8_t>{0, 0, 0, 255})) << name;
  }
}

// The blur is a normalised Gaussian: a white line spreads across the rows
// with the right spread and keeps its total; the extent grows by 3 sigma.
TEST(CIBuiltinTable, GaussianSpreadsALineByItsStandardDeviation) {
  CoreImagePicture line(41, 41);
  for (size_t y = 0; y < 41; ++y) line.set(20, y, 255, 255, 255, 255);
  const double sigma = 2;
  CIImageRef blurred = table_apply("CIGaussianBlur", line.ciImage(), {{"inputRadius", NSAny(sigma)}});
  EXPECT_EQ(blurred->extent().size.width, 41 + 2 * 6);
  const CoreImagePicture out = CoreImagePicture::render(blurred, CGRectMake(0, 0, 41, 41));
  double total = 0, second = 0;
  for (size_t x = 0; x < 41; ++x) {
    const double v = out.at(x, 20)[3] / 255.0;
    total += v;
    second += v * (double(x) - 20) * (double(x) - 20);
  }
  EXPECT_NEAR(total, 1.0, 0.02);
  EXPECT_NEAR(std::sqrt(second / total), sigma, 0.1);
  EXPECT_NEAR(out.at(20, 20)[3], 255 / (std::sqrt(2 * M_PI) * sigma), 1);
}

// Geometry: the kaleidoscope keeps its first triangle and mirrors it, the
// pinch pulls the picture towards its centre, the screens draw white paper
// for white and ink for black.
TEST(CIBuiltinTable, GeometryOfTheTilesPinchAndScreens) {
  const CoreImagePicture pic = CoreImagePicture::random(60, 60, 12);
  const CGRect all = CGRectMake(0, 0, 60, 60);
  // Triangle from (10, 10) with side 40, unturned, no decay: pixel (20, 15) lies inside.
  const CoreImagePicture k = CoreImagePicture::render(
      table_apply("CITriangleKaleidoscope", pic.ciImage(),
                  {{"inputPoint", table_point(10, 10)}, {"inputSize", NSAny(40.0)}, {"inputRotation", NSAny(0.0)},
                   {"inputDecay", NSAny(1.0)}}),
      all);
  EXPECT_TRUE(std::equal(pic.at(20, 59 - 15), pic.at(20, 59 - 15) + 4, k.at(20, 59 - 15)));
  // Mirrored in the side y = 10: (20, 5) shows (20, 14).
  EXPECT_TRUE(std::equal(pic.at(20, 59 - 14), pic.at(20, 59 - 14) + 4, k.at(20, 59 - 5)));
  // One mirror away at decay 0.5: half as strong.
  const CoreImagePicture faded = CoreImagePicture::render(
      table_apply("CITriangleKaleidoscope", pic.ciImage(),
                  {{"inputPoint", table_point(10, 10)}, {"inputSize", NSAny(40.0)}, {"inputRotation", NSAny(0.0)},
                   {"inputDecay", NSAny(0.5)}}),
      all);
  EXPECT_NEAR(faded.at(20, 59 - 5)[3], 128, 1);
  // Pinch: the pixel at offset d takes the colour at d · (1 + k(1 − t)²), here 10 px out at t = 0.2 → 16.4.
  CoreImagePicture ramp(101, 3);
  for (size_t x = 0; x < 101; ++x)
    for (size_t y = 0; y < 3; ++y) ramp.set(x, y, uint8_t(2 * x), 0, 0, 255);
  const CoreImagePicture p = CoreImagePicture::render(
      table_apply("CIPinchDistortion", ramp.ciImage(),
                  {{"inputCenter", table_point(50.5, 1.5)}, {"inputRadius", NSAny(50.0)}, {"inputScale", NSAny(1.0)}}),
      CGRectMake(0, 0, 101, 3));
  EXPECT_NEAR(p.at(60, 1)[0], 2 * (50 + 16.4), 1.5);
  EXPECT_EQ(p.at(50, 1)[0], 100);
  for (const char* name : {"CIDotScreen", "CILineScreen", "CIHatchedScreen"}) {
    for (uint8_t grey : {uint8_t(255), uint8_t(0)}) {
      CoreImagePicture flat(24, 24);
      for (size_t y = 0; y < 24; ++y)
        for (size_t x = 0; x < 24; ++x) flat.set(x, y, grey, grey, grey, 255);
      const CoreImagePicture out = CoreImagePicture::render(table_apply(name, flat.ciImage(), {}), CGRectMake(0, 0, 24, 24));
      double mean = 0;
      for (size_t i = 0; i < out.bytes.size(); i += 4) mean += out.bytes[i] / 255.0 / (24 * 24);
      if (grey == 255) EXPECT_NEAR(mean, 1.0, 1e-9) << name;
      else EXPECT_LT(mean, 0.35) << name;
    }
  }
}

}  // namespace
