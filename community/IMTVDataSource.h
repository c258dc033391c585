#pragma once
// The model the TV screens share: the chosen feed and its pages, the
// growing list of sketch entries, the selection and its full record, the
// signed-in user, and the photo browser's questions. Every feed load
// carries a generation: a page reply that arrives after the feed or page
// moved on is dropped, so a screen never shows a feed the user left.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "community/IMTVNotifications.h"
#include "platform/foundation/ns_any.h"
#include "platform/photobrowser/PhotoBrowserDataSource.h"

// The four keys of a sketch entry.
inline constexpr const char* SketchId = "SketchId";
inline constexpr const char* SketchImage = "SketchImage";
inline constexpr const char* SketchTitle = "SketchTitle";
inline constexpr const char* SketchUserNickname = "SketchUserNickname";

class IMTVDataSource : public PhotoBrowserDataSource, public std::enable_shared_from_this<IMTVDataSource> {
 public:
  static constexpr uint32_t kNoTrigger = 0xFFFFFFFF;

  // Use make(): the requests hold the data source weakly.
  static std::shared_ptr<IMTVDataSource> make();
  IMTVDataSource();
  ~IMTVDataSource() override;

  void setFeed(int64_t feed);
  void setFeedKey(const NSAny& key) { feedKey_ = key; }
  void setFeedTitle(const NSAny& title) { feedTitle_ = title; }
  void fetchFeed();
  void fetchNextPage();
  // Merges a page reply (nil: the load failed).
  void feedDownloaded(const NSAny& reply);
  void fetchUserInfo();
  void setSelection(uint64_t index);
  NSAny getSyncedFileNamed(const std::string& name);
  // Writes "imtv:feed", "imtv:feedKey" and "imtv:feedTitle" (a nil key or
  // title removes its default).
  void storeFeedDefaults() const;
  // Sets and loads the feed `startAddress` names; without one, or when it
  // names none, the saved feed (below 0 gives 0, 14 or more gives 2) with
  // its saved title and key when they are strings; else feed 0.
  void openFeed(const std::optional<std::string>& startAddress);

  uint64_t userId() const;
  std::string userNickname() const;
  std::string userAvatar() const;
  const NSAny& userInfo() const { return userInfo_; }
  // The entry's image address (no size suffix); the trigger index loads the next page.
  std::string imageUrlForSketchAtIndex(uint64_t index);
  // The sketch's community page; the base address beyond the list.
  std::string urlForSketchAtIndex(uint64_t index) const;
  // The image address the screens show when the user has no avatar.
  static std::string defaultAvatarUrl();

  // Photo browser.
  long numberOfPhotos() override { return static_cast<long>(sketches_.size()); }
  void imageAtIndex(long index, PhotoZoomView& photoView) override;
  void thumbImageAtIndex(long index, PhotoThumbView& thumbView) override;
  CGSize thumbSize() override;
  bool thumbsHaveBorder() override { return false; }
  std::string titleForImageAtIndex(long index) override;
  void actionsMenuTapped(UIBarButtonItem& sender, long index) override;

  uint32_t preloadTriggerIndex() const { return preloadTriggerIndex_; }
  const NSAny& apiKey() const { return apiKey_; }
  int64_t feed() const { return feed_; }
  const NSAny& feedKey() const { return feedKey_; }
  const NSAny& feedTitle() const { return feedTitle_; }
  uint64_t page() const { return page_; }
  void setPage(uint64_t page) { page_ = page; }
  uint64_t selection() const { return selection_; }
  const std::vector<NSAny>& sketches() const { return sketches_; }
  const NSAny& sketchData() const { return sketchData_; }
  // Replaces the record without telling the screens (they made the change).
  void setSketchData(const NSAny& data) { sketchData_ = data; }
  uint64_t sketchId() const { return sketchId_; }

 private:
  // The client answers an empty record, never nil, while it knows no user.
  bool knowsUser() const { return userInfo_.isDictionary() && userInfo_.count() > 0; }
  std::string pageAddress() const;
  // Starts the next page when `index` is the trigger.
  void preloadAt(uint64_t index);
  void sketchDownloaded(uint64_t requestedId, const NSAny& reply);
  const NSAny* entryAt(uint64_t index) const;

  uint32_t preloadTriggerIndex_ = 0;
  NSAny userInfo_;
  NSAny apiKey_;
  int64_t feed_ = 0;
  NSAny feedKey_;
  NSAny feedTitle_;
  uint64_t page_ = 0;
  uint64_t selection_ = 0;
  std::vector<NSAny> sketches_;
  NSAny sketchData_;
  uint64_t sketchId_ = 0;
  // Bumped by every feed load; a reply of an older load is dropped.
  uint64_t generation_ = 0;
};

// A sketch entry from a feed item, or none when the item lacks "id" or "imageUrl".
std::optional<NSAny> tv_sketch_entry(const NSAny& item);
