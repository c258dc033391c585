#pragma once
// What was done to one drawing: 47 counters keyed by four-character codes,
// small JPEGs of the brushes and reference images used, a time-lapse of
// 96-pixel snapshots, contributing users, content identifiers and the parent
// drawing, stored as the chunked "saks" blob (docs/sketch-stats.md). The
// counters carry a salted MD5, so a blob edited by hand loads with them 0.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "documents/stats/SketchStatJPG.h"
#include "platform/cg/cg_context.h"
#include "platform/foundation/ns_any.h"

class NSNotification;
class UIImage;
class UIImageView;

// Posted with the uploaded time-lapse video's address as its object.
inline constexpr const char* IMVideoUploadedNotification = "IMVideoUploadedNotification";

// The 16 bytes that follow the counters into the digest; the preview
// program reads blobs with the same constant.
inline constexpr std::array<uint8_t, 16> kSketchStatsSalt = {0x49, 0x6e, 0x6b, 0x6d, 0x6f, 0x6f, 0x72, 0x2d,
                                                             0x73, 0x61, 0x6b, 0x73, 0x9d, 0x3e, 0x51, 0xc7};

// Embedded images in insertion order, keyed by the MD5 of their JPEG bytes.
using SketchStatEmbeds = std::vector<std::pair<std::string, SketchStatJPG>>;

class SketchStats : public std::enable_shared_from_this<SketchStats> {
 public:
  static constexpr int kCounterCount = 47;
  static constexpr int kNoAction = 47;
  static constexpr uint32_t kEmbedBudget = 65536;
  static constexpr uint32_t kSnapBudget = 262144;
  static constexpr int kUserIdCount = 8;
  // Counter codes in index order ("cp  " is 0x63702020).
  static const std::array<uint32_t, kCounterCount> kCodes;
  // Counter of each tool's strokes, for tools 0..12.
  static const std::array<int, 13> kToolCounters;

  // A cleared object that takes IMVideoUploadedNotification.
  static std::shared_ptr<SketchStats> create();
  SketchStats();
  ~SketchStats();

  // Where the drawing-time count learns whether a live stream runs; the
  // application installs the live stream's answer, programs without one
  // never count streaming time.
  static void setStreamingCheck(std::function<bool()> check);

  void clear();
  void performAction(int index);
  uint32_t getValue(int index) const;
  void setValue(uint32_t value, int index);
  int lastAction() const { return lastAction_; }

  void addUserId(uint64_t userId);
  const std::array<uint64_t, kUserIdCount>& userIds() const { return userIds_; }
  void addContentUuid(const std::string& uuid);
  const std::vector<std::string>& uuids() const { return uuids_; }
  void setParentSketchId(uint64_t parentId) { parentSketchId_ = parentId; }
  uint64_t parentSketchId() const { return parentSketchId_; }

  // Tip and pattern image paths (empty for none) of the brush `uuid`.
  void brushAddAlpha(const std::string& alphaPath, const std::string& patternPath,
                     const std::optional<std::string>& uuid);
  size_t brushCount() const { return brushEmbeds_ ? brushEmbeds_->size() : 0; }
  std::shared_ptr<UIImage> brushAtIndex(size_t index, CGSize* size) const;
  void imageAdd(const std::shared_ptr<UIImage>& image);
  size_t imageCount() const { return imageEmbeds_ ? imageEmbeds_->size() : 0; }
  std::shared_ptr<UIImage> imageAtIndex(size_t index, CGSize* size) const;
  uint32_t brushEmbedBytes() const { return _brushEmbedBytes; }
  uint32_t imageEmbedBytes() const { return _imageEmbedBytes; }
  const std::optional<SketchStatEmbeds>& brushEmbeds() const { return brushEmbeds_; }
  const std::optional<SketchStatEmbeds>& imageEmbeds() const { return imageEmbeds_; }
  const std::optional<std::string>& currentBrushUuid() const { return currentBrushUuid_; }

  static int snapshotDims() { return 96; }
  bool snapshotReady() const;
  void snapshotAdd(const CGContextRef& context, CGSize canvasSize, bool flip);
  size_t snapshotCount() const { return snapEmbeds_ ? snapEmbeds_->size() : 0; }
  CGSize snapshotDisplaySize() const;
  std::shared_ptr<UIImage> snapShotImage(size_t index) const;
  void snapshotGetAnimatedImage(const std::shared_ptr<UIImageView>& view) const;
  uint32_t snapEmbedBytes() const { return _snapEmbedBytes; }
  double snapInterval() const { return snapInterval_; }
  const std::optional<std::map<uint32_t, SketchStatJPG>>& snapEmbeds() const { return snapEmbeds_; }

  // JPEG of the image stretched to size x size (mirrored vertically with
  // flip), zero-padded to a multiple of 4 bytes; empty when it fails.
  static NSBytes scaleAndCompressImage(const std::shared_ptr<UIImage>& image, int size, double compression, bool flip);
  // Removes the entry at rand() % count and returns its JPEG length (0 when
  // there is none).
  static uint32_t trimRandomImageData(SketchStatEmbeds& embeds);
  static uint32_t trimRandomImageData(std::map<uint32_t, SketchStatJPG>& embeds);

  // False for a wrong magic, a cut pair list or a digest that does not
  // match (counters then 0, everything else kept); fewer than 28 bytes load
  // as empty statistics and true.
  bool loadFromData(const NSBytes& data);
  void load(const std::string& path);
  NSBytes saveToData() const;
  bool save(const std::string& path) const;
  // {"stats": [{"token", "value"} x 47], "users": [...], "parent"?, "videoUrl"?}
  NSAny toJSON() const;

  void videoUploaded(const NSNotification& notification);
  const std::optional<std::string>& videoUrl() const { return videoUrl_; }

 private:
  void addEmbed(bool brush, const std::shared_ptr<UIImage>& image);
  void trimEmbeds(bool brush);
  void loadPairs(const NSBytes& data, uint32_t count);
  void loadChunks(const NSBytes& data, size_t pos);
  void loadImagesChunk(std::optional<SketchStatEmbeds>& embeds, uint32_t& total, const uint8_t* body, const uint8_t* term);
  void loadSnapshotsChunk(const uint8_t* body, const uint8_t* term);
  void loadUsersChunk(const uint8_t* body, const uint8_t* term);
  void loadUsers64Chunk(const uint8_t* body, const uint8_t* term);
  void loadUuidsChunk(const uint8_t* body, const uint8_t* term);
  void loadParentChunk(const uint8_t* body, const uint8_t* term);
  NSBytes saveImagesChunk(const SketchStatEmbeds& embeds) const;
  NSBytes saveSnapshotsChunk() const;
  NSBytes saveUuidChunk() const;
  NSBytes saveUsers64Chunk() const;

  std::optional<SketchStatEmbeds> brushEmbeds_;
  uint32_t _brushEmbedBytes = 0;
  std::array<uint32_t, kCounterCount> counter_{};
  std::optional<std::string> currentBrushUuid_;
  int lastAction_ = kNoAction;
  double lastSnapshotTime_ = 0;
  double lastTime_ = 0;
  std::optional<SketchStatEmbeds> imageEmbeds_;
  uint32_t _imageEmbedBytes = 0;
  uint64_t parentSketchId_ = 0;
  std::optional<std::map<uint32_t, SketchStatJPG>> snapEmbeds_;
  uint32_t _snapEmbedBytes = 0;
  double snapInterval_ = 5;
  std::array<uint64_t, kUserIdCount> userIds_{};
  std::vector<std::string> uuids_;
  std::optional<std::string> videoUrl_;
};
