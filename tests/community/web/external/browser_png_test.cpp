// The community browser as a person sees it, rendered to PNG and read back
// with PIL: the bar with close, back, forward and burger, the shortcut row
// tinted with the theme, the page's title on the theme's background, and
// the burger card page open over it.
#include <gtest/gtest.h>

#include "panels/IMDeckController.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/community/web/web_fixture.h"

namespace inkmoor_test {
namespace {

class BrowserPng : public WebScreenTest {};

TEST_F(BrowserPng, TheBrowserWithItsShortcutRowAndBurgerMenu) {
  IMStyle::setColor(color_from_rgb_hex(0x2a2a2e), kIMStyleNavbarBg);
  IMStyle::setColor(color_from_rgb_hex(0x5ac8fa), kIMStyleNavbarTint);
  IMStyle::setColor(color_from_rgb_hex(0x3a3a3a), kIMStyleBtnDefaultBg);
  IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleBtnDefaultColor);
  IMStyle::setColor(color_from_rgb_hex(0xffffff), kIMStyleBtnAccentColor);
  IMStyle::applyGlobalAppearances();
  fake_.reply("/start", 200, "<html><head><title>Community home</title></head></html>", "text/html");
  auto browser = IMWebViewController::make();
  browser->setStartPage("/start");
  browser->setCloseBlock([] {});
  auto nav = UINavigationController::make(browser);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  root_->presentViewController(nav, false);
  browser->loadViewIfNeeded();
  answerScripts(*browser->webView(), {{"window.im_theme_get()", NSAny::string("#1e1e1e")}});
  ASSERT_TRUE(waitForPage(*browser->webView(), "/start"));
  NSUserDefaults::standardUserDefaults()->setInteger(5, "tip-close");
  im_run_loop_run_for(2);
  window_->layoutIfNeeded();
  const std::string plain = outputPath("community-browser.png");
  ASSERT_TRUE(UIViewWritePNG(window_, plain));

  browser->burgerTapped();
  im_run_loop_run_for(1);
  window_->layoutIfNeeded();
  const std::string menu = outputPath("community-browser-burger.png");
  ASSERT_TRUE(UIViewWritePNG(window_, menu));

  browser->burgerPage()->dismissWithCompletion(nullptr);
  im_run_loop_run_for(1);
  std::string out;
  EXPECT_EQ(runPython(R"(
import sys
from PIL import Image
plain = Image.open(sys.argv[1]).convert("RGB")
w, h = plain.size
# The page area shows the theme's body background.
assert plain.getpixel((40, h - 40)) == (0x1e, 0x1e, 0x1e), plain.getpixel((40, h - 40))
# The bar holds icons tinted with the navbar tint (bluish pixels near the top).
bar = plain.crop((0, 0, w, 80))
tinted = [p for p in bar.getdata() if p[2] > 180 and p[0] < 150]
assert len(tinted) > 200, len(tinted)
menu = Image.open(sys.argv[2]).convert("RGB")
assert list(menu.getdata()) != list(plain.getdata())
print("ok")
)",
                      plain + " " + menu, &out),
            0)
      << out;
}

}  // namespace
}  // namespace inkmoor_test
