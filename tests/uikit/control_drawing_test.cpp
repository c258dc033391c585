// What controls draw: the text field's insertion point while editing, and
// the dividers of a segmented control.
#include <set>

#include "platform/uikit/UIColor.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

// Holds for the colour the tests set as tint: full red at full alpha gives bytes 00 00 FF FF in B,
// G, R, A order, which a little-endian word reads as 0xFFFF0000.
constexpr uint32_t kRed = 0xFFFF0000u;  // native BGRA read as one word

// The tests index the result as y * width + x, so they rely on one pixel per point.
std::vector<uint32_t> pixels(const std::shared_ptr<UIView>& view) {
  return cg_image_native_pixels(UIViewRenderImage(view, 1, true));
}

TEST_F(UIKitTest, EditingTextFieldDrawsACaretAfterItsText) {
  auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 200, 30));
  field->setTintColor(UIColor::colorWithRed(1, 0, 0, 1));
  field->setText("abc");
  window_->addSubview(field);
  // The idle picture is the baseline: whatever differs once the field is first responder was added
  // by editing.
  const std::vector<uint32_t> idle = pixels(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  const std::vector<uint32_t> editing = pixels(field);
  std::set<int> columns;
  int red = 0;
  for (size_t i = 0; i < idle.size(); ++i) {
    if (idle[i] == editing[i]) continue;
    columns.insert(int(i % 200));
    // A changed pixel of another shade still adds its column but not to the red count.
    red += editing[i] == kRed;
  }
  ASSERT_FALSE(columns.empty()) << "a caret is drawn while editing";
  EXPECT_LE(columns.size(), 2u) << "two points wide";
  EXPECT_GT(*columns.begin(), 5) << "after the text";
  EXPECT_LT(*columns.begin(), 60);
  EXPECT_GE(red, 20) << "one line high, in the tint colour";
  field->resignFirstResponder();
  EXPECT_EQ(pixels(field), idle);
}

TEST_F(UIKitTest, SegmentedControlDrawsDividersBetweenUnselectedSegments) {
  // Empty titles draw no glyphs that could cover the sampled pixels.
  auto seg = std::make_shared<UISegmentedControl>(std::vector<std::string>{"", "", ""});
  seg->setFrame(CGRectMake(0, 0, 90, 30));
  seg->setTintColor(UIColor::colorWithRed(1, 0, 0, 1));
  const std::vector<uint32_t> px = pixels(seg);
  for (int boundary : {30, 60}) {
    int red = 0;
    // Three segments share 90 points, 30 each, so the dividers fall on columns 29 and 59. Rows 2
    // to 27 make the expected 26 and keep clear of the control's top and bottom edges.
    for (int y = 2; y < 28; ++y) red += px[size_t(y * 90 + boundary - 1)] == kRed;
    EXPECT_EQ(red, 26) << "divider at " << boundary;
  }
  EXPECT_NE(px[size_t(15 * 90 + 15)], kRed) << "inside a segment";
}

}  // namespace
