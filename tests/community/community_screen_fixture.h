#pragma once
// What the community screen tests share: the view toolkit's window on a
// virtual clock, the fake service as the client's service (app and www
// hosts), a container of their own, the loopback interface standing for
// the Wi-Fi one, the Apple ID sheet answered by a test, and a screen
// shown in a navigation controller inside the root tabs.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "community/IMApiLegacy.h"
#include "community/IMApiV2.h"
#include "community/IMNetwork.h"
#include "panels/IMStyle.h"
#include "platform/authservices/ASAuthorizationController.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/NSUbiquitousKeyValueStore.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_paths.h"
#include "platform/net/net_interfaces.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/test_support.h"
#include "tests/uikit/uikit_fixture.h"
#include "util/UIColorAdditions.h"
#include "util/community_address.h"

class CommunityScreenTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    ns_container_set_path(home_.path().string());
    community_set_base_address(fake_.baseAddress());
    community_set_www_address(fake_.baseAddress());
    community_set_hosts(CommunityHosts{});
    net_set_wifi_interface("lo");
    NSUbiquitousKeyValueStore::setAvailable(false);
    IMApiV2::reset();
    IMApiLegacy::reset();
    IMNetwork::forgetUserInfo();
    theme();
  }
  void TearDown() override {
    ASAuthorizationController::setResponder(nullptr);
    im_run_loop_drain();
    window_->setRootViewController(nullptr);
    IMApiV2::reset();
    IMApiLegacy::reset();
    IMNetwork::forgetUserInfo();
    NSUbiquitousKeyValueStore::resetAvailable();
    net_set_wifi_interface("");
    community_set_www_address("");
    community_set_base_address("");
    ns_container_set_path("");
    UIKitTest::TearDown();
  }
  // Runs the main loop until `done` holds (false after 15 s).
  template <class Condition>
  static bool waitUntil(Condition done) {
    return im_run_loop_run_until([&] { return done(); }, 15);
  }
  // The dark theme the application derives by default.
  static void theme() {
    auto set = [](uint32_t rgb, std::initializer_list<const char*> keys) {
      for (auto* k : keys) IMStyle::setColor(color_from_rgb_hex(rgb), k);
    };
    set(0xc30c2b, {kIMStyleAccent, kIMStyleSelection});
    set(0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg});
    set(0xe0e0e0, {kIMStyleTextColor, kIMStyleBtnDefaultColor, kIMStyleNavbarText, kIMStyleNavbarTint});
    IMStyle::applyGlobalAppearances();
  }
  // `screen` at the bottom of a navigation controller in the root tabs.
  std::shared_ptr<UITabBarController> showInTabs(const std::shared_ptr<UIViewController>& screen) {
    auto tabs = UITabBarController::make();
    tabs->setViewControllers({UINavigationController::make(screen)});
    window_->setRootViewController(tabs);
    window_->layoutIfNeeded();
    return tabs;
  }
  // The alert showing on top, if any.
  std::shared_ptr<UIAlertController> shownAlert() const {
    for (auto c = window_->rootViewController(); c; c = c->presentedViewController()) {
      if (auto alert = std::dynamic_pointer_cast<UIAlertController>(c)) return alert;
      if (c->presentedViewController() == c) break;
    }
    return nullptr;
  }
  static NSAny bodyOf(const inkmoor_test::FakeRequest& request) {
    return NSJSONSerialization::JSONObjectWithString(request.bodyText());
  }

  inkmoor_test::TempDir home_;
  inkmoor_test::FakeCommunityService fake_;
};
