// One picture through each layer filter at its defaults, written as PNG for
// a person to look at (tests-output/filter-*.png) and opened by PIL: the
// size is kept, and transparent corners stay clear where the filter keeps
// them so.
#include <gtest/gtest.h>

#include <memory>

#include "colorlayers/IMFilterAnaglyph.h"
#include "colorlayers/IMFilterBCHSL.h"
#include "colorlayers/IMFilterBlur.h"
#include "colorlayers/IMFilterEmboss.h"
#include "colorlayers/IMFilterNoise.h"
#include "colorlayers/IMFilterOffset.h"
#include "colorlayers/IMFilterPixelate.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/foundation/ns_data_file.h"
#include "tests/colorlayers/filter_fixture.h"
#include "tests/support/test_support.h"

namespace {

// 240 × 160: a sky-to-sea gradient of stripes, a sun, a dark hill, and a
// transparent frame 12 pixels wide.
std::shared_ptr<UIImage> filters_fixture_picture() {
  CGContextRef c = CGBitmapContextCreate(nullptr, 240, 160, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  for (int i = 0; i < 17; ++i) {
    const double t = i / 16.0;
    CGContextSetRGBFillColor(c, 0.2 + 0.6 * t, 0.5 + 0.3 * (1 - t), 0.9 - 0.5 * t, 1);
    CGContextFillRect(c, CGRectMake(12, 12 + i * 8, 216, 8));
  }
  CGContextSetRGBFillColor(c, 1, 0.85, 0.2, 1);
  CGContextFillEllipseInRect(c, CGRectMake(140, 80, 56, 56));
  CGContextSetRGBFillColor(c, 0.15, 0.3, 0.12, 0.8);
  CGContextFillEllipseInRect(c, CGRectMake(20, -60, 160, 120));
  CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
  CGContextSetLineWidth(c, 3);
  CGContextStrokeEllipseInRect(c, CGRectMake(40, 70, 60, 40));
  CGContextClearRect(c, CGRectMake(0, 0, 240, 12));
  CGContextClearRect(c, CGRectMake(0, 148, 240, 12));
  CGContextClearRect(c, CGRectMake(0, 0, 12, 160));
  CGContextClearRect(c, CGRectMake(228, 0, 12, 160));
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(c), 1);
}

TEST(LayerFiltersPng, EachFilterAtItsDefaultsMakesAPictureOfTheSameSize) {
  auto picture = filters_fixture_picture();
  struct Output {
    const char* name;
    std::shared_ptr<UIImage> image;
    bool cornersClear;
  };
  std::vector<Output> outputs = {{"original", picture, true}};
  auto processor = [&](const char* name, std::shared_ptr<IMFilter> f, bool clear) {
    f->setDefaults();
    outputs.push_back({name, f->filter(picture, 1), clear});
  };
  processor("blur", std::make_shared<IMFilterBlur>(), true);
  processor("anaglyph", std::make_shared<IMFilterAnaglyph>(), true);
  processor("offset", std::make_shared<IMFilterOffset>(), false);
  processor("noise", std::make_shared<IMFilterNoise>(), true);
  auto framework = [&](const char* name, std::shared_ptr<CIFilter> f, bool clear) {
    f->setDefaults();
    FilterPicture out = FilterPicture::of(picture->CGImage());
    outputs.push_back({name, out.through(*f).image(), clear});
  };
  framework("colour-adjustment", std::make_shared<IMFilterBCHSL>(), true);
  framework("pixelate", std::make_shared<IMFilterPixelate>(), true);
  auto hex = std::make_shared<IMFilterPixelate>();
  hex->setDefaults();
  hex->setValue(NSAny(true), "Hexagonal");
  outputs.push_back({"pixelate-hexagonal", FilterPicture::of(picture->CGImage()).through(*hex).image(), true});
  framework("emboss", std::make_shared<IMFilterEmboss>(), true);
  // The built-ins the filter editor offers, at their defaults (the ones
  // that paint over transparency may fill the corners).
  for (const char* name : {"CIBloom", "CIComicEffect", "CICrystallize", "CIDotScreen", "CIEdges", "CIEdgeWork",
                           "CIExposureAdjust", "CIGammaAdjust", "CIGaussianBlur", "CIGloom", "CIHatchedScreen",
                           "CIHighlightShadowAdjust", "CIColorInvert", "CITriangleKaleidoscope", "CILineScreen",
                           "CIMedianFilter", "CIColorMonochrome", "CIMotionBlur", "CIOpTile", "CIPinchDistortion",
                           "CIPointillize", "CIColorPosterize", "CISepiaTone", "CIUnsharpMask", "CIVibrance",
                           "CIVignette", "CIZoomBlur"}) {
    const std::string n = name;
    const bool fills = n == "CIEdges" || n == "CIEdgeWork" || n == "CIGaussianBlur" || n == "CIBloom" ||
                       n == "CIMotionBlur" || n == "CIZoomBlur" || n == "CITriangleKaleidoscope" || n == "CIOpTile" ||
                       n == "CICrystallize" || n == "CIPinchDistortion" || n == "CIGloom" || n == "CIUnsharpMask" ||
                       n == "CIHighlightShadowAdjust";
    auto f = CIFilter::filterWithName(name);
    ASSERT_NE(f, nullptr) << name;
    framework(name, f, !fills);
  }

  std::string paths;
  for (const Output& o : outputs) {
    ASSERT_NE(o.image, nullptr) << o.name;
    std::vector<uint8_t> png;
    ASSERT_TRUE(cg_png_encode(o.image->CGImage(), png)) << o.name;
    const std::string path = inkmoor_test::outputPath(std::string("filter-") + o.name + ".png");
    ASSERT_TRUE(ns_data_write_to_file(png, path, true)) << path;
    paths += " " + path + (o.cornersClear ? ":clear" : ":any");
  }
  std::string log;
  const int rc = inkmoor_test::runPython(R"(
import sys
from PIL import Image
for arg in sys.argv[1:]:
    path, corners = arg.rsplit(":", 1)
    im = Image.open(path).convert("RGBA")
    assert im.size == (240, 160), (path, im.size)
    if corners == "clear":
        assert im.getpixel((1, 1))[3] == 0 and im.getpixel((238, 158))[3] == 0, path
    assert im.getextrema()[3][1] == 255, path   # something opaque remains
print(len(sys.argv) - 1, "pictures")
)",
                                         paths, &log);
  EXPECT_EQ(rc, 0) << log;
}

}  // namespace
