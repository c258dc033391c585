// The canvas's activity display and messages reach the panels' HUD and
// alert once the application connects them.
#include <gtest/gtest.h>

#include <optional>

#include "app/CanvasDialogs.h"
#include "canvas/SketchViewHost.h"
#include "panels/ActivityView.h"
#include "panels/IMDashedLineView.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace {

TEST(CanvasDialogs, TheCanvasShowsTheHudAndAlertsOfThePanels) {
  im_set_main_thread();
  auto clock = std::make_shared<ImVirtualClock>(10.0);
  im_clock_set(clock);
  UIApplication::setSharedApplication(std::make_shared<UIApplication>());
  auto window = UIWindow::make(CGRectMake(0, 0, 500, 400));
  window->makeKeyAndVisible();
  auto root = UIViewController::make();
  window->setRootViewController(root);
  CanvasDialogs::connect();

  SketchViewHost::showActivity(nullptr, "Resizing...", true);
  ASSERT_TRUE(ActivityView::active());
  EXPECT_EQ(ActivityView::current()->superview(), window);
  EXPECT_EQ(ActivityView::current()->activityLabel()->text(), "Resizing...");
  SketchViewHost::setActivityProgress(0.25f);
  EXPECT_EQ(ActivityView::current()->progressView()->progress(), 0.25f);
  SketchViewHost::removeActivity();
  im_run_loop_run_for(1);
  EXPECT_FALSE(ActivityView::active());

  SketchViewHost::showAlert("Warning", "Too many layers");
  im_run_loop_run_for(1);
  auto alert = std::dynamic_pointer_cast<UIAlertController>(root->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Warning");
  EXPECT_EQ(alert->message(), "Too many layers");
  EXPECT_TRUE(alert->tapActionWithTitle("OK"));
  im_run_loop_run_for(1);

  // The selection prompts and the resize question are the panels' alerts.
  std::string typed = "none";
  SketchViewHost::promptForText("Expand selection", "Enter amount", "5",
                                [&](const std::string& text) { typed = text; }, [&] { typed = "cancelled"; });
  im_run_loop_run_for(1);
  auto prompt = std::dynamic_pointer_cast<UIAlertController>(root->presentedViewController());
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->title(), "Expand selection");
  ASSERT_EQ(prompt->textFields().size(), 1u);
  EXPECT_EQ(prompt->textFields()[0]->text(), "5");
  EXPECT_TRUE(prompt->tapActionWithTitle("Cancel"));
  im_run_loop_run_for(1);
  EXPECT_EQ(typed, "cancelled");
  std::optional<bool> answer;
  SketchViewHost::confirm("", "Really?", "Yes", "Cancel", [&](bool yes) { answer = yes; });
  im_run_loop_run_for(1);
  auto question = std::dynamic_pointer_cast<UIAlertController>(root->presentedViewController());
  ASSERT_TRUE(question);
  EXPECT_EQ(question->message(), "Really?");
  EXPECT_TRUE(question->tapActionWithTitle("Yes"));
  im_run_loop_run_for(1);
  EXPECT_EQ(answer, true);
  auto guide = SketchViewHost::makeGuide();
  ASSERT_TRUE(std::dynamic_pointer_cast<IMDashedLineView>(guide));
  SketchViewHost::placeGuide(*guide, CGPointMake(10, 10), CGPointMake(10, 110));
  EXPECT_EQ(guide->center().y, 60);

  SketchViewHost::textPrompt() = nullptr;
  SketchViewHost::confirmShow() = nullptr;
  SketchViewHost::guideMake() = nullptr;
  SketchViewHost::guidePlace() = nullptr;
  SketchViewHost::activityRemove() = nullptr;
  SketchViewHost::activityShow() = nullptr;
  SketchViewHost::activityProgress() = nullptr;
  SketchViewHost::alertShow() = nullptr;
  im_run_loop_drain();
  UIApplication::setSharedApplication(nullptr);
  im_clock_set(nullptr);
}

}  // namespace
