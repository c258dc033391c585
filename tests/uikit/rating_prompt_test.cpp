// The rating prompt counts uses from the first, prompts only when a report
// allows it and both the days and the uses are reached, and stays quiet
// after "No, thanks" and for the reminder's days after "Remind me later".
#include <gtest/gtest.h>

#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/uikit/RatingPrompt.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr double kDay = 24 * 3600;

class RatingPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(1000);
    im_clock_set(clock_);
    RatingPrompt::reset();
    prompt_ = RatingPrompt::shared();
    prompt_->setDaysUntilPrompt(7);
    prompt_->setUsesUntilPrompt(20);
    prompt_->setTimeBeforeReminding(3);
    window_ = UIWindow::make(CGRectMake(0, 0, 400, 300));
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    while (root_->presentedViewController()) root_->dismissViewControllerAnimated(false);
    window_.reset();
    RatingPrompt::reset();
    im_clock_set(nullptr);
  }
  // Uses the application `uses` times, a day apart, reporting `canPrompt`.
  void use(int uses, bool canPrompt) {
    for (int i = 0; i < uses; i++) {
      prompt_->appEnteredForeground(canPrompt);
      clock_->advance(kDay);
    }
  }
  void choose(const std::string& title) {
    auto alert = prompt_->lastPrompt();
    ASSERT_TRUE(alert);
    for (const auto& a : alert->actions())
      if (a->title() == title) a->handler()(*a);
    root_->dismissViewControllerAnimated(false);
  }
  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<RatingPrompt> prompt_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> root_;
};

TEST_F(RatingPromptTest, PromptsOnceDaysAndUsesAreReachedAndAReportAllowsIt) {
  prompt_->appLaunched(true);
  EXPECT_EQ(prompt_->promptsShown(), 0);
  use(18, true);  // 19 uses over 18 days
  EXPECT_EQ(prompt_->promptsShown(), 0);
  use(1, false);  // the 20th use, from a push: no prompt
  EXPECT_TRUE(prompt_->ratingConditionsHaveBeenMet());
  EXPECT_EQ(prompt_->promptsShown(), 0);
  use(1, true);
  EXPECT_EQ(prompt_->promptsShown(), 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<UIAlertController>(root_->presentedViewController()));
  choose("Remind me later");
  use(3, true);
  EXPECT_EQ(prompt_->promptsShown(), 1) << "within the reminder's days";
  use(1, true);
  EXPECT_EQ(prompt_->promptsShown(), 2);
  choose("No, thanks");
  use(10, true);
  EXPECT_EQ(prompt_->promptsShown(), 2);
  EXPECT_FALSE(prompt_->ratingConditionsHaveBeenMet());
}

TEST_F(RatingPromptTest, ManyUsesInOneDayAreNotEnough) {
  for (int i = 0; i < 40; i++) prompt_->appLaunched(true);
  EXPECT_EQ(prompt_->promptsShown(), 0);
  EXPECT_EQ(prompt_->reportCount(), 40);
}

}  // namespace
