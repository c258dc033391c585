#pragma once
// The live drawing screen pushed on a navigation controller in a window of
// a pad or a phone profile, hosting on a free port and announcing to the
// fake community service; engines are updated and the main queue served in
// real time while the virtual clock stands still.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "community/IMNetwork.h"
#include "live/SkDocument.h"
#include "live/SkDocumentViewController.h"
#include "live/SkSessionsController.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/metal/metal.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITouchInjector.h"
#include "sk/sk_history.h"
#include "sk/sk_state.h"
#include "tests/live/live_screen_fixture.h"
#include "tests/support/fake_community_service.h"
#include "util/community_address.h"

class DocumentScreenTest : public LiveScreenTest {
 protected:
  void SetUp() override {
    LiveScreenTest::SetUp();
    community_set_base_address(fake_.baseAddress());
    community_set_hosts(CommunityHosts{});
    NetworkReachability::setForcedReachable(true);
    UIView::setAnimationsCompleteImmediately(true);
  }
  void TearDown() override {
    list_.reset();
    release();
    window_->setRootViewController(root_);
    im_run_loop_drain();
    MTLWaitUntilIdle();
    UIView::setAnimationsCompleteImmediately(false);
    NetworkReachability::setForcedReachable(std::nullopt);
    community_set_base_address("");
    im_device_reset_profile();
    LiveScreenTest::TearDown();
  }
  // Pops everything and lets the screen go; false when something kept it.
  bool release() {
    std::weak_ptr<SkDocumentViewController> gone = screen_;
    screen_.reset();
    if (nav_) {
      nav_->dismissViewControllerAnimated(false);
      if (!nav_->viewControllers().empty()) nav_->setViewControllers({nav_->viewControllers().front()}, false);
    }
    pump([&] { return gone.expired(); }, 2);
    return gone.expired();
  }
  // Pushes `screen` (a hosting one on a free port when none) in a window of
  // the profile's size.
  void show(bool pad, std::shared_ptr<SkDocumentViewController> screen = nullptr) {
    im_device_set_profile(pad ? im_device_pad_mini() : im_device_phone());
    window_->setFrame(pad ? CGRectMake(0, 0, 768, 1024) : CGRectMake(0, 0, 375, 667));
    nav_ = UINavigationController::make(UIViewController::make());
    window_->setRootViewController(nav_);
    screen_ = screen ? screen : SkDocumentViewController::make();
    screen_->setHostingPort(0);
    nav_->pushViewController(screen_, false);
    window_->layoutIfNeeded();
    screen_->view();
    // The document's open completes on the main queue.
    pump([&] { return screen_->canvas() != nullptr; }, 5);
    window_->layoutIfNeeded();
  }
  // The session list in a pad window; a tap on the one session it lists
  // pushes the joining screen, whose document is then opened.
  void joinByTap() {
    im_device_set_profile(im_device_pad_mini());
    window_->setFrame(CGRectMake(0, 0, 768, 1024));
    list_ = SkSessionsController::make();
    nav_ = UINavigationController::make(list_);
    window_->setRootViewController(nav_);
    window_->layoutIfNeeded();
    ASSERT_TRUE(pump([&] { return list_->sessions().size() == 1; }));
    window_->layoutIfNeeded();
    auto cell = list_->collectionView()->cellForItemAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    UITouchInjector in(window_);
    const CGPoint p = cell->convertPointToView(CGPointMake(96, 100), nullptr);
    in.down(1, p, 1);
    in.up(1, p, 1.05);
    screen_ = std::dynamic_pointer_cast<SkDocumentViewController>(nav_->topViewController());
    ASSERT_TRUE(screen_);
    ASSERT_TRUE(pump([&] { return screen_->canvas() != nullptr; }));
  }
  // Serves the main queue (and updates the engines) in real time until
  // `done` holds.
  bool pump(const std::function<bool()>& done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      for (sk_state_s* s : engines()) sk_state_update(s);
      im_run_loop_drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  virtual std::vector<sk_state_s*> engines() {
    if (screen_ && screen_->document()) return {screen_->document()->state()};
    return {};
  }
  sk_state_s* state() const { return screen_->document()->state(); }
  // How many of the local participant's commands are undone.
  uint32_t undone() const {
    auto it = state()->history->undone_counts.find(state()->local_id);
    return it == state()->history->undone_counts.end() ? 0 : it->second;
  }
  // The controller shown above the navigation controller, if any.
  std::shared_ptr<UIViewController> presented() const {
    std::shared_ptr<UIViewController> c = nav_;
    while (c->presentedViewController()) c = c->presentedViewController();
    return c == nav_ ? nullptr : c;
  }

  inkmoor_test::FakeCommunityService fake_;
  std::shared_ptr<UINavigationController> nav_;
  std::shared_ptr<SkDocumentViewController> screen_;
  std::shared_ptr<SkSessionsController> list_;
};
