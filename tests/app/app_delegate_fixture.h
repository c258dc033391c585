#pragma once
// An application delegate of its own over a key window (root: a plain
// screen) in a running application, observing the commands; the fake community service as the
// client's service; a fresh slot library in the container; animations that
// end at once; and helpers to read the root, the screen presented over it
// and the notifications posted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "community/IMApiV2.h"
#include "community/IMNetwork.h"
#include "community/IMWebViewController.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/SketchSaveSlots.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "tests/support/fake_community_service.h"
#include "util/community_address.h"

namespace app_delegate_fixture {

class AppDelegateTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    SketchSaveSlots::resetSharedSlots();
    community_set_base_address(fake_.baseAddress());
    IMApiV2::reset();
    IMNetwork::forgetUserInfo();
    UIView::setAnimationsCompleteImmediately(true);
    app_ = std::make_shared<UIApplication>();
    UIApplication::setSharedApplication(app_);
    // An application already running: what reaches it from outside comes
    // to the delegate without starting its launch (tested on its own).
    app_->raiseLaunch();
    window_ = UIWindow::make(CGRectMake(0, 0, 400, 700));
    window_->makeKeyAndVisible();
    window_->setRootViewController(UIViewController::make());
    delegate_ = std::make_shared<AppDelegate>();
    delegate_->setWindow(window_);
    AppDelegate::observeCommands(delegate_);
    app_->setDelegate(delegate_);
  }
  void TearDown() override {
    for (auto& token : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(token);
    if (auto screen = drawingScreen(); screen && screen->sketchView()) screen->sketchView()->flushQueue();
    im_run_loop_drain();
    if (auto root = window_->rootViewController(); root && root->presentedViewController())
      root->dismissViewControllerAnimated(false);
    delegate_->releaseWindow();
    delegate_.reset();
    window_.reset();
    im_run_loop_run_for(0.3);
    UIApplication::setSharedApplication(nullptr);
    app_.reset();
    UIView::setAnimationsCompleteImmediately(false);
    IMNetwork::forgetUserInfo();
    IMApiV2::reset();
    community_set_base_address("");
    SketchSaveSlots::resetSharedSlots();
    SketchViewTest::TearDown();
  }

  // Every object posted under `name` from now on.
  std::shared_ptr<std::vector<NSAny>> watch(const char* name) {
    auto seen = std::make_shared<std::vector<NSAny>>();
    tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
        name, NSAny(), [seen](const NSNotification& n) { seen->push_back(n.object()); }));
    return seen;
  }
  static void post(const char* name, const NSAny& object = NSAny()) {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
    im_run_loop_drain();
  }
  std::shared_ptr<UIViewController> root() const { return window_->rootViewController(); }
  std::shared_ptr<UIViewController> presented() const { return root() ? root()->presentedViewController() : nullptr; }
  std::shared_ptr<IMDesktopViewController> drawingScreen() const {
    return std::dynamic_pointer_cast<IMDesktopViewController>(root());
  }
  // The community browser when it is the root (inside its navigation controller).
  std::shared_ptr<IMWebViewController> rootBrowser() const {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(root());
    if (!nav || nav->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<IMWebViewController>(nav->viewControllers().front());
  }
  // "title / message" of the alert over the root, "" when none is shown.
  std::string alertText() const {
    auto alert = std::dynamic_pointer_cast<UIAlertController>(presented());
    return alert ? alert->title() + " / " + alert->message() : "";
  }

  inkmoor_test::FakeCommunityService fake_;
  std::shared_ptr<UIApplication> app_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<AppDelegate> delegate_;
  std::vector<NSNotificationObserverToken> tokens_;
};

}  // namespace app_delegate_fixture
