#pragma once
// Where a web view keeps what pages leave behind; here, its cookies. The
// default store shares the URL-loading shared cookie store (on disk); a
// non-persistent store keeps cookies of its own in memory.
#include <memory>

#include "platform/web/WKHTTPCookieStore.h"

class WKWebsiteDataStore {
 public:
  static std::shared_ptr<WKWebsiteDataStore> defaultDataStore();
  static std::shared_ptr<WKWebsiteDataStore> nonPersistentDataStore();

  bool isPersistent() const { return persistent_; }
  const std::shared_ptr<WKHTTPCookieStore>& httpCookieStore() const { return cookies_; }

  WKWebsiteDataStore(std::shared_ptr<NSHTTPCookieStorage> storage, bool persistent)
      : cookies_(std::make_shared<WKHTTPCookieStore>(std::move(storage))), persistent_(persistent) {}

 private:
  std::shared_ptr<WKHTTPCookieStore> cookies_;
  bool persistent_;
};
