// Cookie store of web views: every change is made at once on the shared
// store; only the report waits for the main queue, as callers expect.
#include "platform/web/WKHTTPCookieStore.h"

#include "platform/dispatch/dispatch.h"

void WKHTTPCookieStore::getAllCookies(
    std::function<void(std::vector<std::shared_ptr<NSHTTPCookie>>)> completion) const {
  auto cookies = storage_->cookies();
  dispatch_async(dispatch_get_main_queue(), [completion = std::move(completion), cookies = std::move(cookies)] {
    if (completion) completion(cookies);
  });
}

void WKHTTPCookieStore::setCookie(const std::shared_ptr<NSHTTPCookie>& cookie, std::function<void()> completion) {
  if (cookie) storage_->setCookie(cookie);
  if (completion) dispatch_async(dispatch_get_main_queue(), std::move(completion));
}

void WKHTTPCookieStore::deleteCookie(const std::shared_ptr<NSHTTPCookie>& cookie, std::function<void()> completion) {
  if (cookie) storage_->deleteCookie(cookie);
  if (completion) dispatch_async(dispatch_get_main_queue(), std::move(completion));
}
