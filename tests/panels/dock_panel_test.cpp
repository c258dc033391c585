// Dock panels dragged by one finger over a 768 × 1024 window whose desktop
// keeps (44, 0, 34, 0) clear: snapping and dock codes, staying docked when
// the window changes size, the keyboard, and the position kept by name.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "panels/IMDockPanel.h"
#include "panels/IMPanelHost.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"

namespace {

class DockPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    home_.emplace("INKMOOR_HOME", dir_.path().string());
    ns_container_set_path(dir_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    UIKeyboard::reset();
    clock_ = std::make_shared<ImVirtualClock>(10.0);
    im_clock_set(clock_);
    im_device_set_profile(im_device_pad_mini());
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 768, 1024));
    window_->makeKeyAndVisible();
    in_ = std::make_unique<UITouchInjector>(window_);
    IMPanelHost::desktopInsets() = [] { return UIEdgeInsets{44, 0, 34, 0}; };
  }
  void TearDown() override {
    panel_.reset();
    IMPanelHost::desktopInsets() = nullptr;
    im_run_loop_drain();
    in_.reset();
    window_.reset();
    UIApplication::setSharedApplication(nullptr);
    UIKeyboard::reset();
    im_device_reset_profile();
    im_clock_set(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    home_.reset();
    ns_container_set_path("");
  }

  void makePanel(CGRect frame, const std::string& name = "") {
    if (panel_) panel_->removeFromSuperview();
    panel_ = IMDockPanel::make(frame);
    window_->addSubview(panel_);
    if (!name.empty()) panel_->setName(name);
  }
  // One finger from the panel's centre by (dx, dy), in four steps.
  void drag(CGFloat dx, CGFloat dy) {
    const CGPoint from = CGPointMake(CGRectGetMidX(panel_->frame()), CGRectGetMidY(panel_->frame()));
    double t = clock_->now();
    in_->down(1, from, t += 0.01);
    for (int i = 1; i <= 4; ++i) in_->move(1, CGPointMake(from.x + dx * i / 4, from.y + dy * i / 4), t += 0.01);
    in_->up(1, CGPointMake(from.x + dx, from.y + dy), t += 0.01);
    im_run_loop_drain();
  }
  void resizeWindow(CGFloat w, CGFloat h) {
    window_->setFrame(CGRectMake(0, 0, w, h));
    panel_->updateForWindowSizeChanged();
  }
  void keyboard(const char* name, CGRect end) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, NSAny(), NSAny::dictionary({{UIKeyboardFrameEndUserInfoKey, NSValue::valueWithCGRect(end)}}));
  }
  CGRect frame() const { return panel_->frame(); }

  inkmoor_test::TempDir dir_;
  std::optional<inkmoor_test::ScopedEnv> home_;
  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::unique_ptr<UITouchInjector> in_;
  std::shared_ptr<IMDockPanel> panel_;
};

