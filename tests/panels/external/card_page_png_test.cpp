// A card page as a person sees it, on a phone and on a pad: badges,
// gradients, borders and a grid, then the popup a scripted tap opened over
// its card. PIL reads every PNG back and samples the pixels that matter
// (the badge pill, the gradient's ends, a grid cell); the files stay in
// tests-output/ for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "panels/IMDeck.h"
#include "panels/IMPanelHost.h"
#include "panels/IMPopoverController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/panels/external/page_picture.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"
#include "util/json_file.h"

namespace {

using namespace inkmoor_test;

void cardTheme() {
  page_picture::setStyleColor(0xc30c2b, {kIMStyleAccent});
  page_picture::setStyleColor(0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg, "$badge-border"});
  page_picture::setStyleColor(0x3a3a3a, {kIMStyleBtnDefaultBg});
  page_picture::setStyleColor(0xffffff, {kIMStyleBtnAccentColor, kIMStyleTextColor});
  IMStyle::applyGlobalAppearances();
}

struct Shot {
  std::string page, popup;
  CGPoint badge, gradientTop, gradientBottom, cell;
};

// The panel on the current profile, before and after the popup opened.
Shot render(const std::string& name) {
  page_picture::PageWindow page;
  auto window = page.window;
  auto host = page.host;
  IMPanelHost::popoverParentView() = [window] { return window->subviews().front(); };
  NSAny scope = NSAny::dictionary({{"count", 12}, {"zero", 0}, {"big", "128"}, {"tint", "$accent"}, {"dim", 1},
                                   {"footTint", "#101218"}});
  auto deck = IMDeck::initWithLayout("PanelFixture.json", scope, host);
  window->layoutIfNeeded();
  auto root = deck->rootView();
  auto row = root->subviews()[0];
  auto opener = std::static_pointer_cast<IMCard>(row->subviews()[0]);
  auto bar = root->subviews()[1];
  auto gridCell = root->subviews()[2]->subviews()[0];
  Shot shot;
  shot.badge = page_picture::centreInWindow(opener->badgeLabel());
  shot.badge.x -= opener->badgeLabel()->bounds().size.width / 2 - 2;  // inside the pill, left of the digits
  CGRect b = bar->convertRectToView(bar->bounds(), nullptr);
  shot.gradientTop = {CGRectGetMidX(b), b.origin.y + 5};
  shot.gradientBottom = {CGRectGetMidX(b), CGRectGetMaxY(b) - 5};
  shot.cell = page_picture::centreInWindow(gridCell);
  shot.page = outputPath("card-page-" + name + ".png");
  EXPECT_TRUE(UIViewWritePNG(window, shot.page, 1));

  UITouchInjector in(window);
  CGPoint p = page_picture::centreInWindow(opener);
  in.down(1, p, im_clock_now());
  in.up(1, p, im_clock_now() + 0.05);
  im_run_loop_drain();
  EXPECT_TRUE(deck->popover() && deck->popover()->isPopoverVisible());
  shot.popup = outputPath("card-page-" + name + "-popup.png");
  EXPECT_TRUE(UIViewWritePNG(window, shot.popup, 1));
  deck->popover()->dismissPopoverAnimated(false);
  return shot;
}

TEST(CardPagePng, PanelAndPopupOnPhoneAndPad) {
  im_set_main_thread();
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  UIView::setAnimationsCompleteImmediately(true);
  page_picture::useTestLayouts();
  std::string args;
  for (auto [name, profile] :
       {std::pair{"phone", im_device_phone()}, std::pair{"pad", im_device_pad_pro()}}) {
    im_device_set_profile(profile);
    cardTheme();
    Shot s = render(name);
    for (CGPoint p : {s.badge, s.gradientTop, s.gradientBottom, s.cell}) {
      args += " " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    args = " " + s.page + " " + s.popup + args;
    std::string out;
    int rc = runPython(
        "import sys\n"
        "from PIL import Image\n"
        "page, popup = Image.open(sys.argv[1]).convert('RGB'), Image.open(sys.argv[2]).convert('RGB')\n"
        "pts = [tuple(int(v) for v in a.split(',')) for a in sys.argv[3:]]\n"
        "near = lambda p, c: max(abs(a - b) for a, b in zip(page.getpixel(p), c)) <= 24\n"
        "print(near(pts[0], (195, 12, 43)), near(pts[1], (255, 128, 0)), near(pts[2], (195, 12, 43)),\n"
        "      near(pts[3], (208, 64, 64)))\n"
        "diff = sum(1 for a, b in zip(page.getdata(), popup.getdata()) if a != b)\n"
        "print(diff > 10000)\n",
        args, &out);
    ASSERT_EQ(rc, 0) << out;
    // The accent pill, the gradient from orange to the accent, the grid's
    // red cell; the popup changed the picture.
    EXPECT_EQ(out, "True True True True\nTrue\n") << name;
    args.clear();
  }
  UIView::setAnimationsCompleteImmediately(false);
  im_run_loop_drain();
  IMPanelHost::popoverParentView() = nullptr;
  IMPanelHost::resourceJson() = nullptr;
  im_device_reset_profile();
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace
