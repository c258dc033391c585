// Data stores of web views. The default one is made once and follows the
// shared cookie store, which itself follows the container's file.
#include "platform/web/WKWebsiteDataStore.h"

std::shared_ptr<WKWebsiteDataStore> WKWebsiteDataStore::defaultDataStore() {
  static const auto store =
      std::make_shared<WKWebsiteDataStore>(NSHTTPCookieStorage::sharedHTTPCookieStorage(), true);
  return store;
}

std::shared_ptr<WKWebsiteDataStore> WKWebsiteDataStore::nonPersistentDataStore() {
  return std::make_shared<WKWebsiteDataStore>(std::make_shared<NSHTTPCookieStorage>(), false);
}
