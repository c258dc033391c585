// Pages load one at a time: a load sets the trigger to "none" and the merge
// sets it to the second entry of the page it added. Sketch records are
// matched by id, page replies by the generation of the load that asked.
#include "community/IMTVDataSource.h"

#include <algorithm>
#include <cstdio>

#include "community/IMNetwork.h"
#include "community/IMTVFeedsTable.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/photobrowser/PhotoThumbView.h"
#include "platform/photobrowser/PhotoZoomView.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "util/community_address.h"
#include "util/html_text.h"
#include "util/json_get.h"

namespace {

void post(const char* name, const NSAny& object = {}) {
  NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
}

// "%@=s%0.0f" of an image address and a pixel size.
std::string sizedImage(const std::string& image, double pixels) {
  char size[32];
  std::snprintf(size, sizeof size, "=s%0.0f", pixels);
  return image + size;
}

}  // namespace

// Turns one item of a feed reply into a list entry, converting title and nickname to plain text
// once so that readers of the entry need not.
std::optional<NSAny> tv_sketch_entry(const NSAny& item) {
  if (!item.isDictionary()) return std::nullopt;
  const NSAny id = item["id"];
  const NSAny image = item["imageUrl"];
  // An item without a number or string id, or without an image address, gives no entry. Positions
  // in sketches_ therefore count accepted items, not items of the reply.
  if (!(id.isNumber() || id.isString()) || !image.isString() || image.string().empty()) return std::nullopt;
  return NSAny::dictionary({
      {SketchId, id},
      {SketchImage, image},
      {SketchTitle, html_to_plain_text(json_get_string(item, "title", ""))},
      {SketchUserNickname, html_to_plain_text(json_get_string(item, "userNickname", "Anonymous"))},
  });
}

std::shared_ptr<IMTVDataSource> IMTVDataSource::make() {
  auto source = std::make_shared<IMTVDataSource>();
  // Fetching has to wait until the source is owned: inside the constructor weak_from_this is empty
  // and the reply would find no source.
  if (!source->knowsUser()) source->fetchUserInfo();
  return source;
}

IMTVDataSource::IMTVDataSource() : userInfo_(IMNetwork::currentUserInfo()) {}

IMTVDataSource::~IMTVDataSource() {
  if (auto cache = ImageDownloadCache::shared()) {
    cache->clearMemory();
    cache->removeExpiredDiskFiles();
  }
}

void IMTVDataSource::setFeed(int64_t feed) {
  feed_ = feed;
  // Page 1 makes the coming reply replace the list instead of extending it.
  page_ = 1;
  // A title already present is kept here, though one in the feed's reply still replaces it.
  if (feedTitle_.isNil()) {
    const auto title = IMTVFeedsTable::titleForFeed(feed);
    if (title) feedTitle_ = *title;
  }
  fetchFeed();
}

// Feeds 8 and 7 list the user's own sketches, by rating and by date, and so depend on userId(),
// which is 0 while the user is unknown. Feed 7 for user 42 on page 2 ends in
// "/user/42/sketches?format=json&sort=recent&page=2".
std::string IMTVDataSource::pageAddress() const {
  const std::string base = IMNetwork::urlStringWithPath("");
  const std::string page = std::to_string(page_);
  switch (feed_) {
    case 8: return base + "/user/" + std::to_string(userId()) + "/sketches?format=json&sort=rating&page=" + page;
    case 7: return base + "/user/" + std::to_string(userId()) + "/sketches?format=json&sort=recent&page=" + page;
    case 3: return base + "/activity/" + page + "?format=json&filter=uploads";
    default:
      return IMTVFeedsTable::urlForFeed(feed_, static_cast<int32_t>(page_),
                                        feedKey_.isString() ? feedKey_.string() : std::string());
  }
}

