#pragma once
// The cookies of a web view's data store. It is a view onto a URL-loading
// cookie store: the default data store's is the shared one that sessions
// made from the default configuration use, so a cookie a page receives is
// sent by those sessions too, and the other way round. Completions run on
// the main queue, later.
#include <functional>
#include <memory>
#include <vector>

#include "platform/net/NSHTTPCookieStorage.h"

class WKHTTPCookieStore {
 public:
  explicit WKHTTPCookieStore(std::shared_ptr<NSHTTPCookieStorage> storage) : storage_(std::move(storage)) {}

  void getAllCookies(std::function<void(std::vector<std::shared_ptr<NSHTTPCookie>>)> completion) const;
  void setCookie(const std::shared_ptr<NSHTTPCookie>& cookie, std::function<void()> completion = nullptr);
  void deleteCookie(const std::shared_ptr<NSHTTPCookie>& cookie, std::function<void()> completion = nullptr);

  // The store the web view's loads read and fill.
  const std::shared_ptr<NSHTTPCookieStorage>& storage() const { return storage_; }

 private:
  std::shared_ptr<NSHTTPCookieStorage> storage_;
};
