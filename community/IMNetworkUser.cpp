// The signed-in community user. The user information lives in memory only
// once sign-in has read it; until then there is no user and the id is 0.
#include <mutex>

#include "canvas/SketchViewHost.h"
#include "community/IMNetwork.h"
#include "util/json_get.h"

namespace {

std::mutex g_user_mutex;
NSAny g_user_info;  // nil until the user information is read

}  // namespace

uint64_t IMNetwork::currentUserId() {
  std::lock_guard lock(g_user_mutex);
  if (!g_user_info.isDictionary()) return 0;
  return json_get_uint64(g_user_info, "id", 0);
}

void IMNetwork::connectCanvas() { SketchViewHost::currentUserId() = [] { return currentUserId(); }; }