void IMTVDataSource::fetchFeed() {
  const std::string address = pageAddress();
  preloadTriggerIndex_ = kNoTrigger;
  // Each load takes a new number, and a reply with an older one is ignored. If load 5 is still out
  // when setFeed starts load 6, the reply to 5 cannot mix its sketches into the new feed.
  const uint64_t generation = ++generation_;
  std::weak_ptr<IMTVDataSource> weak = weak_from_this();
  IMNetwork::fetchJson(address, [weak, generation](const NSAny& reply) {
    auto self = weak.lock();
    if (self && self->generation_ == generation) self->feedDownloaded(reply);
  });
}

void IMTVDataSource::fetchNextPage() {
  page_ += 1;
  fetchFeed();
}

// Merges one page. It reads page_ to choose between replacing and appending, which holds because
// only the reply to the latest load gets this far.
void IMTVDataSource::feedDownloaded(const NSAny& reply) {
  if (!knowsUser()) fetchUserInfo();
  // A failed load leaves the list and selection as they were, and the trigger stays at "none" as
  // fetchFeed set it.
  if (!reply.isDictionary()) {
    im_log("Error parsing feed.");
    return;
  }
  const NSAny title = json_get_string(reply, "title", nullptr);
  if (!title.isNil()) feedTitle_ = title;
  const bool first = page_ <= 1;
  if (first) sketches_.clear();
  const NSAny items = json_get_array(reply, "sketches");
  size_t added = 0;
  for (size_t i = 0; i < items.count(); ++i) {
    if (auto entry = tv_sketch_entry(items[i])) {
      sketches_.push_back(std::move(*entry));
      ++added;
    }
  }
  // With 40 entries held and 20 added, this is 60 - 20 + 1 = 41, the first new entry being 40. A
  // page that adds nothing leaves the trigger at "none", so scrolling asks for no more pages.
  if (added > 0) preloadTriggerIndex_ = static_cast<uint32_t>(sketches_.size() - added + 1);
  // Selecting comes before the notification, so observers already find the new selection. With an
  // empty first page the selection does not move, yet the change is still posted.
  if (first) setSelection(0);
  if (first) {
    post(IMTVSketchesChangedNotification);
  } else if (added > 0) {
    post(IMTVSketchesExtendedNotification);
  }
}

void IMTVDataSource::fetchUserInfo() {
  std::weak_ptr<IMTVDataSource> weak = weak_from_this();
  IMNetwork::fetchUserInfo([weak](const NSAny& info, bool) {
    if (auto self = weak.lock()) self->userInfo_ = info;
  });
}

// The pointer leads into sketches_, so use it before the list changes; an index past the end gives
// null.
const NSAny* IMTVDataSource::entryAt(uint64_t index) const {
  return index < sketches_.size() ? &sketches_[index] : nullptr;
}

void IMTVDataSource::setSelection(uint64_t index) {
  const NSAny* entry = entryAt(index);
  // An index without an entry keeps the current selection and sends no request.
  if (!entry) return;
  selection_ = index;
  sketchId_ = json_get_uint64(*entry, SketchId, 0);
  const uint64_t requested = sketchId_;
  std::weak_ptr<IMTVDataSource> weak = weak_from_this();
  IMNetwork::fetchJson(IMNetwork::urlStringWithPath("/sketch/" + std::to_string(requested) + "?format=json"),
                       [weak, requested](const NSAny& reply) {
                         if (auto self = weak.lock()) self->sketchDownloaded(requested, reply);
                       });
}

void IMTVDataSource::sketchDownloaded(uint64_t requestedId, const NSAny& reply) {
  // Replies may arrive out of order, so the id asked for must still be the selected one, and the
  // reply must carry that id too. Until one passes, sketchData_ and apiKey_ keep the earlier
  // sketch's values.
  if (requestedId != sketchId_ || !reply.isDictionary() || json_get_uint64(reply, "id", 0) != sketchId_) return;
  sketchData_ = reply;
  apiKey_ = json_get_string(reply, "apiKey", "");
  post(IMTVSketchDataChangedNotification);
}

