/*
 * Gives controller tests a controller that records its lifecycle callbacks and a fixture that owns
 * the log and can tap the window. Controllers built on the same log add "name:event" entries as
 * the calls come in, so one comparison shows the order across several controllers. Tests clear the
 * log after their setup so that it holds just the step under test.
 */
#pragma once
// Controllers that log their lifecycle calls, for the controller tests.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIViewController.h"
#include "tests/uikit/uikit_fixture.h"

using CallLog = std::vector<std::string>;

class LoggingController : public UIViewController {
 public:
  LoggingController(std::string name, std::shared_ptr<CallLog> log) : name_(std::move(name)), log_(std::move(log)) {
    // Bars and delegates see the same name that the log uses.
    setTitle(name_);
  }
  static std::shared_ptr<LoggingController> make(const std::string& name, const std::shared_ptr<CallLog>& log) {
    return std::make_shared<LoggingController>(name, log);
  }
  void loadView() override {
    // Noted before the base call, so "load" precedes whatever loading the view sets off.
    note("load");
    UIViewController::loadView();
  }
  void viewDidLoad() override { note("didLoad"); }
  void viewWillAppear(bool) override { note("willAppear"); }
  void viewDidAppear(bool) override { note("didAppear"); }
  void viewWillDisappear(bool) override { note("willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }
  void viewWillLayoutSubviews() override { note("willLayout"); }
  void viewDidLayoutSubviews() override { note("didLayout"); }
  void didReceiveMemoryWarning() override { note("memoryWarning"); }

 private:
  void note(const std::string& what) { log_->push_back(name_ + ":" + what); }
  std::string name_;
  std::shared_ptr<CallLog> log_;
};

// The toolkit tests with a tap helper.
class ControllerTest : public UIKitTest {
 protected:
  void tap(CGPoint p) {
    injector_->down(1, p, now());
    injector_->up(1, p, now() + 0.05);
  }
  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
};
