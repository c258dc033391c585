// The connecting sheet: its box arithmetic on a phone and a pad profile,
// a new text re-centring it, Cancel with and without a callback, and a
// picture of it over the screen.
#include <gtest/gtest.h>

#include "live/SkNetModalViewController.h"
#include <algorithm>
#include <string>

#include "platform/uikit/UIViewRenderer.h"
#include "tests/live/live_screen_fixture.h"

namespace {

class NetModalTest : public LiveScreenTest {};

// Lays the sheet out in a view of `size` and checks the box against its
// contents: width max(button + 30, label, spinner) + 60, height label + 60
// + 20 + spinner + 40 + button, square when narrower and fitting across.
CGRect layoutIn(SkNetModalViewController& sheet, CGSize size) {
  sheet.view()->setFrame(CGRectMake(0, 0, size.width, size.height));
  sheet.view()->setNeedsLayout();
  sheet.view()->layoutIfNeeded();
  const CGSize l = sheet.label()->frame().size, i = sheet.indicator()->sizeThatFits(CGSizeZero),
               b = sheet.button()->frame().size;
  CGFloat a = std::max(b.width + 30, std::max(l.width, i.width)) + 60;
  const CGFloat h = l.height + 60 + 20 + i.height + 40 + b.height;
  if (a < h && h < size.width) a = h;
  const CGRect box = sheet.background()->frame();
  EXPECT_DOUBLE_EQ(box.size.width, a);
  EXPECT_DOUBLE_EQ(box.size.height, h);
  EXPECT_DOUBLE_EQ(box.origin.x, (size.width - a) / 2);
  EXPECT_DOUBLE_EQ(box.origin.y, (size.height - h) / 2);
  EXPECT_DOUBLE_EQ(sheet.label()->frame().origin.y, 30);
  EXPECT_DOUBLE_EQ(sheet.button()->frame().origin.y, h - 30 - b.height);
  EXPECT_DOUBLE_EQ(sheet.indicator()->frame().size.width, a);
  return box;
}

TEST_F(NetModalTest, BoxArithmeticOnPhoneAndPad) {
  struct Case {
    const char* text;
    CGSize view;
    bool square;
  };
  const Case cases[] = {
      {"Syncing...", {375, 667}, true},
      {"Syncing...", {1024, 768}, true},
      {"Connecting to a session with a long name...", {375, 667}, false},
      {"Connecting to a session with a long name...", {1024, 768}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.view.width));
    auto sheet = std::make_shared<SkNetModalViewController>(c.text);
    const CGRect box = layoutIn(*sheet, c.view);
    EXPECT_EQ(box.size.width == box.size.height, c.square);
  }
}

TEST_F(NetModalTest, NewTextRecentresAtTheNextLayoutPass) {
  auto sheet = std::make_shared<SkNetModalViewController>("Connecting...");
  const CGRect before = layoutIn(*sheet, {1024, 768});
  sheet->setText("Syncing the whole history of this drawing...");
  const CGRect after = layoutIn(*sheet, {1024, 768});
  EXPECT_GT(after.size.width, before.size.width);
  EXPECT_DOUBLE_EQ(after.origin.x + after.size.width / 2, 512);
}

TEST_F(NetModalTest, CancelRunsTheCallbackAndNeverDismissesItself) {
  auto sheet = std::make_shared<SkNetModalViewController>("Connecting...");
  root_->presentViewController(sheet, false, nullptr);
  settle();
  sheet->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  settle();
  EXPECT_EQ(root_->presentedViewController(), sheet);
  int runs = 0;
  sheet->setCancelCallback([&] { ++runs; });
  sheet->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  settle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(root_->presentedViewController(), sheet);
}

// How the sheet looks over a screen (tests-output/connecting-sheet.png).
TEST_F(NetModalTest, PictureOverTheScreen) {
  auto screen = UILabel::make(CGRectMake(20, 20, 440, 320));
  screen->setText("The drawing screen below the sheet");
  screen->setBackgroundColor(UIColor::colorWithRed(0.9, 0.85, 0.6, 1));
  root_->view()->addSubview(screen);
  auto sheet = std::make_shared<SkNetModalViewController>("Connecting...");
  sheet->setModalPresentationStyle(UIModalPresentationOverFullScreen);
  root_->presentViewController(sheet, false, nullptr);
  settle();
  window_->layoutIfNeeded();
  EXPECT_TRUE(UIViewWritePNG(window_, inkmoor_test::outputPath("connecting-sheet.png"), 2));
}

}  // namespace
