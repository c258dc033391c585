// Labels and image placement.
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "tests/uikit/uikit_fixture.h"

namespace {
TEST(Label, SizesToItsTextAndShrinksWhenAllowed) {
  auto label = UILabel::make(CGRectMake(0, 0, 50, 30));
  label->setFont(UIFont::systemFontOfSize(20));
  label->setText("A rather long caption");
  CGSize natural = label->sizeThatFits(CGSizeZero);
  EXPECT_GT(natural.width, 150);
  EXPECT_EQ(label->effectiveFontSize(), 20);  // no shrinking unless asked
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumScaleFactor(0.25);
  CGFloat shrunk = label->effectiveFontSize();
  EXPECT_LT(shrunk, 20 * 50 / natural.width + 0.5);
  EXPECT_GE(shrunk, 5);
  label->setMinimumScaleFactor(0.8);
  EXPECT_EQ(label->effectiveFontSize(), 16);
  // More lines make it taller within a width.
  label->setNumberOfLines(0);
  CGSize wrapped = label->sizeThatFits(CGSizeMake(80, 0));
  EXPECT_LE(wrapped.width, 80);
  EXPECT_GT(wrapped.height, natural.height * 2);
  label->sizeToFit();
  EXPECT_DOUBLE_EQ(label->frame().origin.x, 0);
}

TEST(ImageView, ContentModesPlaceTheImage) {
  CGRect b = CGRectMake(0, 0, 100, 50);
  CGSize s{20, 20};
  struct Case {
    UIViewContentMode mode;
    CGRect expected;
  } cases[] = {
      {UIViewContentModeScaleToFill, CGRectMake(0, 0, 100, 50)},
      {UIViewContentModeScaleAspectFit, CGRectMake(25, 0, 50, 50)},
      {UIViewContentModeScaleAspectFill, CGRectMake(0, -25, 100, 100)},
      {UIViewContentModeCenter, CGRectMake(40, 15, 20, 20)},
      {UIViewContentModeTopRight, CGRectMake(80, 0, 20, 20)},
      {UIViewContentModeBottom, CGRectMake(40, 30, 20, 20)},
  };
  for (auto& c : cases) {
    EXPECT_TRUE(CGRectEqualToRect(UIViewContentModeRect(c.mode, s, b), c.expected)) << c.mode;
  }
}
}  // namespace
