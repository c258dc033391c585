// The application's questions, answered from test code.
#include <gtest/gtest.h>

#include "panels/AlertView.h"
#include "panels/IMAlertController.h"
#include "panels/IMPanelHost.h"
#include "panels/TrAlertImpl.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIAlertPanelView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

namespace {

class AlertControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(10.0);
    im_clock_set(clock_);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 500, 400));
    window_->makeKeyAndVisible();
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
  }
  void TearDown() override {
    im_run_loop_drain();
    im_device_reset_profile();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
  }
  void settle() { im_run_loop_run_for(1); }
  static std::vector<std::string> titles(const std::shared_ptr<UIAlertController>& a) {
    std::vector<std::string> out;
    for (auto& action : a->actions()) out.push_back(action->title());
    return out;
  }
  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> root_;
};

TEST_F(AlertControllerTest, TheUnsavedChangesQuestionKeepsItsButtonsInOrder) {
  std::vector<std::string> ran;
  auto alert = IMAlertController::confirmChangesFrom(
      root_, [&] { ran.push_back("save"); }, [&] { ran.push_back("discard"); }, [&] { ran.push_back("copy"); },
      [&] { ran.push_back("cancel"); });
  settle();
  EXPECT_EQ(root_->presentedViewController(), alert);
  EXPECT_EQ(alert->message(), "Your sketch has unsaved changes");
  EXPECT_EQ(titles(alert), (std::vector<std::string>{"Save changes", "Save As Copy", "Discard changes", "Cancel"}));
  EXPECT_EQ(alert->preferredAction()->title(), "Save changes");
  EXPECT_EQ(alert->actions()[2]->style(), UIAlertActionStyleDestructive);
  EXPECT_EQ(alert->actions()[3]->style(), UIAlertActionStyleCancel);
  // The panel shows Save changes in bold.
  auto save = alert->panelView()->buttons()[0];
  EXPECT_NE(save->titleLabel()->font()->fontName().find("Bold"), std::string::npos);
  EXPECT_TRUE(alert->tapActionWithTitle("Discard changes"));
  settle();
  EXPECT_EQ(ran, std::vector<std::string>{"discard"});
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  auto again = IMAlertController::confirmChangesFrom(root_, [] {}, [] {}, [] {}, [&] { ran.push_back("cancel"); });
  settle();
  again->tapActionWithTitle("Cancel");
  settle();
  EXPECT_EQ(ran.back(), "cancel");
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(AlertControllerTest, OptionPromptsAnswerWithTheChosenIndex) {
  struct Case {
    bool canCancel;
    int32_t preferred;
    const char* tap;
    int32_t expected;
    const char* bold;  // the preferred title, or "" for none
  } cases[] = {
      {false, 1, "Three", 2, "Two"},
      {true, 1, "Cancel", -1, "Two"},
      {true, -1, "One", 0, ""},
      {false, 3, "Two", 1, ""},
  };
  for (auto& c : cases) {
    int32_t got = -100;
    auto alert = IMAlertController::promptOptionsWithTitle("Size", "Pick one", {"One", "Two", "Three"}, c.canCancel,
                                                           c.preferred, nullptr, [&](int32_t i) { got = i; });
    settle();
    EXPECT_EQ(alert->actions().size(), c.canCancel ? 4u : 3u);
    EXPECT_EQ(alert->preferredAction() ? alert->preferredAction()->title() : "", c.bold);
    EXPECT_TRUE(alert->tapActionWithTitle(c.tap));
    settle();
    EXPECT_EQ(got, c.expected) << c.tap;
  }
}

TEST_F(AlertControllerTest, TextPromptsAndConfirmationsOverPresentedScreens) {
  // The top-most controller presents, even under a sheet.
  auto sheet = UIViewController::make();
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  root_->presentViewController(sheet, false);
  std::optional<std::string> text;
  auto prompt = IMAlertController::promptForTextWithTitle("Name", "", "", nullptr,
                                                          [&](const std::string& t) { text = t; });
  settle();
  EXPECT_EQ(sheet->presentedViewController(), prompt);
  ASSERT_EQ(prompt->textFields().size(), 1u);
  EXPECT_EQ(prompt->textFields()[0]->clearButtonMode(), UITextFieldViewModeWhileEditing);
  prompt->tapActionWithTitle("OK");
  settle();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "");
  std::optional<bool> confirmed;
  auto confirm = IMAlertController::confirmWithTitle("Rasterize Text?", "Really?", "Yes", "Cancel",
                                                     [&](bool yes) { confirmed = yes; });
  settle();
  EXPECT_EQ(titles(confirm), (std::vector<std::string>{"Yes", "Cancel"}));
  confirm->tapActionWithTitle("Cancel");
  settle();
  EXPECT_EQ(confirmed, false);
  // A plain message without a block closes silently.
  auto message = IMAlertController::alertWithTitle("Warning", "Too many layers");
  settle();
  EXPECT_EQ(message->preferredAction()->title(), "OK");
  EXPECT_TRUE(message->tapActionWithTitle("OK"));
  settle();
  EXPECT_EQ(sheet->presentedViewController(), nullptr);
}

TEST_F(AlertControllerTest, AlertViewPlacesItselfByDevice) {
  im_device_set_profile(im_device_phone());
  auto phone = std::make_shared<AlertView>();
  auto v = phone->view();
  CGFloat w = UIScreen::mainScreen()->bounds().size.width;
  EXPECT_EQ(v->bounds().size.width, w);
  EXPECT_EQ(v->bounds().size.height, 32);
  EXPECT_EQ(v->center().x, w / 2);
  EXPECT_EQ(v->center().y, 16);
  EXPECT_EQ(v->layer()->cornerRadius(), 10);
  im_device_set_profile(im_device_pad_pro());
  IMPanelHost::desktopInsets() = [] { return UIEdgeInsets{0, 0, 50, 0}; };
  auto pad = std::make_shared<AlertView>();
  CGSize screen = UIScreen::mainScreen()->bounds().size;
  EXPECT_EQ(pad->view()->center().y, screen.height - 66);
  pad->centerTop();
  EXPECT_EQ(pad->view()->center().y, 60);
  IMPanelHost::desktopInsets() = nullptr;
}

TEST_F(AlertControllerTest, TrAlertImplForwardsTheTypedText) {
  std::string got;
  auto impl = std::make_shared<TrAlertImpl>(
      [](void* cookie, const char* text) { *static_cast<std::string*>(cookie) = text; }, &got);
  auto alert = UIAlertView::make("Name", "", impl, "Cancel", {"OK"});
  alert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
  alert->show();
  alert->textFieldAtIndex(0)->typeText("Layer 7");
  alert->tapButtonAtIndex(0);  // any button forwards the text
  EXPECT_EQ(got, "Layer 7");
}

}  // namespace
