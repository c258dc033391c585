// The shared session is held behind a lock: the main thread makes it, and
// tests replace it.
#include "community/IMApiLegacy.h"

#include <mutex>

#include "community/IMNetworkRequest.h"

namespace {

std::mutex g_legacy_mutex;
std::shared_ptr<IMApiLegacy> g_legacy;

}  // namespace

std::shared_ptr<IMApiLegacy> IMApiLegacy::api() {
  std::lock_guard lock(g_legacy_mutex);
  if (!g_legacy) {
    struct Made : IMApiLegacy {
      Made() : IMApiLegacy(nullptr, Serializer::Form) {}
    };
    g_legacy = std::make_shared<Made>();
    g_legacy->startSession();
  }
  return g_legacy;
}

void IMApiLegacy::reset() {
  std::lock_guard lock(g_legacy_mutex);
  g_legacy.reset();
}

bool IMApiLegacy::shouldFollowRedirect(NSURLSessionTask& task, const NSURLRequest& newRequest) {
  if (!IMNetworkRequest::isAuthenticationUrl(newRequest.URL())) return true;
  setAuthUrl(newRequest.URL());
  task.setTaskDescription(newRequest.URL()->absoluteString());
  return false;
}
