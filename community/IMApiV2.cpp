// The shared session is held behind a lock: the main thread makes it, and
// tests replace it.
#include "community/IMApiV2.h"

#include <mutex>

#include "community/IMNetworkRequest.h"
#include "util/community_address.h"

namespace {

std::mutex g_api_mutex;
std::shared_ptr<IMApiV2> g_api;

}  // namespace

std::shared_ptr<IMApiV2> IMApiV2::api() {
  std::lock_guard lock(g_api_mutex);
  if (!g_api) {
    struct Made : IMApiV2 {
      Made() : IMApiV2(NSURL::URLWithString(community_base_address() + "/api/v2/"), Serializer::JSON) {}
    };
    g_api = std::make_shared<Made>();
    g_api->startSession();
  }
  return g_api;
}

void IMApiV2::reset() {
  std::lock_guard lock(g_api_mutex);
  g_api.reset();
}

bool IMApiV2::shouldFollowRedirect(NSURLSessionTask&, const NSURLRequest& newRequest) {
  if (!IMNetworkRequest::isAuthenticationUrl(newRequest.URL())) return true;
  setAuthUrl(newRequest.URL());
  return false;
}
