// Counting, embedded images, snapshots and the JSON form of the drawing
// statistics; the blob itself is read and written in SketchStatsBlob.cpp.
// Wall-clock seconds come from NSDate, so a test's virtual clock drives them.
#include "documents/stats/SketchStats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/base/im_assert.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_md5.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"

namespace {

// The first character lands in the top byte, so "ld  " becomes 0x6c642020. The parameter type
// admits only arrays of five chars: four characters and the terminator.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// These are positions in counter_ and therefore in kCodes: 27 is "st  ", 26 is "sc  " and 24 is
// "lst ". Moving a code in that table means changing them too.
constexpr int kCounterDrawingSeconds = 27;
constexpr int kCounterWorkPeriods = 26;
constexpr int kCounterStreamSeconds = 24;
// A gap this long or longer between two actions is a pause: it adds no drawing time and opens a
// new work period.
constexpr double kPauseSeconds = 90;
constexpr int kEmbedSize = 64;
constexpr double kEmbedQuality = 0.5;

// One check serves every SketchStats object, so replacing it and calling it both happen under this
// lock.
std::mutex g_stream_mutex;
std::function<bool()> g_streaming_check;

bool streaming() {
  // The lock stays held while the check runs, so an installed check must not call
  // setStreamingCheck, which takes the same non-recursive mutex.
  std::lock_guard lock(g_stream_mutex);
  return g_streaming_check && g_streaming_check();
}

double now_seconds() { return NSDate::timeIntervalSinceReferenceDate(); }

// The stored size scaled so that its larger side becomes `edge`.
CGSize display_size(uint32_t width, uint32_t height, double edge) {
  // Dividing by the larger side keeps the proportions: 400 x 200 with edge 64 gives 64 x 32.
  const uint32_t larger = std::max(width, height);
  if (larger == 0) return CGSizeMake(0, 0);
  return CGSizeMake(width * edge / larger, height * edge / larger);
}

}  // namespace

// The position in this table is the counter index used by performAction, getValue and
// kToolCounters. The blob stores each value beside its code, so loading goes by code and not by
// position.
const std::array<uint32_t, SketchStats::kCounterCount> SketchStats::kCodes = {
    fourcc("cp  "), fourcc("cs  "), fourcc("lc  "), fourcc("lcf "), fourcc("lcd "), fourcc("ld  "), fourcc("ldup"),
    fourcc("lf  "), fourcc("lli "), fourcc("llt "), fourcc("lmd "), fourcc("lr  "), fourcc("lx  "), fourcc("pe  "),
    fourcc("pi  "), fourcc("r   "), fourcc("se  "), fourcc("ss  "), fourcc("stb "), fourcc("stc "), fourcc("ste "),
    fourcc("ts  "), fourcc("u   "), fourcc("lmax"), fourcc("lst "), fourcc("tid "), fourcc("sc  "), fourcc("st  "),
    fourcc("sjot"), fourcc("sjaj"), fourcc("spog"), fourcc("swac"), fourcc("tbrs"), fourcc("tblr"), fourcc("ters"),
    fourcc("tfll"), fourcc("tfur"), fourcc("tgrs"), fourcc("tpen"), fourcc("tpxl"), fourcc("tprc"), fourcc("tsel"),
    fourcc("tskt"), fourcc("tsmt"), fourcc("tsmu"), fourcc("ttxt"), fourcc("tvct")};

// Tools 0 to 3 map to 32 to 35 and tools 4 to 12 to 38 to 46; 36 and 37 ("tfur" and "tgrs") belong
// to no tool here.
const std::array<int, 13> SketchStats::kToolCounters = {32, 33, 34, 35, 38, 39, 40, 41, 42, 43, 44, 45, 46};

// Registration needs a shared pointer to the finished object, so it happens here and not in the
// constructor. An object made with the constructor alone does not hear the notification.
std::shared_ptr<SketchStats> SketchStats::create() {
  auto stats = std::make_shared<SketchStats>();
  // The callback holds a weak pointer, so it does not keep the statistics alive by itself.
  std::weak_ptr<SketchStats> weak = stats;
  NSNotificationCenter::defaultCenter()->addObserver(stats, IMVideoUploadedNotification, NSAny(),
                                                     [weak](const NSNotification& note) {
                                                       if (auto self = weak.lock()) self->videoUploaded(note);
                                                     });
  return stats;
}

SketchStats::SketchStats() { clear(); }

SketchStats::~SketchStats() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void SketchStats::setStreamingCheck(std::function<bool()> check) {
  std::lock_guard lock(g_stream_mutex);
  g_streaming_check = std::move(check);
}

