// A themed page as a person sees it, on a phone and on a pad: a plain and a
// tinted button, a text field, the HUD with progress and a toast; then a
// deck popover opened by a scripted tap and an alert answered by one. PIL
// opens every PNG; the files stay in tests-output/ for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "panels/ActivityView.h"
#include "panels/IMAlertController.h"
#include "panels/IMButton.h"
#include "panels/IMPanelHost.h"
#include "panels/IMPopoverController.h"
#include "panels/IMStyle.h"
#include "panels/IMTextField.h"
#include "panels/IMToast.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIAlertPanelView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/panels/external/page_picture.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"

namespace {

using namespace inkmoor_test;

// Fills in the colours that the page, button, navigation and popover code read, and only then
// applies the global appearances, so that the appearances are built from these values. The test
// calls it anew for each device profile, after the profile has been set.
void theme() {
  page_picture::setStyleColor(0xc30c2b, {kIMStyleAccent, kIMStyleSelection});
  page_picture::setStyleColor(0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg});
  page_picture::setStyleColor(0xe0e0e0, {kIMStyleTextColor, kIMStyleBtnDefaultColor, kIMStyleNavbarText, kIMStyleNavbarTint});
  page_picture::setStyleColor(0x3a3a3a, {kIMStyleBtnDefaultBg});
  page_picture::setStyleColor(0xffffff, {kIMStyleBtnAccentColor});
  IMStyle::applyGlobalAppearances();
}

// One finger, id 1, goes down and comes up at the same point. The up event is stamped 0.05 seconds
// ahead of the clock instead of waiting for it, so the tap needs no run loop.
void tap(UITouchInjector& in, CGPoint p) {
  in.down(1, p, im_clock_now());
  in.up(1, p, im_clock_now() + 0.05);
}

