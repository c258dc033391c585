// The size and opacity bar of the tablet desktop: its first start open and
// its remembered state, the desktop insets and floating buttons that follow
// it, touches through the closed strip, the sliders' two-way link with the
// brush settings (without echoes) and the icons' steps.
#include <cmath>

#include "brushes/settings/BrushSettingsBase.h"
#include "desktop/IMButtonFloater.h"
#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopView.h"
#include "panels/IMSuperSlider.h"
#include "panels/SizeFloater.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIToolbar.h"
#include "tests/desktop/tablet_desktop_fixture.h"

namespace {

class SizeFloaterTest : public TabletDesktopTest {
 protected:
  void SetUp() override {
    TabletDesktopTest::SetUp();
    brush_ = recordStrokes(true);  // no settings of its own: the newest made are current
    settings_ = BrushSettingsBase::make<BrushSettingsBase>();
    settings_->setSizeMin(1);
    settings_->setSizeMax(256);
    settings_->setSize(100);
    settings_->setOpacity(0.5);
  }
  std::shared_ptr<SizeFloater> floater() const { return desktop_->sizeFloater(); }
  CGFloat top() const { return kH - kSafeBottom - SizeFloater::kRowHeight; }
  std::string tap(CGPoint p) const {
    const std::string at = std::to_string(p.x) + " " + std::to_string(p.y);
    return "d1 " + at + "; u1 " + at;
  }

  std::shared_ptr<RecordingBrush> brush_;
  std::shared_ptr<BrushSettingsBase> settings_;
};

TEST_F(SizeFloaterTest, OpenOnFirstStartClosedOnceTheUserClosedIt) {
  remake(false);
  EXPECT_FALSE(desktop_->sizeFloater());  // phones have none
  remake(true);
  ASSERT_TRUE(floater());
  const auto chat = desktop_->chatButton();
  ASSERT_TRUE(chat);
  struct State {
    bool expanded;
    CGFloat inset;   // the desktop's bottom inset
    CGFloat chatY;   // the bottom row of buttons: H − inset − 30
  };
  const State open{true, kSafeBottom + 44, kH - (kSafeBottom + 44) - 30};
  const State closed{false, kSafeBottom, kH - kSafeBottom - 30};
  const auto expect = [&](const State& s) {
    EXPECT_EQ(floater()->isExpanded(), s.expanded);
    EXPECT_EQ(IMDesktop::sharedDesktop()->insets().bottom, s.inset);
    EXPECT_EQ(chat->center().y, s.chatY);
    EXPECT_TRUE(CGRectEqualToRect(floater()->frame(), CGRectMake(0, top(), kW, kSafeBottom + 44)));
  };
  // No stored state: open, in front, the bar's parts shown in their row.
  expect(open);
  EXPECT_TRUE(desktop_->subviews().back() == floater());
  EXPECT_FALSE(floater()->sizeSlider()->isHidden());
  EXPECT_TRUE(CGRectEqualToRect(floater()->sizeSlider()->frame(), CGRectMake(44, 0, kW / 2 - 66, 44)));
  EXPECT_TRUE(CGRectEqualToRect(floater()->opacitySlider()->frame(), CGRectMake(kW / 2 + 22, 0, kW / 2 - 66, 44)));
  EXPECT_TRUE(CGPointEqualToPoint(floater()->imageOpacity()->center(), CGPointMake(kW - 22, 22)));
  // A tap on the handle closes it: stored, insets and buttons follow at once
  // (inside a quarter-second animation), the parts hide when it ends.
  script(tap(CGPointMake(kW / 2, top() + 22)));
  expect(closed);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey(kSizeFloaterExpandedKey));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kSizeFloaterExpandedKey).isNil());
  script("w0.3");
  EXPECT_TRUE(floater()->sizeSlider()->isHidden());
  EXPECT_TRUE(floater()->backgroundView()->isHidden());
  EXPECT_TRUE(CGRectEqualToRect(floater()->backgroundView()->frame(), CGRectMake(0, 44, kW, kSafeBottom + 44)));
  EXPECT_TRUE(CGPointEqualToPoint(floater()->imageSize()->center(), CGPointMake(22, 66)));
  EXPECT_EQ(desktop_->subviews().front(), floater());
  // A new desktop starts closed; the handle outside the canvas opens it.
  remake(true);
  expect(closed);
  script(tap(CGPointMake(kW / 2, top() + 22)));
  expect(open);
  EXPECT_TRUE(desktop_->subviews().back() == floater());
}

