#pragma once
// SkDocument: the document of one live shared drawing. It owns an engine
// state (1536 x 2048) for its whole life, turns the engine's events into
// change counts and the "Doc…" notifications, hosts and announces the
// session to the community service, and saves the history and the tiles as
// the entries of one stored zip. The stored drawing is never read back.
//
// The local participant is the signed-in community user: the id is
// `IMNetwork::currentUserId()` (0 when nobody is signed in) and the name the
// user information's "username" text ("" when there is none).
//
//   auto doc = SkDocument::make(path);
//   doc->openWithCompletionHandler([](bool ok) { ... });
//   if (!doc->startHosting()) { ... the server did not start ... }
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIDocument.h"
#include "sk/sk_event.h"

class NSFileWrapper;
class NSTimer;
class UIImage;
struct sk_image_s;
struct sk_state_s;
struct SaveContext;

inline const NSNotificationName DocConnected = "DocConnected";
inline const NSNotificationName DocDisconnected = "DocDisconnected";
inline const NSNotificationName DocSyncBegin = "DocSyncBegin";
inline const NSNotificationName DocSyncEnd = "DocSyncEnd";
inline const NSNotificationName DocSyncProgress = "DocSyncProgress";

class SkDocument : public UIDocument {
 public:
  using ImageBlock = std::function<void(std::shared_ptr<UIImage> image)>;

  static constexpr uint32_t kCanvasWidth = 1536, kCanvasHeight = 2048;
  static constexpr uint16_t kSessionPort = 8089;
  static constexpr uint32_t kProtocolVersion = 20190722;
  static constexpr int kAnnouncedThumbnailSize = 192;
  static constexpr double kJpegQuality = 0.75;
  static constexpr double kUpdateInterval = 60.0;

  // The document for `fileURL` (a path); made through `make` so that it is
  // shared from the start.
  explicit SkDocument(std::string fileURL);
  static std::shared_ptr<SkDocument> make(std::string fileURL) { return std::make_shared<SkDocument>(std::move(fileURL)); }
  ~SkDocument() override;

  // Starts the engine's server on `port` (the session port; tests pass 0)
  // and, when it runs, announces the session and refreshes the announcement
  // every 60 seconds until the document goes. False (nothing announced) when
  // the server did not start.
  bool startHosting(uint16_t port = kSessionPort);
  void undo();
  void redo();
  double width() const;
  double height() const;
  // The composite read back at the level that keeps both sides within
  // 2 x `size` + 1; the completion runs once on the main thread, with none
  // when there is no image.
  void thumbnail(int size, ImageBlock completion);

  bool hasUnsavedChanges() const override;
  // The save: the engine's new entries go into the container, and what is
  // written is a frozen copy of it (entries share their bytes), turned into
  // the stored zip by `writeContents` on the save queue.
  NSAny contentsForType(const std::string& typeName, NSErrorPtr* error) override;
  bool writeContents(const NSAny& contents, const std::string& url, NSErrorPtr* error) override;
  bool loadFromContents(const NSAny& contents, const std::string& typeName, NSErrorPtr* error) override;
  // A file that does not exist yet is a new, empty session: the open
  // succeeds once; any other file is read and succeeds or fails once.
  bool readFromURL(const std::string& url, NSErrorPtr* error) override;
  void autosaveWithCompletionHandler(Completion completion) override;

  sk_state_s* state() const { return state_; }
  const std::string& sessionRoomKey() const { return sessionRoomKey_; }
  int64_t savedHistoryCount() const { return savedHistoryCount_; }
  std::shared_ptr<NSFileWrapper> fileWrapper() const { return fileWrapper_; }
  // The read-back level for `size` on this canvas.
  static uint32_t thumbnailLevel(uint32_t width, uint32_t height, int size);

 private:
  static void onEvent(void* user, sk_state_s* state, sk_event_t event, uint32_t size, const void* payload);
  static int saveExists(void* user, const char* name);
  static void saveWrite(void* user, const char* name, uint32_t length, const void* bytes);
  static void thumbnailReady(void* user, sk_image_s* image);
  std::weak_ptr<SkDocument> weakSelf();
  // The announced thumbnail as Base64 JPEG text ("" when there is none),
  // handed to `next` on the main queue.
  void thumbnailText(std::function<void(std::string text)> next);
  void announce(const std::string& ip, uint16_t port, const std::string& thumbnail);
  void refresh();
  void dropStaleEntries(const SaveContext& context);

  std::shared_ptr<NSFileWrapper> fileWrapper_;
  int64_t savedHistoryCount_ = 0;
  std::shared_ptr<NSTimer> sessionUpdateTimer_;
  std::string sessionRoomKey_;
  sk_state_s* state_ = nullptr;
  uint16_t hostedPort_ = 0;
};