// Returns every data member to its starting value but leaves the notification registration alone.
// loadFromData relies on this both before reading and when the digest does not match.
void SketchStats::clear() {
  brushEmbeds_.reset();
  imageEmbeds_.reset();
  snapEmbeds_.reset();
  _brushEmbedBytes = _imageEmbedBytes = _snapEmbedBytes = 0;
  counter_.fill(0);
  userIds_.fill(0);
  currentBrushUuid_.reset();
  videoUrl_.reset();
  // One past the last valid index, so it cannot be mistaken for a counter.
  lastAction_ = kNoAction;
  // A lastTime_ of 0 means that no action has been timed yet, so the next performAction opens a
  // work period.
  lastSnapshotTime_ = lastTime_ = 0;
  parentSketchId_ = 0;
  snapInterval_ = 5;
  uuids_.clear();
}

// Counts the action, then credits the time since the previous one to drawing, and to streaming as
// well while a stream runs.
void SketchStats::performAction(int index) {
  IM_ASSERT(index >= 0 && index < kCounterCount);
  lastAction_ = index;
  counter_[index] += 1;
  const double now = now_seconds();
  if (lastTime_ != 0 && now - lastTime_ < kPauseSeconds) {
    // Only whole seconds are credited, and lastTime_ advances by just those, so fractions carry
    // over. With actions at 1000.0, 1002.7 and 1003.5, the second adds 2 and moves lastTime_ to
    // 1002.0, and the third adds 1.
    const double whole = std::trunc(now - lastTime_);
    // If the clock was set back the difference is negative. It then counts as 0, because
    // converting a negative double to an unsigned integer is undefined, while lastTime_ still
    // follows the clock back.
    const auto d = static_cast<uint32_t>(std::max(0.0, whole));
    counter_[kCounterDrawingSeconds] += d;
    if (streaming()) counter_[kCounterStreamSeconds] += d;
    lastTime_ += whole;
  } else {
    lastTime_ = now;
    counter_[kCounterWorkPeriods] += 1;
  }
}

uint32_t SketchStats::getValue(int index) const {
  IM_ASSERT(index >= 0 && index < kCounterCount);
  return counter_[index];
}

void SketchStats::setValue(uint32_t value, int index) {
  IM_ASSERT(index >= 0 && index < kCounterCount);
  counter_[index] = value;
}

// Slots fill from the front and 0 marks a free one, so the first 0 ends the used part. An id
// already present, an id of 0, or a ninth distinct id changes nothing.
void SketchStats::addUserId(uint64_t userId) {
  for (uint64_t& entry : userIds_) {
    if (entry == userId) return;
    if (entry == 0) {
      entry = userId;
      return;
    }
  }
}

void SketchStats::addContentUuid(const std::string& uuid) {
  if (std::find(uuids_.begin(), uuids_.end(), uuid) == uuids_.end()) uuids_.push_back(uuid);
}