// With the canvas over the bottom strip: closed, a stroke there draws and
// the handle does not open; open, the bar takes the touches.
TEST_F(SizeFloaterTest, TheClosedStripLetsTouchesThroughToTheCanvas) {
  NSUserDefaults::standardUserDefaults()->setBool(false, kSizeFloaterExpandedKey);
  remake(true);
  canvas_->setCenter(CGPointMake(160, kH - 120));  // the canvas covers x 0–320 down to the bottom
  const size_t strokesBefore = brush_->calls.size();
  stroke(CGPointMake(100, kH - 10), CGPointMake(140, kH - 10));
  EXPECT_GT(brush_->calls.size(), strokesBefore);
  script(tap(CGPointMake(kW / 2, top() + 22)));  // the handle, over the canvas
  EXPECT_FALSE(floater()->isExpanded());
  canvas_->setCenter(CGPointMake(160, 120));  // off the strip's handle again
  script(tap(CGPointMake(kW / 2, top() + 22)));
  ASSERT_TRUE(floater()->isExpanded());
  brush_->calls.clear();
  stroke(CGPointMake(100, kH - 10), CGPointMake(140, kH - 10));
  EXPECT_TRUE(brush_->calls.empty());
}

TEST_F(SizeFloaterTest, SlidersFollowOtherChangesButNotTheirOwn) {
  remake(true);
  auto& size = *floater()->sizeSlider();
  auto& opacity = *floater()->opacitySlider();
  EXPECT_FLOAT_EQ(size.exponent(), 2.05);
  EXPECT_NEAR(size.expValue(), 100, 1e-3);
  EXPECT_FLOAT_EQ(opacity.value(), 0.5f);
  // Dragging: the settings take the shown value; the slider keeps exactly
  // the position the finger gave it, whatever the round trip through the
  // exponent would make of it.
  for (const float position : {1.01275f, 1.0255f, 101.7f, 255.1f}) {  // the first two do not survive the trip
    SCOPED_TRACE(position);
    size.setValue(position);
    size.sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(size.value(), position);
    EXPECT_FLOAT_EQ(settings_->size(), size.expValue());
  }
  opacity.setValue(0.37f);
  opacity.sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_FLOAT_EQ(settings_->opacity(), 0.37f);
  // A key command or the tool panel changes the settings: the sliders move.
  settings_->setSize(42);
  EXPECT_NEAR(size.expValue(), 42, 1e-3);
  settings_->setOpacity(0.8f);
  EXPECT_FLOAT_EQ(opacity.value(), 0.8f);
  // An announcement from the bar itself is not taken back.
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMBrushSizeChangedNotification, NSAny(7.0f), NSAny::dictionary({{"from", NSAny::object(floater()->sharedView())}}));
  EXPECT_NEAR(size.expValue(), 42, 1e-3);
  // A new brush with its own range.
  settings_->setSizeMax(64);
  settings_->setSizeMin(2);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushChangedNotification);
  EXPECT_EQ(size.minimumValue(), 2);
  EXPECT_EQ(size.maximumValue(), 64);
  EXPECT_NEAR(size.expValue(), 42, 1e-3);
}

TEST_F(SizeFloaterTest, IconsStepSizeDownAndOpacityUpAtOnce) {
  remake(true);
  script(tap(CGPointMake(22, top() + 22)));
  EXPECT_FLOAT_EQ(settings_->size(), 99);
  EXPECT_NEAR(floater()->sizeSlider()->expValue(), 99, 1e-3);
  script(tap(CGPointMake(kW - 22, top() + 22)));
  EXPECT_FLOAT_EQ(settings_->opacity(), 0.51f);
  // A range of at most 4 steps by hundredths.
  settings_->setSizeMin(1);
  settings_->setSizeMax(5);
  settings_->setSize(3);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushChangedNotification);
  script(tap(CGPointMake(22, top() + 22)));
  EXPECT_NEAR(settings_->size(), 2.99, 1e-4);
  // Closed, the icons do nothing.
  script(tap(CGPointMake(kW / 2, top() + 22)) + "; w0.3");
  script(tap(CGPointMake(kW - 22, top() + 22)));
  EXPECT_FLOAT_EQ(settings_->opacity(), 0.51f);
}

}  // namespace
