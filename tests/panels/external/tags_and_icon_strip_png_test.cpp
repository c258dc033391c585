// The tags view and the icon strip as a person sees them on a phone: tags
// typed and tapped through the window (several tags, one long enough to
// scroll the row, the delete button shown, a tag half typed) under a
// four-tab strip whose third tab was pressed. PIL opens the PNG; the file
// stays in tests-output/ for a person to look at.
#include <gtest/gtest.h>

#include "panels/IMIconStrip.h"
#include "panels/IMStyle.h"
#include "panels/IMTagsView.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/panels/external/page_picture.h"
#include "tests/panels/icon_bundle_fixture.h"
#include "util/UIColorAdditions.h"

namespace {

using namespace inkmoor_test;

void useTagsTheme() {
  page_picture::setStyleColor(0xc30c2b, {kIMStyleAccent});
  page_picture::setStyleColor(0x161616, {kIMStyleBodyBg});
  page_picture::setStyleColor(0xb8b8b8, {kIMStyleTextColor, kIMStyleBtnDefaultColor});
  page_picture::setStyleColor(0x333333, {kIMStyleBtnDefaultBg});
  page_picture::setStyleColor(0xffffff, {kIMStyleBtnAccentColor});
}

// A red disc with a white cross, the look a panel gives the delete button.
std::shared_ptr<UIImage> deleteImage() {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(17, 17), false, 0);
  CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, color_from_rgb_hex(0xe0453a)->CGColor());
  CGContextFillEllipseInRect(c, CGRectMake(0.5, 0.5, 16, 16));
  CGContextSetStrokeColorWithColor(c, UIColor::whiteColor()->CGColor());
  CGContextSetLineWidth(c, 2);
  CGContextMoveToPoint(c, 5.5, 5.5);
  CGContextAddLineToPoint(c, 11.5, 11.5);
  CGContextMoveToPoint(c, 11.5, 5.5);
  CGContextAddLineToPoint(c, 5.5, 11.5);
  CGContextStrokePath(c);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

TEST(TagsAndIconStripPng, TypedTappedAndPressedOnAPhone) {
  im_set_main_thread();
  auto clock = std::make_shared<ImVirtualClock>(100.0);
  im_clock_set(clock);
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  im_device_set_profile(im_device_phone());
  IconBundle bundle;
  useTagsTheme();
  CGFloat width = UIScreen::mainScreen()->bounds().size.width;
  auto window = UIWindow::make(CGRectMake(0, 0, width, 200));
  window->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  window->makeKeyAndVisible();

  auto strip = IMIconStrip::init();
  strip->setFrame(CGRectMake(0, 20, width, 48));
  for (auto [file, label] : {std::pair{"stroke", "Stroke"}, {"shape", "Shape"}, {"texture", "Texture"},
                             {"dynamics", "Dynamics"}}) {
    strip->addIconWithFile(file, label);
  }
  std::string chosen;
  strip->setUpdateBlock([&](const std::string& name) { chosen = name; });
  window->addSubview(strip);

  auto title = UILabel::make(CGRectMake(16, 84, 200, 20));
  title->setText("Tags");
  IMStyle::styleLabel(*title, 15);
  window->addSubview(title);
  auto tags = IMTagsView::initWithFrame(CGRectMake(16, 110, width - 32, 34));
  tags->setFont(UIFont::fontWithName(IMStyle::defaultFontFace(), 15));
  tags->setTagBackgroundColor(IMStyle::color(kIMStyleAccent));
  tags->setInputTextColor(IMStyle::color(kIMStyleTextColor));
  tags->setInsetForTag(UIEdgeInsetsMake(3, 10, 3, 10));
  tags->setDeleteButtonBackgroundImage(deleteImage(), UIControlStateNormal);
  window->addSubview(tags);
  window->layoutIfNeeded();

  UITouchInjector in(window);
  double t = clock->now();
  auto tap = [&](CGPoint p) {
    in.down(1, p, t += 1);
    in.up(1, p, t += 0.05);
    clock->setNow(t);
    im_run_loop_run_for(0.3);
    window->layoutIfNeeded();
  };
  tap(page_picture::centreInWindow(tags->tagInputView()));
  ASSERT_TRUE(tags->tagInputView()->isFirstResponder());
  for (const char* word : {"pencil ", "ink ", "caf\u00e9 ", "watercolour ", "charcoal "}) {
    tags->tagInputView()->typeText(word);
  }
  tags->setAllowToUseSingleSpace(true);
  tags->tagInputView()->typeText("soft graphite study  ");
  tags->tagInputView()->typeText("gou");
  window->layoutIfNeeded();
  ASSERT_EQ(tags->tags(), (std::vector<std::string>{"pencil", "ink", "caf\u00e9", "watercolour", "charcoal",
                                                     "soft graphite study"}));
  EXPECT_GT(tags->scrollView()->contentOffset().x, 0);

  // The delete button on the long tag, which the row scrolled into view.
  tap(page_picture::centreInWindow(tags->tagViews()[5]));
  ASSERT_FALSE(tags->deleteButton()->isHidden());
  EXPECT_EQ(tags->deleteButton()->tag(), 5);
  tap(page_picture::centreInWindow(strip->boxes()[2]));
  EXPECT_EQ(chosen, "Texture");

  std::string png = outputPath("tags-and-icon-strip-phone.png");
  ASSERT_TRUE(UIViewWritePNG(window, png, 2));
  // Tapping the delete button through the window removes the long tag.
  tap(page_picture::centreInWindow(tags->deleteButton()));
  EXPECT_EQ(tags->tags().size(), 5u);

  std::string out;
  int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]); im.load()\n"
      "print(im.mode, im.size)\n",
      png, &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "RGBA (" + std::to_string(static_cast<int>(width * 2)) + ", 400)\n");
  window->setHidden(true);
  im_run_loop_drain();
  im_device_reset_profile();
  UIApplication::setSharedApplication(nullptr);
  im_clock_set(nullptr);
}

}  // namespace
