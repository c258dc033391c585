// The shared view, responder and control helpers.
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "tests/uikit/uikit_fixture.h"
#include "util/control_helpers.h"
#include "util/view_helpers.h"

namespace {
class Editable : public UIView {
 public:
  using UIView::UIView;
  std::string className() const override { return "Editable"; }
  bool canBecomeFirstResponder() const override { return true; }
};

TEST_F(UIKitTest, ActiveResponderAndHuntedSubviewSearchDepthFirst) {
  auto outer = UIView::make(), inner = UIView::make();
  auto field = std::make_shared<Editable>();
  outer->addSubview(inner);
  inner->addSubview(field);
  window_->addSubview(outer);
  EXPECT_EQ(tr_activeResponder(window_), nullptr);
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(tr_activeResponder(window_), field);
  EXPECT_EQ(huntedSubviewWithClassName(window_, "Editable"), field);
  EXPECT_EQ(huntedSubviewWithClassName(window_, "UIWindow"), window_);
  EXPECT_EQ(huntedSubviewWithClassName(window_, "UISlider"), nullptr);
  field->removeFromSuperview();  // leaving the window gives up first responder
  EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(UIKitTest, DebugSubviewsPrintsTheTree) {
  auto outer = UIView::make();
  outer->addSubview(UILabel::make());
  testing::internal::CaptureStdout();
  debugSubviews(outer);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\n-- UIView\n---- UILabel\n\n\n\n");
}

TEST_F(UIKitTest, SnapshotUsesScaleTwoOnlyOnScaleTwoScreens) {
  auto v = UIView::make(CGRectMake(0, 0, 10, 10));
  v->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  auto image = snapshotImageWithClearedRect(v, CGRectMake(0, 0, 5, 10));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 2);  // the default profile's screen
  const uint8_t* row = image->CGImage()->row(0);
  EXPECT_EQ(row[3], 0);              // cleared half
  EXPECT_EQ(row[4 * 19 + 3], 255);   // drawn half
  auto profile = im_device_phone();
  profile.screenScale = 3;
  im_device_set_profile(profile);
  EXPECT_EQ(snapshotImage(v)->scale(), 1);
  im_device_reset_profile();
}

TEST_F(UIKitTest, ControlHelpers) {
  auto slider = UISlider::make(CGRectMake(0, 0, 100, 30));
  control_set_value(slider, 0.25f);
  EXPECT_FLOAT_EQ(control_get_value(slider), 0.25f);
  auto sw = UISwitch::make();
  control_set_on(sw, true);
  EXPECT_TRUE(control_is_on(sw));
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  control_set_title(button, "OK");
  EXPECT_EQ(button->titleForState(UIControlStateHighlighted), "OK");
  auto label = UILabel::make();
  control_set_text(label, "abc");
  EXPECT_EQ(control_get_text(label), "abc");
  auto field = UITextField::make();
  control_set_text(field, "typed");
  EXPECT_EQ(control_get_text(field), "typed");
  auto seg = std::make_shared<UISegmentedControl>(std::vector<std::string>{"a", "b"});
  control_set_selected_index(seg, 1);
  EXPECT_EQ(control_get_selected_index(seg), 1);
}
}  // namespace
