// Attributed text as the text tool edits it: kerning and line spacing
// change the layout and survive the archive; the text view types at its
// selection, deletes back, finds the insertion point nearest a point and
// fits its text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "platform/cg/cg_font.h"
#include "platform/cg/cg_text.h"
#include "platform/cg/ns_keyed_archive_text.h"
#include "platform/uikit/UITextView.h"

namespace {

NSStringAttributes sans(CGFloat size) { return {CTFontCreateWithName("DejaVu Sans", size), nullptr, {}}; }

TEST(TextRuns, KerningAndLineSpacingChangeTheLayoutAndSurviveTheArchive) {
  NSMutableAttributedString text("Hello\nworld", sans(20));
  const CGSize plain = text.size();
  text.addKern(4, NSMakeRange(0, 5));
  NSParagraphStyle spaced;
  spaced.lineSpacing = 10;
  text.addParagraphStyle(spaced, NSMakeRange(0, text.length()));
  const CGSize styled = text.size();
  // 4 between the letters of the kerned run (the layout trims the run's ends).
  EXPECT_GE(styled.width - plain.width, 12 - 0.5);
  EXPECT_LE(styled.width - plain.width, 20 + 0.5);
  EXPECT_NEAR(styled.height - plain.height, 10, 1);  // between the two lines
  const auto back = ns_keyed_unarchive_attributed_string(ns_keyed_archive_attributed_string(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->attributesAtIndex(2).kern, 4);
  EXPECT_EQ(back->attributesAtIndex(8).kern, 0);
  EXPECT_EQ(back->attributesAtIndex(8).paragraphStyle.lineSpacing, 10);
  EXPECT_EQ(back->runs().size(), text.runs().size());
}

TEST(TextRuns, TheTextViewEditsAtItsSelection) {
  UITextView view(CGRectMake(0, 0, 300, 100));
  view.setTextContainerInset(UIEdgeInsets{0, 0, 0, 0});
  NSMutableAttributedString text("Hello", sans(20));
  text.addFont(CTFontCreateWithName("DejaVu Serif", 20), NSMakeRange(0, 1));
  view.setAttributedText(text);
  view.setSelectedRange(NSMakeRange(5, 0));
  view.insertText(" you");
  EXPECT_EQ(view.text(), "Hello you");
  EXPECT_EQ(view.selectedRange().location, 9u);
  EXPECT_EQ(view.attributedText()->attributesAtIndex(7).font->familyName(), "DejaVu Sans");
  view.setSelectedRange(NSMakeRange(1, 4));
  view.insertText("i");
  EXPECT_EQ(view.text(), "Hi you");
  EXPECT_EQ(view.attributedText()->attributesAtIndex(0).font->familyName(), "DejaVu Serif");
  view.deleteBackward();
  EXPECT_EQ(view.text(), "H you");
  EXPECT_EQ(view.selectedRange().location, 1u);
  view.setSelectedRange(NSMakeRange(40, 3));  // clamped
  EXPECT_EQ(view.selectedRange().location, 5u);
  EXPECT_EQ(view.selectedRange().length, 0u);

  // The insertion point nearest a point: before the first letter, after the last.
  EXPECT_EQ(view.closestPositionToPoint(CGPointMake(1, 10)), 0u);
  EXPECT_EQ(view.closestPositionToPoint(CGPointMake(290, 10)), 5u);
  // Fitted without limits: the text's width and both paddings, one line high.
  const CGSize fit = view.sizeThatFits(CGSizeMake(FLT_MAX, FLT_MAX));
  EXPECT_NEAR(fit.width, std::ceil(view.attributedText()->size().width + 10), 1);
  EXPECT_NEAR(fit.height, std::ceil(view.attributedText()->size().height), 1);
}

}  // namespace