// Draws the page for the current profile; returns the three PNG paths.
std::vector<std::string> renderProfile(const std::string& name) {
  CGRect screen = UIScreen::mainScreen()->bounds();
  // Caps the window at 768 by 900 points: a screen 1024 wide gives a window 768 wide, while a
  // narrower screen keeps its own width. The controls below reach x = 320.
  CGRect frame = CGRectMake(0, 0, std::min<CGFloat>(screen.size.width, 768), std::min<CGFloat>(screen.size.height, 900));
  auto window = UIWindow::make(frame);
  window->makeKeyAndVisible();
  auto page = UIViewController::make();
  window->setRootViewController(page);
  // The lambda holds the window by shared pointer, so the window outlives this function until the
  // next profile replaces the hook or the test sets it to null. front() needs a subview, so the
  // hook may run only while the root controller's view is in the window.
  IMPanelHost::popoverParentView() = [window] { return window->subviews().front(); };
  auto v = page->view();
  v->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  auto title = UILabel::make(CGRectMake(20, 60, 300, 30));
  title->setText("Brush settings");
  IMStyle::styleLabel(*title, 20);
  v->addSubview(title);
  auto plain = IMButton::make(CGRectMake(20, 110, 140, 44));
  plain->setTitle("Cancel", UIControlStateNormal);
  v->addSubview(plain);
  auto tinted = IMButton::make(CGRectMake(180, 110, 140, 44));
  tinted->setTitle("Apply", UIControlStateNormal);
  tinted->setTinted(true);
  v->addSubview(tinted);
  auto field = IMTextField::make(CGRectMake(20, 170, 300, 36));
  field->setText("Soft round");
  v->addSubview(field);
  // Declared outside the handler, which fills it by reference: the popover must stay alive after
  // the handler returns, so that it can be pictured and dismissed.
  std::shared_ptr<IMPopoverController> popover;
  auto content = UIViewController::make();
  content->setPreferredContentSize({220, 120});
  auto opens = IMButton::make(CGRectMake(20, 230, 140, 44));
  opens->setTitle("Presets", UIControlStateNormal);
  // The handler captures locals by reference, so it may run only while this function does. This
  // also keeps the button from owning itself through its own action.
  opens->addTarget(nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) {
    popover = std::make_shared<IMPopoverController>(content);
    auto label = UILabel::make(CGRectMake(12, 12, 190, 30));
    label->setText("Pencil, Ink, Marker");
    IMStyle::styleLabel(*label);
    content->view()->setBackgroundColor(UIColor::clearColor());
    content->view()->addSubview(label);
    popover->presentPopoverFromRect(opens->bounds(), opens, 15, true);
  }, UIControlEventTouchUpInside);
  v->addSubview(opens);
  window->layoutIfNeeded();

  ActivityView::showActivityForView(v, "Saving...", true);
  ActivityView::setProgress(0.6f);
  IMToast::show("Saved to the gallery", v, 3, nullptr);
  std::string pagePng = outputPath(name + "-page.png");
  EXPECT_TRUE(UIViewWritePNG(window, pagePng, 1));
  // The activity view is taken down without animation before the popover picture; nothing here
  // removes the toast.
  ActivityView::removeViewAnimated(false);

  UITouchInjector in(window);
  tap(in, page_picture::centreInWindow(opens));
  // No run loop turns between the tap and this check, so the button's action and the presentation
  // must both have happened inside the up event.
  EXPECT_TRUE(popover && popover->isPopoverVisible());
  std::string popoverPng = outputPath(name + "-popover.png");
  EXPECT_TRUE(UIViewWritePNG(window, popoverPng, 1));
  popover->dismissPopoverAnimated(false);

  std::string chosen;
  // Each callback writes a different word into chosen, so the word tells which button was
  // answered.
  auto alert = IMAlertController::confirmChangesFrom(
      page, [&] { chosen = "save"; }, [&] { chosen = "discard"; }, [&] { chosen = "copy"; },
      [&] { chosen = "cancel"; });
  window->layoutIfNeeded();
  std::string alertPng = outputPath(name + "-alert.png");
  EXPECT_TRUE(UIViewWritePNG(window, alertPng, 1));
  // The index counts buttons in the panel's order, not in the order of the callbacks: copy is the
  // third callback passed but must be the second button.
  tap(in, page_picture::centreInWindow(alert->panelView()->buttons()[1]));
  EXPECT_EQ(chosen, "copy");
  // The window is still held by the parent hook at this point, so it is made to let go of the page
  // explicitly.
  window->setRootViewController(nullptr);
  return {pagePng, popoverPng, alertPng};
}

TEST(ThemedPagePng, PhoneAndPadPagesPopoversAndAlerts) {
  im_set_main_thread();
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  // Popover and alert reach their final state at once, which lets each PNG be written straight
  // after the call that shows them. The switch is global and is turned back at the end of the
  // test.
  UIView::setAnimationsCompleteImmediately(true);
  std::string paths;
  for (auto [name, profile] : {std::pair{"phone", im_device_phone()}, std::pair{"pad", im_device_pad_pro()}}) {
    // The profile comes first because the theme, the screen bounds and the popover's look are all
    // taken after it.
    im_device_set_profile(profile);
    theme();
    for (auto& p : renderProfile(name)) paths += p + " ";
  }
  std::string out;
  int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "    im = Image.open(p)\n"
      "    im.load()\n"
      "    print(im.mode, im.size[0] > 300)\n",
      paths, &out);
  ASSERT_EQ(rc, 0) << out;
  // Two profiles with three pictures each give six lines; True means the picture is wider than 300
  // pixels.
  EXPECT_EQ(out, std::string(6 * 0, ' ') + "RGBA True\nRGBA True\nRGBA True\nRGBA True\nRGBA True\nRGBA True\n");
  UIView::setAnimationsCompleteImmediately(false);
  // Work still queued from the pages runs while the application, the hook and the profile are in
  // place; they are cleared only afterwards.
  im_run_loop_drain();
  // Dropping the hook also releases the last window it captured.
  IMPanelHost::popoverParentView() = nullptr;
  im_device_reset_profile();
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace
