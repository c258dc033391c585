// Text layer data: the dictionary form, equality, rasterizing and the
// text names of the layer panels.
#include <gtest/gtest.h>

#include "platform/cg/ns_keyed_archive_text.h"
#include "platform/foundation/ns_base64.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "tests/raster/raster_fixture.h"

namespace {

// Adds nothing to RasterTest; TEST_F takes the suite name from the fixture class, so the subclass
// lets these tests report as LayerText.
class LayerText : public RasterTest {};

// The two ranges meet at 5 and end at 11, the length of the string, so the text has exactly two
// runs with no unstyled gap. The round trip test counts on that.
std::shared_ptr<NSAttributedString> styled() {
  auto text = std::make_shared<NSMutableAttributedString>("Hello world");
  NSStringAttributes bold;
  bold.font = CTFontCreateWithName("Helvetica", 30);
  bold.foregroundColor = CGColorCreateGenericRGB(1, 0, 0, 1);
  bold.paragraphStyle.alignment = NSTextAlignmentCenter;
  text->setAttributes(bold, NSRange{0, 5});
  NSStringAttributes plain;
  plain.foregroundColor = CGColorCreateGenericGray(0.5, 1);
  text->setAttributes(plain, NSRange{5, 6});
  return text;
}

}  // namespace

TEST_F(LayerText, DefaultsAndTheirDictionary) {
  IMLayerTextData data;
  NSAny d = data.save();
  EXPECT_EQ(d["Font"].stringValue(), "Helvetica");
  EXPECT_EQ(d["FontSize"].doubleValue(), 24);
  EXPECT_EQ(d["Width"].doubleValue(), 100);
  EXPECT_EQ(d["Height"].doubleValue(), 100);
  EXPECT_TRUE(d["AutoSize"].isBool() && d["AutoSize"].boolValue());
  EXPECT_EQ(d["Align"].intValue(), 0);
  EXPECT_EQ(d["Color"].stringValue(), "{0.000, 1.000}");
  EXPECT_EQ(d["Text"].stringValue(), "");
  ASSERT_EQ(d["Transform"].count(), 6u);
  // The six numbers are a, b, c, d, tx, ty, so ones at 0 and 3 mean identity.
  for (size_t i = 0; i < 6; i++) EXPECT_EQ(d["Transform"][i].doubleValue(), (i == 0 || i == 3) ? 1 : 0);

  // Reading a dictionary without keys has its own fallbacks, which differ from the default
  // constructor: no font name instead of Helvetica, size 14 instead of 24, and black with four
  // components instead of two.
  IMLayerTextData empty{NSAny::dictionary()};
  EXPECT_EQ(empty.font(), "");
  EXPECT_EQ(empty.fontSize(), 14);
  EXPECT_EQ(empty.size().width, 100);
  EXPECT_TRUE(empty.autoSize());
  EXPECT_EQ(IMLayerTextData::colorString(empty.color()), "{0.000, 0.000, 0.000, 1.000}");
  EXPECT_EQ(empty.transform().a, 1);
  ASSERT_TRUE(empty.text());
  EXPECT_EQ(empty.text()->string(), "");
}

TEST_F(LayerText, DictionaryValuesAndFallbacks) {
  // The uneven spaces in the colour are deliberate input: two numbers read as gray 0.25 with alpha
  // 1 and are written back with three decimals.
  IMLayerTextData hello{NSAny::dictionary({{"Text", NSAny("Hello")}, {"Color", NSAny("{ 0.25 ,1}")}})};
  EXPECT_EQ(hello.text()->string(), "Hello");
  EXPECT_EQ(hello.text()->runs().size(), 1u);
  EXPECT_EQ(IMLayerTextData::colorString(hello.color()), "{0.250, 1.000}");
  // A wrong count, missing braces, words and a missing number all give opaque black in the
  // two-component form.
  for (const char* bad : {"{1, 2, 3}", "0, 0, 0, 1", "{a, b}", "{1,}", ""})
    EXPECT_EQ(IMLayerTextData::colorString(IMLayerTextData::colorFromString(bad)), "{0.000, 1.000}") << bad;
  // A transform of the wrong length reads as identity, not as all zero.
  IMLayerTextData five{NSAny::dictionary({{"Transform", NSAny::array({2, 0, 0, 2, 5})}})};
  EXPECT_EQ(five.transform().a, 1);
  EXPECT_EQ(five.transform().d, 1);
  IMLayerTextData six{NSAny::dictionary({{"Transform", NSAny::array({2, 0, 0, 2, 5, 6})}})};
  EXPECT_EQ(six.transform().a, 2);
  EXPECT_EQ(six.transform().ty, 6);
  // Unreadable rich text leaves no text; the plain text is not used then.
  IMLayerTextData broken{NSAny::dictionary({{"RichText", NSAny("bm90IGFuIGFyY2hpdmU=")}, {"Text", NSAny("x")}})};
  // Null here differs from the empty string that a dictionary without text keys gives, so callers
  // of text() must allow for both.
  EXPECT_EQ(broken.text(), nullptr);
}

