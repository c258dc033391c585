// Alerts, action sheets and the older alert view, answered from tests.
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIAlertPanelView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UITextField.h"
#include "tests/uikit/controller_fixture.h"

namespace {

class AlertTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    root_ = LoggingController::make("Root", log_);
    window_->setRootViewController(root_);
  }
  std::shared_ptr<UIAlertController> threeActions(std::vector<std::string>* ran) {
    auto alert = UIAlertController::alertControllerWithTitle("Unsaved changes", "Keep them?",
                                                             UIAlertControllerStyleAlert);
    for (auto [title, style] : {std::pair{"Save", UIAlertActionStyleDefault},
                                std::pair{"Discard", UIAlertActionStyleDestructive},
                                std::pair{"Cancel", UIAlertActionStyleCancel}})
      alert->addAction(UIAlertAction::actionWithTitle(title, style, [ran](UIAlertAction& a) {
        ran->push_back(a.title());
      }));
    return alert;
  }
  CGPoint centreOf(const std::shared_ptr<UIView>& v) {
    CGRect r = v->convertRectToView(v->bounds(), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
  }
  std::shared_ptr<LoggingController> root_;
};

TEST_F(AlertTest, AnAlertAnsweredByTitleRunsExactlyThatHandler) {
  std::vector<std::string> ran;
  auto alert = threeActions(&ran);
  root_->presentViewController(alert, true);
  wait(1);
  EXPECT_EQ(root_->presentedViewController(), alert);
  EXPECT_TRUE(root_->isAppeared());  // an alert leaves the screen below in place
  EXPECT_TRUE(alert->tapActionWithTitle("Discard"));
  EXPECT_TRUE(ran.empty());  // the handler waits for the dismissal
  EXPECT_FALSE(alert->tapActionWithTitle("Save"));
  wait(1);
  EXPECT_EQ(ran, std::vector<std::string>{"Discard"});
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_FALSE(alert->tapActionWithTitle("No such button"));
}

TEST_F(AlertTest, ScriptedTapsOnTheButtonsAndTypingIntoTheField) {
  std::vector<std::string> ran;
  auto alert = UIAlertController::alertControllerWithTitle("Rename", "", UIAlertControllerStyleAlert);
  alert->addTextFieldWithConfigurationHandler([](UITextField& f) { f.setText("Layer 1"); });
  std::string typed;
  auto ok = UIAlertAction::actionWithTitle("OK", UIAlertActionStyleDefault, [&](UIAlertAction&) {
    typed = alert->textFields()[0]->text();
  });
  alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel, nullptr));
  alert->addAction(ok);
  alert->addAction(UIAlertAction::actionWithTitle("Second cancel", UIAlertActionStyleCancel, nullptr));  // refused
  alert->setPreferredAction(ok);
  EXPECT_EQ(alert->actions().size(), 2u);
  root_->presentViewController(alert, false);
  auto panel = alert->panelView();
  ASSERT_EQ(panel->buttons().size(), 2u);
  // Two buttons sit side by side, cancel on the left.
  CGRect cancel = panel->buttons()[0]->convertRectToView(panel->buttons()[0]->bounds(), nullptr);
  CGRect okFrame = panel->buttons()[1]->convertRectToView(panel->buttons()[1]->bounds(), nullptr);
  EXPECT_EQ(cancel.size.width, UIAlertPanelView::kAlertWidth / 2);
  EXPECT_LT(cancel.origin.x, okFrame.origin.x);
  EXPECT_EQ(cancel.origin.y, okFrame.origin.y);
  auto field = alert->textFields()[0];
  tap(centreOf(field));
  field->deleteBackward();
  field->typeText("2");
  tap(centreOf(panel->buttons()[1]));
  wait(1);
  EXPECT_EQ(typed, "Layer 2");
}

