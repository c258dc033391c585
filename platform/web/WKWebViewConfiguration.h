#pragma once
// What a web view is made with; the view keeps a copy. There is no page
// engine here: the media and selection options are kept for the callers
// that set and read them, and the user agent's application name is added
// to the User-Agent of every load.
//
//   WKWebViewConfiguration config;
//   config.setMediaTypesRequiringUserActionForPlayback(WKAudiovisualMediaTypeNone);
//   config.setApplicationNameForUserAgent(token);
#include <memory>
#include <string>

#include "platform/web/WKWebsiteDataStore.h"

enum WKAudiovisualMediaTypes : unsigned {
  WKAudiovisualMediaTypeNone = 0,
  WKAudiovisualMediaTypeAudio = 1u << 0,
  WKAudiovisualMediaTypeVideo = 1u << 1,
  WKAudiovisualMediaTypeAll = ~0u,
};

enum WKSelectionGranularity {
  WKSelectionGranularityDynamic = 0,
  WKSelectionGranularityCharacter = 1,
};

class WKWebViewConfiguration {
 public:
  const std::string& applicationNameForUserAgent() const { return applicationName_; }
  void setApplicationNameForUserAgent(std::string name) { applicationName_ = std::move(name); }
  // Media of these kinds waits for a user action before it plays (all, unless set).
  WKAudiovisualMediaTypes mediaTypesRequiringUserActionForPlayback() const { return mediaNeedingAction_; }
  void setMediaTypesRequiringUserActionForPlayback(WKAudiovisualMediaTypes types) { mediaNeedingAction_ = types; }
  bool allowsInlineMediaPlayback() const { return inlineMedia_; }
  void setAllowsInlineMediaPlayback(bool allows) { inlineMedia_ = allows; }
  WKSelectionGranularity selectionGranularity() const { return selection_; }
  void setSelectionGranularity(WKSelectionGranularity granularity) { selection_ = granularity; }
  // The default data store unless set.
  std::shared_ptr<WKWebsiteDataStore> websiteDataStore() const;
  void setWebsiteDataStore(std::shared_ptr<WKWebsiteDataStore> store) { dataStore_ = std::move(store); }

 private:
  std::string applicationName_;
  WKAudiovisualMediaTypes mediaNeedingAction_ = WKAudiovisualMediaTypeAll;
  bool inlineMedia_ = false;
  WKSelectionGranularity selection_ = WKSelectionGranularityDynamic;
  std::shared_ptr<WKWebsiteDataStore> dataStore_;
};

inline std::shared_ptr<WKWebsiteDataStore> WKWebViewConfiguration::websiteDataStore() const {
  return dataStore_ ? dataStore_ : WKWebsiteDataStore::defaultDataStore();
}