TEST_F(DockPanelTest, DropsSnapToTheEdgesAndStayThereWhenTheWindowChanges) {
  const struct {
    const char* name;
    CGRect start;
    CGPoint by;
    CGRect dropped;  // in 768 × 1024
    int code;
    CGRect resized;  // in 600 × 800
  } cases[] = {
      // 20 from the right edge: snapped to it (code 6), y kept.
      {"right", CGRectMake(300, 400, 100, 60), CGPointMake(348, 0), CGRectMake(668, 400, 100, 60), 6, CGRectMake(500, 400, 100, 60)},
      // 40 from the right: free, kept 40 from the right.
      {"near right", CGRectMake(300, 400, 100, 60), CGPointMake(328, 0), CGRectMake(628, 400, 100, 60), 0, CGRectMake(460, 400, 100, 60)},
      // 15 from the top inset: snapped to it; 30 from the left kept.
      {"top", CGRectMake(30, 300, 100, 60), CGPointMake(0, -241), CGRectMake(30, 44, 100, 60), 0, CGRectMake(30, 44, 100, 60)},
      // Near the bottom inset: code 2, x kept.
      {"bottom", CGRectMake(200, 600, 100, 60), CGPointMake(0, 320), CGRectMake(200, 930, 100, 60), 2, CGRectMake(200, 706, 100, 60)},
      // The bottom right corner: code 3.
      {"corner", CGRectMake(300, 600, 100, 60), CGPointMake(360, 320), CGRectMake(668, 930, 100, 60), 3, CGRectMake(500, 706, 100, 60)},
      // As wide as the window at the bottom: code 1, full width after.
      {"full width", CGRectMake(0, 600, 768, 50), CGPointMake(0, 330), CGRectMake(0, 940, 768, 50), 1, CGRectMake(0, 716, 600, 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window_->setFrame(CGRectMake(0, 0, 768, 1024));
    makePanel(c.start);
    drag(c.by.x, c.by.y);
    EXPECT_TRUE(CGRectEqualToRect(frame(), c.dropped)) << frame().origin.x << " " << frame().origin.y;
    EXPECT_EQ(panel_->dockPosition(), c.code);
    // Kept from the nearer edge: a panel nearer the right one has a
    // negative relX (minus its distance from that edge).
    const bool fromRight = !(c.dropped.origin.x < 768 - CGRectGetMaxX(c.dropped));
    EXPECT_EQ(std::signbit(panel_->relX()), fromRight);
    if (fromRight) {
      EXPECT_EQ(panel_->relX(), -(768 - CGRectGetMaxX(c.dropped)));
    }
    resizeWindow(600, 800);
    EXPECT_TRUE(CGRectEqualToRect(frame(), c.resized)) << frame().origin.x << " " << frame().origin.y << " "
                                                       << frame().size.width;
  }
}

TEST_F(DockPanelTest, DockedPanelsRiseWithTheKeyboardUnlessTheyIgnoreIt) {
  const CGRect up = CGRectMake(0, 1024 - 313, 768, 313);
  // Code 2 at the bottom, code 5 at the right, centred low enough to meet it.
  makePanel(CGRectMake(200, 600, 100, 60));
  drag(0, 320);
  ASSERT_EQ(panel_->dockPosition(), 2);
  keyboard(UIKeyboardWillChangeFrameNotification, up);
  EXPECT_EQ(frame().origin.y, 1024 - 313 - 60);
  keyboard(UIKeyboardWillHideNotification, CGRectMake(0, 1024, 768, 313));  // nothing yet
  EXPECT_EQ(frame().origin.y, 1024 - 313 - 60);
  keyboard(UIKeyboardDidHideNotification, CGRectZero);
  EXPECT_EQ(frame().origin.y, 1024 - 34 - 60);
  // The same with the keyboard a text field raises when it takes focus.
  auto field = UITextField::make(CGRectMake(10, 100, 200, 30));
  window_->addSubview(field);
  field->becomeFirstResponder();
  im_run_loop_run_for(0.5);
  EXPECT_EQ(frame().origin.y, 1024 - 313 - 60);
  field->resignFirstResponder();
  im_run_loop_run_for(0.5);
  EXPECT_EQ(frame().origin.y, 1024 - 34 - 60);
  field->removeFromSuperview();
  // A tall panel at code 5 is moved up so that its bottom meets the keyboard.
  makePanel(CGRectMake(0, 0, 48, 700));
  panel_->dock(5, false);
  EXPECT_TRUE(CGRectEqualToRect(frame(), CGRectMake(720, 167, 48, 700)));
  keyboard(UIKeyboardWillChangeFrameNotification, up);
  EXPECT_EQ(CGRectGetMaxY(frame()), 1024 - 313);
  // One that ignores the keyboard stays.
  makePanel(CGRectMake(200, 600, 100, 60));
  panel_->setAdjustsPositionForKeyboard(false);
  drag(0, 320);
  keyboard(UIKeyboardWillChangeFrameNotification, up);
  EXPECT_EQ(frame().origin.y, 1024 - 34 - 60);
}

TEST_F(DockPanelTest, ANamedPanelKeepsItsPlaceAndAnUnnamedOneForgets) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  makePanel(CGRectMake(300, 400, 100, 60), "tools");
  drag(328, 0);  // 40 from the right, free
  panel_->removeFromSuperview();
  panel_.reset();  // stored as it goes
  NSUserDefaults::resetStandardUserDefaults();  // read back from the file, as at the next launch
  defaults = NSUserDefaults::standardUserDefaults();
  const NSAny pos = defaults->arrayForKey("dock-pos-tools");
  ASSERT_TRUE(pos.isArray());
  EXPECT_EQ(pos[0].doubleValue(), -40);
  EXPECT_EQ(pos[1].doubleValue(), 400);
  EXPECT_EQ(defaults->integerForKey("dock-at-tools"), 0);
  makePanel(CGRectMake(0, 0, 100, 60), "tools");
  EXPECT_TRUE(CGRectEqualToRect(frame(), CGRectMake(628, 400, 100, 60)));
  // A saved position whose centre is off the screen is ignored; its code is not.
  defaults->setObject(NSAny::array({NSAny(5000.0), NSAny(100.0)}), "dock-pos-far");
  defaults->setInteger(4, "dock-at-far");
  makePanel(CGRectMake(0, 0, 100, 60), "far");
  EXPECT_TRUE(CGRectEqualToRect(frame(), CGRectMake(0, 44 + (1024 - 44 - 34 - 60) / 2, 100, 60)));
  // Without a name nothing is kept.
  makePanel(CGRectMake(300, 400, 100, 60));
  drag(100, 100);
  panel_->removeFromSuperview();
  panel_.reset();
  const NSAny all = defaults->dictionaryRepresentation();
  size_t docked = 0;
  for (const auto& key : all.allKeys())
    if (key.rfind("dock-", 0) == 0) ++docked;
  EXPECT_EQ(docked, 4u);  // tools and far, two keys each
}

}  // namespace