class AlertViewSpy : public UIAlertViewDelegate {
 public:
  void alertViewClickedButtonAtIndex(UIAlertView&, long i) override { calls.push_back("clicked " + std::to_string(i)); }
  void alertViewWillDismissWithButtonIndex(UIAlertView&, long i) override {
    calls.push_back("will " + std::to_string(i));
  }
  void alertViewDidDismissWithButtonIndex(UIAlertView&, long i) override {
    calls.push_back("did " + std::to_string(i));
  }
  std::vector<std::string> calls;
};

TEST_F(AlertTest, TheOlderAlertViewAnswersByIndexAndTitle) {
  auto spy = std::make_shared<AlertViewSpy>();
  auto alert = UIAlertView::make("Delete?", "This cannot be undone", spy, "Cancel", {"Delete", "Archive"});
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
  EXPECT_EQ(alert->addButtonWithTitle("Later"), 3);
  alert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
  EXPECT_FALSE(alert->tapButtonAtIndex(1));  // not showing yet
  alert->show();
  ASSERT_EQ(UIAlertView::visibleAlertViews().size(), 1u);
  alert->textFieldAtIndex(0)->typeText("why");
  EXPECT_TRUE(alert->tapButtonWithTitle("Archive"));
  EXPECT_EQ(spy->calls, (std::vector<std::string>{"clicked 2", "will 2", "did 2"}));
  EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
  EXPECT_EQ(alert->superview(), nullptr);
  EXPECT_FALSE(alert->tapButtonAtIndex(0));
  EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "why");
  // A scripted tap on a button of a second alert.
  auto second = UIAlertView::make("Note", "", spy, "OK");
  second->show();
  spy->calls.clear();
  tap(centreOf(second->panelView()->buttons()[0]));
  EXPECT_EQ(spy->calls, (std::vector<std::string>{"clicked 0", "will 0", "did 0"}));
}

TEST_F(AlertTest, ActionSheetsAreBottomPanelsOnPhonesAndPopoversOnPads) {
  std::vector<std::string> ran;
  auto sheet = UIAlertController::alertControllerWithTitle("", "", UIAlertControllerStyleActionSheet);
  sheet->addAction(UIAlertAction::actionWithTitle("Copy link", UIAlertActionStyleDefault, nullptr));
  sheet->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel,
                                                  [&](UIAlertAction& a) { ran.push_back(a.title()); }));
  auto popover = sheet->popoverPresentationController();
  ASSERT_TRUE(popover);
  popover->setSourceView(root_->view());
  popover->setSourceRect(CGRectMake(20, 40, 30, 30));
  root_->presentViewController(sheet, false);
  EXPECT_EQ(sheet->panelView()->buttons().size(), 1u);  // no cancel button in a popover
  EXPECT_EQ(sheet->view()->frame().size.width, UIAlertController::kPopoverWidth);
  tap({300, 350});  // outside: counts as cancel
  wait(1);
  EXPECT_EQ(ran, std::vector<std::string>{"Cancel"});

  im_device_set_profile(im_device_phone());
  auto phoneSheet = UIAlertController::alertControllerWithTitle("Share", "", UIAlertControllerStyleActionSheet);
  phoneSheet->addAction(UIAlertAction::actionWithTitle("Copy link", UIAlertActionStyleDefault, nullptr));
  phoneSheet->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel, nullptr));
  EXPECT_EQ(phoneSheet->popoverPresentationController(), nullptr);
  root_->presentViewController(phoneSheet, false);
  phoneSheet->view()->layoutIfNeeded();
  auto buttons = phoneSheet->panelView()->buttons();
  ASSERT_EQ(buttons.size(), 2u);
  CGRect cancel = buttons[1]->convertRectToView(buttons[1]->bounds(), nullptr);
  CGRect copy = buttons[0]->convertRectToView(buttons[0]->bounds(), nullptr);
  EXPECT_GT(cancel.origin.y, CGRectGetMaxY(copy));  // cancel below, in its own panel
  EXPECT_LE(CGRectGetMaxY(cancel), window_->bounds().size.height - window_->safeAreaInsets().bottom);
}

}  // namespace