NSBytes SketchStats::scaleAndCompressImage(const std::shared_ptr<UIImage>& image, int size, double compression,
                                           bool flip) {
  if (!image || !image->CGImage() || size <= 0) return {};
  CGImageRef source = image->CGImage();
  const bool square = CGImageGetWidth(source) == size_t(size) && CGImageGetHeight(source) == size_t(size);
  // An image that already has the right size and needs no flip is encoded directly, without a
  // redraw.
  if (!square || flip) {
    CGContextRef ctx = CGBitmapContextCreate(nullptr, size, size, 8, size_t(size) * 4, CGColorSpaceCreateDeviceRGB(),
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (!ctx) return {};
    // Copy mode replaces the bitmap's pixels, alpha included, instead of blending the image over
    // them.
    CGContextSetBlendMode(ctx, kCGBlendModeCopy);
    if (flip) {
      // Together the two transforms map y to size - y, so the mirrored image still falls inside
      // the bitmap. Scaling alone would put it below the origin.
      CGContextTranslateCTM(ctx, 0, size);
      CGContextScaleCTM(ctx, 1, -1);
    }
    CGContextDrawImage(ctx, CGRectMake(0, 0, size, size), source);
    source = CGBitmapContextCreateImage(ctx);
  }
  NSBytes jpeg;
  if (!source || !cg_jpeg_encode(source, compression, jpeg) || jpeg.empty()) return {};
  // Rounds up to the next multiple of 4, so 1001 bytes become 1004. The padding counts toward the
  // byte totals and enters the MD5 key.
  jpeg.resize((jpeg.size() + 3) / 4 * 4, 0);
  return jpeg;
}

uint32_t SketchStats::trimRandomImageData(SketchStatEmbeds& embeds) {
  if (embeds.empty()) return 0;
  const size_t pick = static_cast<size_t>(std::rand()) % embeds.size();
  const bool found = pick < embeds.size();
  IM_ASSERT(found);
  // The length is read before the erase destroys the entry; the caller subtracts it from its
  // running total.
  const auto bytes = static_cast<uint32_t>(embeds[pick].second.data.size());
  embeds.erase(embeds.begin() + static_cast<std::ptrdiff_t>(pick));
  return bytes;
}

uint32_t SketchStats::trimRandomImageData(std::map<uint32_t, SketchStatJPG>& embeds) {
  if (embeds.empty()) return 0;
  // Map iterators cannot jump, so the pick is reached by stepping from the first key.
  auto it = std::next(embeds.begin(), static_cast<std::ptrdiff_t>(static_cast<size_t>(std::rand()) % embeds.size()));
  const bool found = it != embeds.end();
  IM_ASSERT(found);
  const auto bytes = static_cast<uint32_t>(it->second.data.size());
  embeds.erase(it);
  return bytes;
}

void SketchStats::addEmbed(bool brush, const std::shared_ptr<UIImage>& image) {
  NSBytes jpeg = scaleAndCompressImage(image, kEmbedSize, kEmbedQuality, false);
  if (jpeg.empty()) return;
  std::optional<SketchStatEmbeds>& embeds = brush ? brushEmbeds_ : imageEmbeds_;
  // The key is taken from the scaled JPEG, so two sources that encode to the same bytes share one
  // entry, and the first one's size is kept.
  const std::string key = ns_md5_hex_upper(jpeg.data(), jpeg.size());
  if (!embeds) embeds.emplace();
  for (const auto& entry : *embeds)
    if (entry.first == key) return;
  const CGSize points = image->size();
  // Taken now because the next statement moves the bytes away.
  const auto length = static_cast<uint32_t>(jpeg.size());
  embeds->push_back({key, {static_cast<uint32_t>(points.width), static_cast<uint32_t>(points.height), std::move(jpeg)}});
  (brush ? _brushEmbedBytes : _imageEmbedBytes) += length;
  // Eviction is random over the whole set, so the image just added may itself be dropped.
  trimEmbeds(brush);
}

// Evicts random entries while the dictionary is over its budget.
void SketchStats::trimEmbeds(bool brush) {
  // The chosen set must exist already; addEmbed creates it before calling.
  SketchStatEmbeds& embeds = brush ? *brushEmbeds_ : *imageEmbeds_;
  while ((brush ? _brushEmbedBytes : _imageEmbedBytes) > kEmbedBudget) {
    const uint32_t bytes = trimRandomImageData(embeds);
    if (bytes == 0) break;
    if (brush) {
      // The totals are unsigned, so taking away more than they hold would wrap to a huge number
      // and empty the set.
      IM_ASSERT(bytes <= _brushEmbedBytes);
      _brushEmbedBytes -= bytes;
    } else {
      IM_ASSERT(bytes <= _imageEmbedBytes);
      _imageEmbedBytes -= bytes;
    }
  }
}

void SketchStats::brushAddAlpha(const std::string& alphaPath, const std::string& patternPath,
                                const std::optional<std::string>& uuid) {
  // Choosing the same brush again costs no file reading. A brush without an identifier never
  // matches, so its images are read every time, and addEmbed drops the repeats.
  if (currentBrushUuid_ && uuid && *currentBrushUuid_ == *uuid) return;
  currentBrushUuid_ = uuid;
  if (uuid) addContentUuid(*uuid);
  for (const std::string* path : {&alphaPath, &patternPath}) {
    if (path->empty()) continue;
    if (auto image = UIImage::imageWithContentsOfFile(*path)) addEmbed(true, image);
  }
}

void SketchStats::imageAdd(const std::shared_ptr<UIImage>& image) {
  if (image) addEmbed(false, image);
}

namespace {

std::shared_ptr<UIImage> embed_at(const std::optional<SketchStatEmbeds>& embeds, size_t index, CGSize* size) {
  if (!embeds || index >= embeds->size()) return nullptr;
  const SketchStatJPG& jpg = (*embeds)[index].second;
  // The JPEG was stretched to a square, so the caller gets the source's proportions fitted to 64
  // to draw it undistorted. With a bad index, size is left untouched.
  if (size) *size = display_size(jpg.width, jpg.height, 64);
  return UIImage::imageWithData(NSAny::data(jpg.data));
}

}  // namespace

std::shared_ptr<UIImage> SketchStats::brushAtIndex(size_t index, CGSize* size) const {
  return embed_at(brushEmbeds_, index, size);
}

std::shared_ptr<UIImage> SketchStats::imageAtIndex(size_t index, CGSize* size) const {
  return embed_at(imageEmbeds_, index, size);
}

// Two conditions must hold: more than snapInterval_ wall-clock seconds have passed, and no
// snapshot exists for the current drawing-seconds value. An idle drawing therefore gains no
// further frames.
bool SketchStats::snapshotReady() const {
  if (now_seconds() - lastSnapshotTime_ <= snapInterval_) return false;
  return !snapEmbeds_ || !snapEmbeds_->contains(counter_[kCounterDrawingSeconds]);
}

void SketchStats::snapshotAdd(const CGContextRef& context, CGSize canvasSize, bool flip) {
  if (!context || !snapshotReady()) return;
  // Keyed by drawing seconds, the map keeps the frames in the order they were drawn.
  const uint32_t key = counter_[kCounterDrawingSeconds];
  // Set before encoding, so a failed attempt also waits a full interval before the next.
  lastSnapshotTime_ = now_seconds();
  const auto image = UIImage::imageWithCGImage(CGBitmapContextCreateImage(context));
  NSBytes jpeg = scaleAndCompressImage(image, snapshotDims(), kEmbedQuality, flip);
  if (jpeg.empty()) return;
  if (!snapEmbeds_) snapEmbeds_.emplace();
  const auto length = static_cast<uint32_t>(jpeg.size());
  (*snapEmbeds_)[key] = {static_cast<uint32_t>(canvasSize.width), static_cast<uint32_t>(canvasSize.height),
                         std::move(jpeg)};
  // snapshotReady has ruled out an existing entry under this key, so no old length has to be
  // subtracted.
  _snapEmbedBytes += length;
  while (_snapEmbedBytes > kSnapBudget) {
    const uint32_t bytes = trimRandomImageData(*snapEmbeds_);
    if (bytes == 0) break;
    IM_ASSERT(bytes <= _snapEmbedBytes);
    _snapEmbedBytes -= bytes;
    const size_t remaining = snapEmbeds_->size();
    // After an eviction the interval becomes the average drawing time per remaining frame, at
    // least 5. With 3600 seconds and 60 frames left it is 60; with 100 seconds and 40 left the
    // quotient 2 is raised to 5.
    const uint32_t spread = remaining ? counter_[kCounterDrawingSeconds] / static_cast<uint32_t>(remaining) : 0;
    snapInterval_ = spread > 5 ? spread : 5;
  }
}

CGSize SketchStats::snapshotDisplaySize() const {
  const double edge = snapshotDims();
  if (!snapEmbeds_ || snapEmbeds_->empty()) return CGSizeMake(edge, edge);
  // The first frame's canvas size stands for the whole set: 2048 x 1536 gives 96 x 72.
  const SketchStatJPG& any = snapEmbeds_->begin()->second;
  return display_size(any.width, any.height, edge);
}

std::shared_ptr<UIImage> SketchStats::snapShotImage(size_t index) const {
  if (!snapEmbeds_ || index >= snapEmbeds_->size()) return nullptr;
  // The index counts frames by ascending drawing seconds, not by key value.
  auto it = std::next(snapEmbeds_->begin(), static_cast<std::ptrdiff_t>(index));
  return UIImage::imageWithData(NSAny::data(it->second.data));
}

void SketchStats::snapshotGetAnimatedImage(const std::shared_ptr<UIImageView>& view) const {
  if (!view || snapshotCount() == 0) return;
  std::vector<std::shared_ptr<UIImage>> images;
  for (size_t i = 0; i < snapshotCount(); ++i)
    if (auto image = snapShotImage(i)) images.push_back(image);
  view->setAnimationImages(std::move(images));
  // Each stored snapshot accounts for a tenth of a second, so 50 of them play in 5 seconds.
  view->setAnimationDuration(static_cast<double>(snapshotCount()) / 10.0);
  view->startAnimating();
}

NSAny SketchStats::toJSON() const {
  NSAny stats = NSAny::array();
  for (int i = 0; i < kCounterCount; ++i) {
    const uint32_t code = kCodes[i];
    // Undoes fourcc, top byte first. There is no terminator, so the string below is built with an
    // explicit length of 4 and keeps trailing spaces.
    const char token[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    stats.addObject(NSAny::dictionary({{"token", std::string(token, 4)}, {"value", counter_[i]}}));
  }
  NSAny users = NSAny::array();
  for (uint64_t id : userIds_)
    if (id != 0) users.addObject(NSAny::unsignedInteger(id));
  NSAny json = NSAny::dictionary({{"stats", stats}, {"users", users}});
  // A parent of 0 means none, and the key is then left out.
  if (parentSketchId_ != 0) json.setObject(NSAny::unsignedInteger(parentSketchId_), "parent");
  if (videoUrl_) json.setObject(*videoUrl_, "videoUrl");
  return json;
}

// A notification whose object is not a string clears the address. toJSON reports the address, but
// saveToData does not write it.
void SketchStats::videoUploaded(const NSNotification& notification) {
  if (notification.object().isString())
    videoUrl_ = notification.object().string();
  else
    videoUrl_.reset();
}
