// The floating buttons of the working area: where they sit on a tablet and
// a phone, how they follow full-screen mode, the slop of the passive icons,
// the icons under the canvas, the tint and the chat button's setting.
#include <algorithm>

#include "desktop/IMButtonFloater.h"
#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopView.h"
#include "platform/uikit/UIColor.h"
#include "tests/desktop/desktop_touch_fixture.h"
#include "util/UIColorAdditions.h"

namespace {

class DesktopFloatersTest : public DesktopTouchTest {
 protected:
  // The window and desktop view again, for a 400 x 300 screen whose safe
  // area is (44, 0, 34, 0).
  void remake(bool pad) {
    ImDeviceProfile profile = pad ? im_device_pad_mini() : im_device_phone();
    profile.screenWidth = 400;
    profile.screenHeight = 300;
    profile.safeArea = {44, 0, 34, 0};
    im_device_set_profile(profile);
    IMDesktop::resetSharedDesktop();
    remakeWindow(400, 300);
    desktop_->setSketchView(canvas_);
    canvas_->setTransform(CGAffineTransformIdentity);
  }
  void count(const char* name) {
    NSNotificationCenter::defaultCenter()->addObserver(observer_, name, NSAny(),
                                                       [this, name](const NSNotification&) { posted_.push_back(name); });
  }
  std::vector<std::string> posted_;
};

TEST_F(DesktopFloatersTest, ButtonsSitAtTheirSpotsAndFollowFullScreen) {
  // 400 x 300 window. Tablet insets (44, 0, 34, 0): rows at y 69 and 236;
  // phone insets (44, 0, 34 + 44, 0): rows at 69 and 192.
  const struct {
    bool pad;
    std::vector<std::pair<std::string, CGPoint>> centres;
    CGFloat fullScreenShift;  // of the rows whose inset the toolbar held
  } cases[] = {
      {true,
       {{"icon_flipx", {200, 69}},
        {"icon_fullscreen", {375, 69}},
        {"icon_picture", {25, 69}},
        {"icon_chat", {25, 236}},
        {"icon_swatch", {375, 236}},
        {"icon_tools", {375, 176}}},
       -44},
      {false,
       {{"icon_flipx", {200, 69}},
        {"icon_fullscreen", {375, 69}},
        {"icon_picture", {25, 69}},
        {"icon_chat", {200, 192}},
        {"icons_menu_undo.png", {25, 192}},
        {"icons_menu_redo.png", {375, 192}}},
       44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pad ? "tablet" : "phone");
    remake(c.pad);
    std::vector<std::pair<std::string, CGPoint>> centres;
    for (const auto& b : desktop_->floaterButtons()) centres.emplace_back(b->iconFile(), b->center());
    ASSERT_EQ(centres.size(), c.centres.size());
    for (size_t i = 0; i < centres.size(); i++) {
      EXPECT_EQ(centres[i].first, c.centres[i].first);
      EXPECT_TRUE(CGPointEqualToPoint(centres[i].second, c.centres[i].second)) << centres[i].first;
    }
    // The full-screen button (outside the canvas: x > 320) toggles it.
    script("d1 375 69; u1 375 69");
    EXPECT_TRUE(IMDesktop::sharedDesktop()->fullscreen());
    for (const auto& b : desktop_->floaterButtons()) {
      const bool top = b->center().y < 150;
      const auto& before = std::find_if(c.centres.begin(), c.centres.end(),
                                        [&](const auto& e) { return e.first == b->iconFile(); })->second;
      const CGFloat shift = (top == c.pad) ? c.fullScreenShift : 0;
      EXPECT_EQ(b->center().y, before.y + shift) << b->iconFile();
    }
    IMDesktop::sharedDesktop()->setFullscreen(false);
  }
}

TEST_F(DesktopFloatersTest, PassiveIconsTakeTouchesNearThemButNotOverTheCanvas) {
  remake(true);
  count(IMDesktopFullscreenChangeNotification);
  count(IMAppFlipCanvasNotification);
  const struct {
    const char* touch;
    const char* runs;  // the notification posted, or none
  } cases[] = {
      {"d1 375 100; u1 375 100", nullptr},                              // 31 points below the centre
      {"d1 375 98; u1 375 98", IMDesktopFullscreenChangeNotification},  // 29: inside the 18-point slop
      {"d1 200 69; u1 200 69", nullptr},                                // the flip icon, over the canvas
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.touch);
    posted_.clear();
    script(c.touch);
    EXPECT_EQ(posted_, c.runs ? std::vector<std::string>{c.runs} : std::vector<std::string>{});
    IMDesktop::sharedDesktop()->setFullscreen(false);
  }
  // With the canvas shrunk away from it, the flip icon answers.
  canvas_->setTransform(CGAffineTransformMakeScale(0.1, 0.1));
  posted_.clear();
  script("d1 200 69; u1 200 69");
  EXPECT_EQ(posted_, std::vector<std::string>{IMAppFlipCanvasNotification});
}

TEST_F(DesktopFloatersTest, TheThemeTintsTheIconsAndTheCommunitySettingDropsChat) {
  const struct {
    const char* theme;
    uint32_t tint;
  } cases[] = {{"circles.png", 0x202020}, {"fancy_deboss.png", 0x202020}, {"linen.png", 0xB8B8B8},
               {"no_such_image.png", 0xB8B8B8}, {"#000000", 0xB8B8B8}};
  for (const auto& c : cases) {
    NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(c.theme), "theme-desktop");
    EXPECT_EQ(argbHex(*IMDesktop::sharedDesktop()->widgetColor()) & 0xFFFFFF, c.tint) << c.theme;
  }
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("disabled"), "community_access");
  remake(true);
  EXPECT_FALSE(desktop_->chatButton());
  EXPECT_EQ(desktop_->floaterButtons().size(), 5u);
}

}  // namespace
