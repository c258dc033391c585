// Fonts by name, measuring and drawing text, attributed runs and text
// containers.
#include <gtest/gtest.h>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_current_context.h"
#include "platform/cg/cg_text_kit.h"

namespace {

// A gray context with a y-down user space, as UIKit draws text.
CGContextRef flippedGray(size_t w, size_t h) {
  auto c = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
  CGContextTranslateCTM(c, 0, CGFloat(h));
  CGContextScaleCTM(c, 1, -1);
  return c;
}

struct InkBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};
InkBox inkOf(const CGContextRef& c) {
  InkBox b;
  auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c));
  for (int y = 0; y < int(c->height()); ++y)
    for (int x = 0; x < int(c->width()); ++x)
      if (p[size_t(y) * c->bytesPerRow() + size_t(x)]) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

struct WithContext {
  explicit WithContext(CGContextRef c) { cg_push_context(std::move(c)); }
  ~WithContext() { cg_pop_context(); }
};

TEST(CGFont, NamesResolveOrGiveNothing) {
  auto helvetica = CTFontCreateWithName("Helvetica", 24);
  ASSERT_TRUE(helvetica);
  EXPECT_EQ(helvetica->fontName(), "Helvetica");
  EXPECT_NE(helvetica->familyName(), "Helvetica");  // drawn with an installed sans
  EXPECT_DOUBLE_EQ(helvetica->pointSize(), 24);
  EXPECT_GT(helvetica->ascender(), 15);
  EXPECT_LT(helvetica->descender(), -2);
  EXPECT_GT(helvetica->capHeight(), helvetica->xHeight());
  EXPECT_NEAR(helvetica->lineHeight(), helvetica->ascender() - helvetica->descender() + helvetica->leading(), 1e-9);

  EXPECT_FALSE(CTFontCreateWithName("NoSuchFontAnywhere", 12));
  EXPECT_FALSE(CTFontCreateWithName("", 12));
  auto bold = CTFontCreateWithName("Helvetica-Bold", 12);
  ASSERT_TRUE(bold);
  EXPECT_TRUE(bold->isBold());
  EXPECT_FALSE(CTFontCreateWithName("Helvetica-Wobbly", 12));
  EXPECT_TRUE(CTFontCreateWithName("DejaVu Sans", 12));      // family
  EXPECT_TRUE(CTFontCreateWithName("DejaVuSans-Bold", 12));  // PostScript name
  auto system = CTFontCreateSystem(16, false);
  EXPECT_TRUE(CTFontCreateWithName(system->fontName(), 16));
}

TEST(CGText, HelloStaysInsideItsMeasuredSize) {
  NSStringAttributes attrs{CTFontCreateWithName("Helvetica", 24), CGColorCreateGenericGray(1, 1), {}};
  CGSize size = sizeWithAttributes("Hello", attrs);
  EXPECT_GT(size.width, 40);
  EXPECT_GT(size.height, 20);
  auto c = flippedGray(200, 60);
  WithContext current(c);
  drawAtPoint("Hello", CGPointMake(10, 10), attrs);
  InkBox ink = inkOf(c);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.x0, 10 - 1);
  EXPECT_GE(ink.y0, 10 - 1);
  EXPECT_LE(ink.x1, 10 + size.width + 1);
  EXPECT_LE(ink.y1, 10 + size.height + 1);
  // The capital sits above the baseline: ink starts well below the top.
  EXPECT_GT(ink.y0, 10);
}

TEST(CGText, EmptyAndWithoutContext) {
  EXPECT_TRUE(CGSizeEqualToSize(sizeWithAttributes("", {}), CGSizeZero));
  drawAtPoint("nothing to draw into", CGPointZero, {});  // no current context: no effect
  EXPECT_GT(sizeWithAttributes("x", {}).height, 10);     // default Helvetica 12
}

