// Looking at who is there never ends the session: a device joined to a
// host over loopback opens and closes the participant list twice and stays
// joined (also once the overlay goes), and the list shows both participants
// by name.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "live/SkChatOverlay.h"
#include "live/SkChatViewController.h"
#include "live/SkDocument.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UINavigationController.h"
#include "sk/sk_client.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"
#include "tests/live/live_screen_fixture.h"

namespace {

void countDisconnects(void* user, sk_state_s*, sk_event_t event, uint32_t, const void*) {
  if (event == sk_event_disconnected) ++*static_cast<int*>(user);
}

class ChatListOverNetwork : public LiveScreenTest {
 protected:
  void SetUp() override {
    LiveScreenTest::SetUp();
    window_->setFrame(CGRectMake(0, 0, 768, 1024));
    root_->view()->setFrame(window_->bounds());
    auto mtl = MTLCreateSystemDefaultDevice();
    host_ = sk_state_create(SkDocument::kCanvasWidth, SkDocument::kCanvasHeight);
    sk_device_set(host_, mtl, mtl->newCommandQueue());
    sk_state_set_user_info(host_, 1, "host", "");
    sk_state_net_host(host_, 0);
    ASSERT_TRUE(host_->net);
    doc_ = SkDocument::make((home_.path() / "joined.inkmoorSession").string());
    sk_device_set(doc_->state(), mtl, mtl->newCommandQueue());
    sk_state_set_user_info(doc_->state(), 7, "ada", "");
    sk_state_watch(doc_->state(), countDisconnects, &disconnects_);
    sk_state_net_connect(doc_->state(), "127.0.0.1", host_->net->port);
  }
  void TearDown() override {
    // The window may outlive the test: the overlay (and the document it
    // holds) must not.
    if (overlay_) overlay_->removeFromSuperview();
    overlay_.reset();
    LiveScreenTest::TearDown();
    if (doc_) sk_state_unwatch(doc_->state(), countDisconnects, &disconnects_);
    std::weak_ptr<SkDocument> gone = doc_;
    doc_.reset();
    EXPECT_TRUE(gone.expired());  // nothing the overlay made keeps the session
    MTLWaitUntilIdle();
    sk_state_destroy(host_);
    im_run_loop_drain();
  }
  // Updates both engines and the main queue until `done` holds (real time).
  bool pump(const std::function<bool()>& done, double seconds = 15) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      sk_state_update(host_);
      sk_state_update(doc_->state());
      im_run_loop_drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool joined() const {
    sk_state_s* s = doc_->state();
    return s->net && s->local_id != static_cast<sk_client_id_t>(-1) && sk_state_get_client_count(s) == 2 &&
           sk_state_get_client_count(host_) == 2;
  }
  std::shared_ptr<SkChatViewController> openList() const {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(root_->presentedViewController());
    return nav ? std::dynamic_pointer_cast<SkChatViewController>(nav->topViewController()) : nullptr;
  }

  sk_state_s* host_ = nullptr;
  std::shared_ptr<SkDocument> doc_;
  std::shared_ptr<SkChatOverlay> overlay_;
  int disconnects_ = 0;
};

TEST_F(ChatListOverNetwork, OpeningAndClosingTheListTwiceKeepsTheDeviceJoined) {
  overlay_ = SkChatOverlay::make(doc_, CGRectMake(0, 512, 768, 512));
  root_->view()->addSubview(overlay_);
  ASSERT_TRUE(pump([&] { return joined(); }));
  ASSERT_TRUE(pump([&] {
    std::set<std::string> names;
    for (uint32_t i = 0; i < sk_state_get_client_count(doc_->state()); ++i)
      names.insert(sk_client_get_name(sk_state_get_client_at_index(doc_->state(), i)));
    return names == std::set<std::string>{"host", "ada"};
  }));
  const uint32_t refs = doc_->state()->ref_count;  // the document's and the overlay's
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    overlay_->handleTap();
    settle();
    std::weak_ptr<SkChatViewController> weak = openList();
    {
      auto list = weak.lock();
      ASSERT_NE(list, nullptr);
      window_->layoutIfNeeded();
      std::set<std::string> shown;
      for (long r = 0; r < list->usersList()->numberOfRowsInSection(0); ++r) {
        auto cell = list->usersList()->cellForRowAtIndexPath({0, r});
        ASSERT_NE(cell, nullptr);
        shown.insert(cell->textLabel()->text());
      }
      EXPECT_EQ(shown, (std::set<std::string>{"host", "ada"}));
      EXPECT_EQ(doc_->state()->ref_count, refs + 1);
    }
    root_->dismissViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(weak.expired());  // the list is gone and gave its reference back
    EXPECT_EQ(doc_->state()->ref_count, refs);
    EXPECT_TRUE(doc_->state()->net);
    pump([] { return false; }, 0.5);
    EXPECT_TRUE(joined());
    EXPECT_EQ(disconnects_, 0);
  }
  // The overlay going (its screen closed) leaves the session to its document.
  overlay_->removeFromSuperview();
  overlay_.reset();
  EXPECT_EQ(doc_->state()->ref_count, refs - 1);
  pump([] { return false; }, 0.5);
  EXPECT_TRUE(joined());
}

}  // namespace
