// Presented controllers drawn to PNG: a navigation page with a popover
// opened by a scripted tap on its bar button, then an alert over it. PIL
// opens the files and finds the popover's white bubble, the dimmed page
// and the alert panel. The files stay in the build folder
// (tests-output/popover.png, tests-output/alert.png) for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewDump.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/support/test_support.h"

namespace {

using namespace inkmoor_test;

std::string outputPath(const std::string& name) {
  auto dir = std::filesystem::path(INKMOOR_BINARY_DIR) / "tests-output";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

TEST(PresentedPng, PopoverAndAlertAsAPersonSeesThem) {
  im_set_main_thread();
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  UIView::setAnimationsCompleteImmediately(true);
  auto window = UIWindow::make(CGRectMake(0, 0, 480, 360));
  window->makeKeyAndVisible();
  auto page = UIViewController::make();
  page->setTitle("Gallery");
  page->view()->setBackgroundColor(UIColor::colorWithRed(0.55, 0.75, 0.95, 1));
  auto nav = UINavigationController::make(page);
  std::shared_ptr<UIViewController> content;
  std::shared_ptr<UIBarButtonItem> brushes;
  brushes = UIBarButtonItem::itemWithTitle("Brushes", UIBarButtonItemStylePlain, [&](UIBarButtonItem&) {
    content = UIViewController::make();
    content->view()->setBackgroundColor(UIColor::whiteColor());
    auto label = UILabel::make(CGRectMake(16, 16, 200, 30));
    label->setText("Round brush");
    content->view()->addSubview(label);
    content->setModalPresentationStyle(UIModalPresentationPopover);
    content->setPreferredContentSize({240, 160});
    content->popoverPresentationController()->setBarButtonItem(brushes);
    page->presentViewController(content, true);
  });
  page->navigationItem().setRightBarButtonItem(brushes);
  window->setRootViewController(nav);
  window->layoutIfNeeded();
  auto button = brushes->view();
  ASSERT_TRUE(button);
  CGRect bf = button->convertRectToView(button->bounds(), nullptr);
  UITouchInjector in(window);
  in.down(1, {CGRectGetMidX(bf), CGRectGetMidY(bf)}, 1);
  in.up(1, {CGRectGetMidX(bf), CGRectGetMidY(bf)}, 1.05);
  ASSERT_TRUE(content);
  window->layoutIfNeeded();
  CGRect popover = content->view()->frame();
  std::string popoverPng = outputPath("popover.png");
  ASSERT_TRUE(UIViewWritePNG(window, popoverPng, 1));

  auto alert = UIAlertController::alertControllerWithTitle("Unsaved changes", "Save the drawing before closing?",
                                                           UIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::actionWithTitle("Save", UIAlertActionStyleDefault, nullptr));
  alert->addAction(UIAlertAction::actionWithTitle("Discard", UIAlertActionStyleDestructive, nullptr));
  alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel, nullptr));
  page->presentViewController(alert, true);
  window->layoutIfNeeded();
  std::string alertPng = outputPath("alert.png");
  ASSERT_TRUE(UIViewWritePNG(window, alertPng, 1));
  std::string dump = UIViewControllerDump(nav);
  EXPECT_NE(dump.find("text=\"Discard\""), std::string::npos) << dump;

  std::string out;
  int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "pop = Image.open(sys.argv[1]).convert('RGB')\n"
      "alert = Image.open(sys.argv[2]).convert('RGB')\n"
      "x, y = int(sys.argv[3]), int(sys.argv[4])\n"
      "print(pop.size, pop.getpixel((x, y)), pop.getpixel((20, 300)))\n"
      "print(alert.getpixel((20, 300)), alert.getpixel((240, 180)))\n",
      popoverPng + " " + alertPng + " " + std::to_string(static_cast<int>(CGRectGetMidX(popover) + 60)) + " " +
          std::to_string(static_cast<int>(CGRectGetMaxY(popover) - 10)),
      &out);
  ASSERT_EQ(rc, 0) << out;
  // The popover is white; the page blue; under the alert the page is dimmed
  // by 40 % black and the panel is near-white.
  EXPECT_EQ(out, "(480, 360) (255, 255, 255) (140, 191, 243)\n(84, 115, 146) (248, 248, 248)\n");
  UIView::setAnimationsCompleteImmediately(false);
  im_run_loop_drain();
  UIApplication::setSharedApplication(nullptr);
}

}  // namespace
