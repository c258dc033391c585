#pragma once
// What the community client tests share: the fake service as the client's
// service, a container of their own (keychain, temporary folder, iCloud
// store), fresh sessions, the loopback interface standing for the Wi-Fi
// one, no user information in memory, and a main loop to wait on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "community/IMApiLegacy.h"
#include "community/IMApiV2.h"
#include "community/IMNetwork.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/NSUbiquitousKeyValueStore.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_paths.h"
#include "platform/net/net_interfaces.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/test_support.h"
#include "util/community_address.h"

namespace inkmoor_test {

inline NSAny jsonOf(const std::string& text) { return NSJSONSerialization::JSONObjectWithString(text); }

// Every reply a completion received, in order. Held by the completion
// too, so a late reply never reaches a finished test's stack.
using Replies = std::shared_ptr<std::vector<NSAny>>;
inline Replies replies() { return std::make_shared<std::vector<NSAny>>(); }
inline IMNetwork::JsonBlock collect(const Replies& into) {
  return [into](const NSAny& reply) { into->push_back(reply); };
}

class CommunityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    ns_container_set_path(home_.path().string());
    community_set_base_address(fake_.baseAddress());
    community_set_hosts(CommunityHosts{});
    net_set_wifi_interface("lo");
    NSUbiquitousKeyValueStore::setAvailable(false);
    IMApiV2::reset();
    IMApiLegacy::reset();
    IMNetwork::forgetUserInfo();
  }
  void TearDown() override {
    IMApiV2::reset();
    IMApiLegacy::reset();
    IMNetwork::forgetUserInfo();
    NSUbiquitousKeyValueStore::resetAvailable();
    net_set_wifi_interface("");
    community_set_base_address("");
    ns_container_set_path("");
  }
  // Runs the main loop until `done` holds (false after 15 s).
  template <class Condition>
  static bool waitUntil(Condition done) {
    return im_run_loop_run_until([&] { return done(); }, 15);
  }
  std::string url(const std::string& pathAndQuery) const { return fake_.url(pathAndQuery); }

  TempDir home_;
  FakeCommunityService fake_;
};

}  // namespace inkmoor_test