TEST_F(LayerText, RichTextRoundTripsAndEqualityIgnoresColour) {
  IMLayerTextData data;
  data.setText(styled());
  data.setColor(UIColor::colorWithRed(0.1, 0.2, 0.3, 1));
  NSAny saved = data.save();
  ASSERT_TRUE(saved["RichText"].isString());
  EXPECT_EQ(saved["RichText"].stringValue().find('\n'), std::string::npos);
  EXPECT_EQ(saved["Color"].stringValue(), "{0.100, 0.200, 0.300, 1.000}");
  auto back = data.copy();
  ASSERT_TRUE(back->text());
  EXPECT_EQ(back->text()->runs().size(), 2u);
  EXPECT_TRUE(back->isEqual(data));
  EXPECT_EQ(back->text()->runs()[0].attributes.paragraphStyle.alignment, NSTextAlignmentCenter);
  // The data's own font size is still 24, so 30 can only have come from the run's attributes.
  EXPECT_EQ(back->text()->runs()[0].attributes.font->pointSize(), 30);

  back->setColor(UIColor::blackColor());
  EXPECT_TRUE(back->isEqual(data));
  // Each property is put back before the next one changes, so every failed comparison has a single
  // cause. The colour stays different throughout and does not count.
  back->setFontSize(data.fontSize() + 0.002);
  EXPECT_FALSE(back->isEqual(data));
  back->setFontSize(data.fontSize());
  back->setTransform(CGAffineTransformMakeTranslation(0.0001, 0));
  EXPECT_FALSE(back->isEqual(data));
  back->setTransform(CGAffineTransformIdentity);
  // The characters are the same and only the styling is gone, so equality has to look at
  // attributes too.
  back->setText(std::make_shared<NSAttributedString>("Hello world"));
  EXPECT_FALSE(back->isEqual(data));
}

TEST_F(LayerText, RasterizingIdentityTextTouchesTheFirstTileOnly) {
  IMLayer layer(CGSizeMake(600, 400), 256);
  auto data = std::make_shared<IMLayerTextData>();
  auto text = std::make_shared<NSMutableAttributedString>("WWWW WWWW WWWW WWWW");
  NSStringAttributes a;
  a.font = CTFontCreateWithName("Helvetica", 40);
  text->setAttributes(a, NSRange{0, text->length()});
  data->setText(text);
  layer.setTextData(data);
  layer.setType(1);
  std::vector<uint32_t> dot(1, 0xffffffffu);
  // With 256 pixel tiles this dot lies in tile (1, 1), outside the text. The later count of one
  // tile shows that rasterizing replaces the old pixels instead of drawing over them.
  layer.setBits(dot.data(), CGRectMake(500, 300, 1, 1));
  // Read after setBits, so the increase checked below comes from rasterizeText alone.
  const uint32_t before = layer.changeIndex();
  const CGRect r = layer.rasterizeText();
  EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(0, 0, 50, 50)));
  EXPECT_GT(layer.changeIndex(), before);
  EXPECT_EQ(layer.getNonEmptyTileCount(), 1u);
  ASSERT_TRUE(layer.getTileX(0, 0));
  std::vector<uint32_t> px(50 * 50);
  layer.getBitsInRect(CGRectMake(0, 0, 50, 50), px.data());
  EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](uint32_t p) { return p != 0; }));

  // Hidden text yields a null rect and also clears the tile drawn before.
  layer.setTextHiddenForEditing(true);
  EXPECT_TRUE(CGRectIsNull(layer.rasterizeText()));
  EXPECT_TRUE(layer.isEmpty());
  layer.convertToRaster();
  EXPECT_EQ(layer.type(), 0);
  EXPECT_EQ(layer.textData(), nullptr);
}

TEST_F(LayerText, TextLayerNamesInTheDictionaryForm) {
  IMLayer layer(CGSizeMake(100, 100), 256);
  auto data = std::make_shared<IMLayerTextData>();
  layer.setTextData(data);
  // The layer shares this data object, so later edits show in toJSON without another setTextData.
  // 21 characters are cut to 17 plus three dots, which makes 20; exactly 20 stay whole.
  data->setText(std::make_shared<NSAttributedString>("abcdefghijklmnopqrstu"));
  EXPECT_EQ(layer.toJSON()["name"].stringValue(), "abcdefghijklmnopq...");
  data->setText(std::make_shared<NSAttributedString>("abcdefghijklmnopqrst"));
  EXPECT_EQ(layer.toJSON()["name"].stringValue(), "abcdefghijklmnopqrst");
  EXPECT_TRUE(layer.toJSON()["isText"].boolValue());
  data->setText(std::make_shared<NSAttributedString>(""));
  EXPECT_EQ(layer.toJSON()["name"].stringValue(), "Layer 1");
  // The text is still empty here, so this shows a set name winning over the numbered fallback.
  layer.setName("Title");
  EXPECT_EQ(layer.toJSON()["name"].stringValue(), "Title");
}

TEST_F(LayerText, CopyOfAStoredDictionaryIsEqual) {
  // The copy must keep the empty font name and not pick up the constructor's Helvetica.
  IMLayerTextData empty{NSAny::dictionary()};
  auto again = empty.copy();
  EXPECT_EQ(again->font(), "");
  EXPECT_TRUE(again->isEqual(empty));
}
