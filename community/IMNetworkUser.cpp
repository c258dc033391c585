// The signed-in community user. The user information lives in memory once
// it is read (from the "userInfo" file or a fetch); until then there is no
// user and the id is 0. The files in the temporary folder ("userInfo",
// "home") hold the replies as JSON, written atomically.
#include <mutex>

#include "canvas/SketchViewHost.h"
#include "community/IMNetwork.h"
#include "community/IMNetworkReply.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_paths.h"
#include "util/json_get.h"

namespace {

std::mutex g_user_mutex;
NSAny g_user_info;  // nil until the user information is read

// Replies cached here are small; a larger file is not ours.
constexpr uint64_t kMaxCacheFile = 4 << 20;

NSAny readCacheFile(const std::string& name) {
  const NSAny data = ns_data_with_contents_of_regular_file(NSTemporaryDirectory() + name, kMaxCacheFile, false);
  if (!data.isData() || data.bytes().empty()) return NSAny();
  NSAny value = NSJSONSerialization::JSONObjectWithData(data);
  return value.isDictionary() || value.isArray() ? value : NSAny();
}

void writeCacheFile(const std::string& name, const NSAny& value) {
  const NSAny data = NSJSONSerialization::dataWithJSONObject(value);
  if (data.isData()) ns_data_write_to_file(data, NSTemporaryDirectory() + name, true);
}

}  // namespace

NSAny IMNetwork::currentUserInfo() {
  std::lock_guard lock(g_user_mutex);
  if (!g_user_info.isDictionary()) {
    NSAny stored = readCacheFile("userInfo");
    g_user_info = stored.isDictionary() ? stored.mutableCopy() : NSAny::dictionary();
  }
  return g_user_info;
}

uint64_t IMNetwork::currentUserId() {
  std::lock_guard lock(g_user_mutex);
  if (!g_user_info.isDictionary()) return 0;
  return json_get_uint64(g_user_info, "id", 0);
}

void IMNetwork::forgetUserInfo() {
  std::lock_guard lock(g_user_mutex);
  g_user_info = NSAny();
}

void IMNetwork::fetchUserInfo(std::function<void(const NSAny& info, bool flag)> block) {
  fetchJson(urlStringWithPath("/me?format=json"), [block](const NSAny& reply) {
    NSAny info = IMNetworkReply::userInfo(reply);
    {
      std::lock_guard lock(g_user_mutex);
      g_user_info = info;
    }
    if (block) block(info, false);
    writeCacheFile("userInfo", info);
  });
}

void IMNetwork::fetchTodaysChallengeInfo(JsonBlock block) {
  NSAny cached = readCacheFile("home");
  if (cached.isDictionary() && block) block(cached);
  serverApiV2("home", NSAny::dictionary({{"action", "home"}}), [block](const NSAny& reply) {
    if (!reply.isNil()) writeCacheFile("home", reply);
    if (block) block(reply);
  });
}

void IMNetwork::connectCanvas() { SketchViewHost::currentUserId() = [] { return currentUserId(); }; }
