// The filter framework: the registry and attributes, key access, images
// with bottom-left coordinates and crops, kernels by name, a subclass, and
// a context that gives nothing when memory runs out.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cg/cg_pixel_memory.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIKernel.h"
#include "platform/coreimage/CIVector.h"
#include "tests/coreimage/coreimage_fixture.h"

namespace {

TEST(CIFilterRegistry, ListsTheBuiltInsWithDisplayNamesAndCategories) {
  const auto all = CIFilter::filterNamesInCategory(kCICategoryBuiltIn);
  for (const char* name : {"CIAffineClamp", "CIColorControls", "CIConvolution5X5", "CIHexagonalPixellate",
                           "CIHueAdjust", "CIPixellate"})
    EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  const auto colour = CIFilter::filterNamesInCategories({kCICategoryColorAdjustment, kCICategoryBuiltIn});
  EXPECT_EQ(colour, (std::vector<std::string>{"CIColorControls", "CIExposureAdjust", "CIGammaAdjust",
                                             "CIHighlightShadowAdjust", "CIHueAdjust", "CIVibrance"}));
  EXPECT_EQ(CIFilter::localizedNameForFilterName("CIPixellate"), "Pixellate");
  EXPECT_EQ(CIFilter::localizedNameForFilterName("CINoSuchFilter"), "CINoSuchFilter");
  EXPECT_EQ(CIFilter::filterWithName("CINoSuchFilter"), nullptr);
}

TEST(CIFilterRegistry, AttributesDescribeEveryInputAndSetDefaultsAppliesThem) {
  auto f = CIFilter::filterWithName("CIColorControls");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name(), "CIColorControls");
  const NSAny attrs = f->attributes();
  EXPECT_EQ(attrs[kCIAttributeFilterDisplayName].string(), "Color Controls");
  EXPECT_EQ(f->inputKeys(), (std::vector<std::string>{"inputImage", "inputSaturation", "inputBrightness",
                                                       "inputContrast"}));
  const NSAny contrast = attrs["inputContrast"];
  EXPECT_EQ(contrast[kCIAttributeClass].string(), "NSNumber");
  EXPECT_EQ(contrast[kCIAttributeType].string(), kCIAttributeTypeScalar);
  EXPECT_EQ(contrast[kCIAttributeSliderMax].doubleValue(), 4);
  EXPECT_TRUE(f->valueForKey("inputContrast").isNil());
  f->setValue(NSAny(3.0), "inputContrast");
  f->setDefaults();
  EXPECT_EQ(f->valueForKey("inputContrast").doubleValue(), 1);
  EXPECT_EQ(f->valueForKey("inputSaturation").doubleValue(), 1);
  // Vectors and transforms as defaults.
  auto p = CIFilter::filterWithName("CIPixellate");
  p->setDefaults();
  EXPECT_EQ(CIVector::from(p->valueForKey("inputCenter"))->stringRepresentation(), "[150 150]");
  auto clamp = CIFilter::filterWithName("CIAffineClamp");
  clamp->setDefaults();
  CGAffineTransform t{};
  ASSERT_TRUE(ci_transform_from_value(clamp->valueForKey("inputTransform"), &t));
  EXPECT_TRUE(CGAffineTransformIsIdentity(t));
  EXPECT_EQ(clamp->attributes()["inputTransform"][kCIAttributeClass].string(), "NSValue");
}

// A program's own filter: registered by name, inverting through a colour
// kernel it registers itself.
void ci_test_invert_row(ci_float4* px, size_t n, const CIKernelArguments&) {
  for (size_t i = 0; i < n; ++i) {
    ci_float4 p = px[i];
    px[i] = ci_float4{p[3] - p[0], p[3] - p[1], p[3] - p[2], p[3]};
  }
}

class CITestInvert : public CIFilter {
 public:
  NSAny attributes() const override {
    return NSAny::dictionary({{kCIAttributeFilterDisplayName, "Test Invert"},
                              {kCIAttributeFilterCategories, NSAny::array({"CICategoryTest"})}});
  }
  CIImageRef outputImage() const override {
    return CIKernel::kernelWithName("testInvert")->apply(CGRectNull, imageValue(kCIInputImageKey), {});
  }
};