NSAny IMTVDataSource::getSyncedFileNamed(const std::string& name) { return IMNetwork::resourceStringNamed(name); }

uint64_t IMTVDataSource::userId() const { return json_get_uint64(userInfo_, "id", 0); }

std::string IMTVDataSource::userNickname() const { return json_get_string(userInfo_, "nickname", "Anonymous"); }

std::string IMTVDataSource::userAvatar() const { return json_get_string(userInfo_, "avatar", defaultAvatarUrl()); }

std::string IMTVDataSource::defaultAvatarUrl() {
  const std::string folder = community_storage_folder();
  const size_t scheme = folder.find("://");
  // Skips the scheme's "://" to find the first slash after the host, so only scheme and host are
  // kept. A folder address with no path gives npos, and substr then keeps it whole.
  const size_t path = folder.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return folder.substr(0, path) + "/media/avatars/avRobot.jpg";
}

void IMTVDataSource::preloadAt(uint64_t index) {
  // Only the exact index starts a load. fetchFeed clears the trigger at once, so asking for the
  // same picture again does not skip a page.
  if (index == preloadTriggerIndex_) fetchNextPage();
}

// Reading an address here can also start the next page; the full-size and thumbnail calls both
// come through it, which is how browsing extends the list.
std::string IMTVDataSource::imageUrlForSketchAtIndex(uint64_t index) {
  preloadAt(index);
  const NSAny* entry = entryAt(index);
  return entry ? json_get_string(*entry, SketchImage, "") : std::string();
}

std::string IMTVDataSource::urlForSketchAtIndex(uint64_t index) const {
  const std::string base = IMNetwork::urlStringWithPath("");
  const NSAny* entry = entryAt(index);
  if (!entry) return base;
  return base + "/sketch/" + std::to_string(json_get_uint64(*entry, SketchId, 0));
}

void IMTVDataSource::imageAtIndex(long index, PhotoZoomView& photoView) {
  // Checked before the cast, which would turn a negative index into a huge one.
  if (index < 0) return;
  const std::string image = imageUrlForSketchAtIndex(static_cast<uint64_t>(index));
  if (image.empty()) return;
  auto screen = UIScreen::mainScreen();
  const CGRect bounds = screen->bounds();
  // Asks for the screen's longer side in pixels, which suits either orientation: 1024 by 768
  // points at scale 2 gives "=s2048".
  photoView.setImageWithURL(sizedImage(image, std::max(bounds.size.width, bounds.size.height) * screen->scale()),
                            nullptr);
}

void IMTVDataSource::thumbImageAtIndex(long index, PhotoThumbView& thumbView) {
  if (index < 0) return;
  const std::string image = imageUrlForSketchAtIndex(static_cast<uint64_t>(index));
  if (image.empty()) return;
  // Uses the larger of the two thumbSize values on every device; scale 2 asks for "=s300".
  thumbView.setImageWithURL(sizedImage(image, 150 * UIScreen::mainScreen()->scale()), nullptr);
}

CGSize IMTVDataSource::thumbSize() {
  const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  return pad ? CGSize{150, 150} : CGSize{100, 100};
}

std::string IMTVDataSource::titleForImageAtIndex(long index) {
  const NSAny* entry = index < 0 ? nullptr : entryAt(static_cast<uint64_t>(index));
  if (!entry) return "";
  return json_get_string(*entry, SketchTitle, "") + " by " + json_get_string(*entry, SketchUserNickname, "");
}

void IMTVDataSource::actionsMenuTapped(UIBarButtonItem&, long index) {
  // A negative index becomes the largest unsigned value, which no entry has, so the notification
  // carries the site's base address.
  post(IMTVViewSketchPageNotification, urlForSketchAtIndex(index < 0 ? UINT64_MAX : static_cast<uint64_t>(index)));
}