TEST(CGText, AlphaAndColourRuns) {
  auto c = flippedGray(120, 40);
  WithContext current(c);
  CGContextSetAlpha(c, 0.5);
  drawInRect("M", CGRectMake(0, 0, 120, 40),
             {CTFontCreateWithName("Helvetica", 30), CGColorCreateGenericGray(1, 1), {}});
  int maxv = 0;
  auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c));
  for (size_t i = 0; i < 120 * 40; ++i) maxv = std::max<int>(maxv, p[i]);
  EXPECT_NEAR(maxv, 128, 2);

  NSMutableAttributedString s("black white",
                              {CTFontCreateWithName("Helvetica", 20), CGColorCreateGenericGray(0, 1), {}});
  s.addForegroundColor(CGColorCreateGenericGray(1, 1), NSMakeRange(6, 5));
  ASSERT_EQ(s.runs().size(), 2u);
  EXPECT_EQ(s.runs()[1].range, NSMakeRange(6, 5));
  auto d = flippedGray(200, 40);
  WithContext current2(d);
  s.drawAtPoint(CGPointMake(0, 0));
  InkBox ink = inkOf(d);
  CGFloat blackWidth = sizeWithAttributes("black ", s.runs()[0].attributes).width;
  EXPECT_GE(ink.x0, blackWidth - 1);  // only the white run shows on black
}

TEST(CGText, AttributedEditsKeepRunsInUTF16Units) {
  auto f = CTFontCreateWithName("Helvetica", 12);
  NSMutableAttributedString s(
      "a\xF0\x9F\x98\x80"
      "b",
      {f, nullptr, {}});  // a, emoji (2 units), b
  EXPECT_EQ(s.length(), 4u);
  s.addForegroundColor(CGColorCreateGenericGray(1, 1), NSMakeRange(1, 2));
  ASSERT_EQ(s.runs().size(), 3u);
  NSRange r;
  s.attributesAtIndex(2, &r);
  EXPECT_EQ(r, NSMakeRange(1, 2));
  s.replaceCharactersInRange(NSMakeRange(1, 2), "xyz");
  EXPECT_EQ(s.string(), "axyzb");
  EXPECT_EQ(s.length(), 5u);
  EXPECT_TRUE(s.attributesAtIndex(3).foregroundColor);
  s.appendAttributedString(NSAttributedString("!", {f, nullptr, {}}));
  EXPECT_EQ(s.runs().back().range, NSMakeRange(4, 2));  // merged with the equal run before it
}

TEST(CGText, WrappingAlignmentAndContainers) {
  NSStringAttributes attrs{CTFontCreateWithName("Helvetica", 16), CGColorCreateGenericGray(1, 1), {}};
  CGSize one = sizeWithAttributes("word", attrs);
  CGRect wrapped = boundingRectWithSize("word word word word", CGSizeMake(one.width * 2.5, 1000), attrs);
  EXPECT_GT(wrapped.size.height, one.height * 1.5);
  EXPECT_LE(wrapped.size.width, one.width * 2.5 + 0.5);

  attrs.paragraphStyle.alignment = NSTextAlignmentRight;
  auto c = flippedGray(200, 30);
  {
    WithContext current(c);
    drawInRect("word", CGRectMake(0, 0, 200, 30), attrs);
  }
  EXPECT_GT(inkOf(c).x0, 200 - one.width - 3);

  auto storage = std::make_shared<NSTextStorage>("one two three four five six seven eight", attrs);
  auto manager = std::make_shared<NSLayoutManager>();
  auto container = std::make_shared<NSTextContainer>(CGSizeMake(one.width * 3, one.height * 2.2));
  manager->addTextContainer(container);
  storage->addLayoutManager(manager);
  NSRange glyphs = manager->glyphRangeForTextContainer(container);
  EXPECT_GT(glyphs.length, 4u);
  EXPECT_LT(glyphs.length, storage->length());
  auto d = flippedGray(200, 100);
  {
    WithContext current(d);
    manager->drawGlyphsForGlyphRange(glyphs, CGPointMake(0, 0));
  }
  InkBox ink = inkOf(d);
  ASSERT_FALSE(ink.empty());
  EXPECT_LE(ink.y1, one.height * 2.2 + 1);
  EXPECT_GE(ink.x0, 5 - 1);  // line fragment padding
}

}  // namespace