TEST(CIFilterRegistry, ASubclassRegistersItsNameAndItsKernel) {
  CIKernel::registerKernel({"testInvert", CIKernelKind::Color, ci_test_invert_row, nullptr, nullptr});
  CIFilter::registerFilterName("CITestInvert", [] { return std::make_shared<CITestInvert>(); },
                               CITestInvert().attributes());
  EXPECT_EQ(CIFilter::filterNamesInCategory("CICategoryTest"), std::vector<std::string>{"CITestInvert"});
  EXPECT_EQ(CIFilter::localizedNameForFilterName("CITestInvert"), "Test Invert");
  auto f = CIFilter::filterWithName("CITestInvert");
  CoreImagePicture pic(2, 1);
  pic.set(0, 0, 10, 20, 30, 255);
  pic.set(1, 0, 0, 0, 0, 0);
  f->setInputImage(pic.ciImage());
  CoreImagePicture out = CoreImagePicture::render(f->outputImage(), CGRectMake(0, 0, 2, 1));
  EXPECT_EQ(out.bytes, (std::vector<uint8_t>{245, 235, 225, 255, 0, 0, 0, 0}));
  CIFilter::unregisterFilterName("CITestInvert");
  EXPECT_EQ(CIFilter::filterWithName("CITestInvert"), nullptr);
  EXPECT_TRUE(CIFilter::filterNamesInCategory("CICategoryTest").empty());
}

TEST(CIImageRendering, RoundTripsBytesAndCountsRowsFromTheBottom) {
  CoreImagePicture pic = CoreImagePicture::random(13, 9, 3);
  pic.set(4, 2, 10, 20, 30, 40);  // premultiplied, partly transparent
  CIImageRef image = pic.ciImage();
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(0, 0, 13, 9)));
  EXPECT_EQ(CoreImagePicture::render(image, image->extent()).bytes, pic.bytes);
  // y = 0..3 are the four bottom rows of the picture.
  CIImageRef bottom = image->imageByCroppingToRect(CGRectMake(0, 0, 13, 4));
  EXPECT_TRUE(CGRectEqualToRect(bottom->extent(), CGRectMake(0, 0, 13, 4)));
  CoreImagePicture part = CoreImagePicture::render(bottom, bottom->extent());
  EXPECT_TRUE(std::equal(part.bytes.begin(), part.bytes.end(), pic.bytes.begin() + 5 * 13 * 4));
  // Outside the crop (and outside the image) the render is transparent.
  CoreImagePicture wide = CoreImagePicture::render(bottom, CGRectMake(-2, 0, 17, 9));
  EXPECT_EQ(wide.at(0, 8)[3], 0);
  EXPECT_EQ(wide.at(5, 0)[3], 0);  // row 0 is y = 8, above the crop
  EXPECT_EQ(std::vector<uint8_t>(wide.at(2, 8), wide.at(2, 8) + 4), std::vector<uint8_t>(pic.at(0, 8), pic.at(0, 8) + 4));
  EXPECT_TRUE(CGRectIsEmpty(image->imageByCroppingToRect(CGRectMake(100, 100, 5, 5))->extent()));
}

TEST(CIImageRendering, NothingForInfiniteOrEmptyRectsOrNullImages) {
  auto context = CIContext::contextWithOptions(NSAny());
  CIImageRef image = CoreImagePicture::random(4, 4, 1).ciImage();
  EXPECT_EQ(context->createCGImage(image, CGRectInfinite), nullptr);
  EXPECT_EQ(context->createCGImage(image, CGRectMake(0, 0, 0, 4)), nullptr);
  EXPECT_EQ(context->createCGImage(nullptr, CGRectMake(0, 0, 4, 4)), nullptr);
  EXPECT_EQ(CIImage::imageWithCGImage(nullptr), nullptr);
}

// Every allocation of a render refused in turn: no image, no crash, no leak;
// then the render succeeds with the right pixels.
TEST(CIImageRendering, RefusedMemoryGivesNoImage) {
  CoreImagePicture pic = CoreImagePicture::random(40, 150, 5);
  auto f = CIFilter::filterWithName("CIConvolution5X5");
  f->setDefaults();
  f->setInputImage(pic.ciImage());
  CIImageRef out = f->outputImage();
  auto context = CIContext::contextWithOptions(NSAny());
  CGImageRef cg;
  long n = 0;
  for (; n < 50; ++n) {
    cg_pixel_memory_fail_after(n);
    cg = context->createCGImage(out, out->extent());
    cg_pixel_memory_fail_after(-1);
    if (cg) break;
  }
  EXPECT_GT(n, 1);
  ASSERT_NE(cg, nullptr);
  EXPECT_EQ(CoreImagePicture::of(cg).bytes, pic.bytes);
}

}  // namespace
