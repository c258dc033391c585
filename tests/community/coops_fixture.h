/*
 * Gives co-ops tests a complete, isolated app environment and a way to drive it. SetUp redirects
 * process-wide state (container path, defaults, save slots, service address, reachability,
 * animations, style colours and the shared image cache) to values owned by the test, and TearDown
 * puts most of it back so the next test starts clear of it. A test scripts replies on fake_, calls
 * show to put the screen in the window, then pumps the run loop with waitUntil until the result
 * appears. Image requests go through the cache's fetcher, which logs each address for askedImages
 * to read back.
 */
#pragma once
// The co-ops screens against the fake community service: a window on a
// virtual clock, a container and save-slot library of the test's own, the
// device online, and an image cache whose fetches are recorded and answered
// with small solid pictures.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "community/IMNetwork.h"
#include "community/SkCoOpsController.h"
#include "documents/SketchSaveSlots.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIView.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/solid_png.h"
#include "tests/support/test_support.h"
#include "tests/uikit/uikit_fixture.h"
#include "util/UIColorAdditions.h"
#include "util/community_address.h"

class CoOpsTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    // The container path is set before the defaults and slots are reset here, and cleared after
    // they are reset in TearDown, so both resets run while the test's own folder is in place.
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    SketchSaveSlots::resetSharedSlots();
    community_set_base_address(fake_.baseAddress());
    community_set_hosts(CommunityHosts{});
    NetworkReachability::setForcedReachable(true);
    UIView::setAnimationsCompleteImmediately(true);
    IMStyle::setColor(color_from_rgb_hex(0x161616), kIMStyleBodyBg);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleTextColor);
    IMStyle::setColor(color_from_rgb_hex(0xc30c2b), kIMStyleAccent);
    IMStyle::setColor(color_from_rgb_hex(0x202020), kIMStyleNavbarBg);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleNavbarText);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleNavbarTint);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleBtnDefaultColor);
    IMStyle::setColor(color_from_rgb_hex(0x3a3a3a), kIMStyleBtnDefaultBg);
    IMStyle::setColor(color_from_rgb_hex(0xffffff), kIMStyleBtnAccentColor);
    IMStyle::applyGlobalAppearances();
    cache_ = std::make_shared<ImageDownloadCache>((home_ / "images").string());
    // The fetcher captures its own shared pointer to the log instead of `this`, so a fetch that
    // outlives the fixture still writes to live memory.
    auto asked = asked_;
    cache_->setFetcher([asked](const std::string& url) {
      {
        std::lock_guard lock(asked->mutex);
        asked->urls.push_back(url);
      }
      HttpFetchResult result;
      result.status = 200;
      // An address containing "/av/" gets a 40 x 40 picture, any other a 160 x 120 one. Tests rely
      // on that 4:3 shape when they check how a picture is fitted.
      const bool avatar = url.find("/av/") != std::string::npos;
      const auto png = inkmoor_test::solidPng(avatar ? 40 : 160, avatar ? 40 : 120, avatar ? 0x3a7bd5 : 0xe8a33d);
      result.body = NSAny::data(png.data(), png.size());
      return result;
    });
    ImageDownloadCache::setShared(cache_);
  }
  void TearDown() override {
    // The screen is dropped first and the queued work drained next, while the shared cache and
    // service address are still the test's own.
    window_->setRootViewController(nullptr);
    im_run_loop_drain();
    ImageDownloadCache::setShared(nullptr);
    UIView::setAnimationsCompleteImmediately(false);
    NetworkReachability::setForcedReachable(std::nullopt);
    community_set_base_address("");
    SketchSaveSlots::resetSharedSlots();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
    UIKitTest::TearDown();
  }
  // The screen in a navigation controller filling a window of `size`.
  std::shared_ptr<SkCoOpsController> show(CGSize size) {
    window_->setFrame(CGRectMake(0, 0, size.width, size.height));
    auto coops = SkCoOpsController::make();
    window_->setRootViewController(UINavigationController::make(coops));
    window_->layoutIfNeeded();
    return coops;
  }
  // Runs the main loop until `done` holds (false after 15 s of real time).
  template <class Condition>
  static bool waitUntil(Condition done) {
    return im_run_loop_run_until([&] { return done(); }, 15);
  }
  std::vector<std::string> askedImages() const {
    std::lock_guard lock(asked_->mutex);
    return asked_->urls;
  }

  // The mutex and the list it guards share one heap object, so whoever holds the pointer keeps
  // both alive.
  struct Asked {
    std::mutex mutex;
    std::vector<std::string> urls;
  };
  // Members are destroyed in reverse order, so the folder declared here goes after cache_, which
  // was given a path inside it.
  inkmoor_test::TempDir home_;
  inkmoor_test::FakeCommunityService fake_;
  std::shared_ptr<ImageDownloadCache> cache_;
  std::shared_ptr<Asked> asked_ = std::make_shared<Asked>();
};
