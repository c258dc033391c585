// The live document's life, events, undo and save. The save writes what the
// engine reports into the document's container: names already there are
// skipped (a tile's name carries its version, so a name never changes its
// bytes), "h" is replaced, and tiles the snapshot no longer holds are
// dropped, so the file keeps one copy of the drawing. Main thread only, but
// for `writeContents`, which zips a frozen copy of the container on the save
// queue.
#include "live/SkDocument.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "community/IMNetwork.h"
#include "live/SaveContext.h"
#include "live/SkSessionArchive.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "sk/sk_canvas.h"
#include "sk/sk_history.h"
#include "sk/sk_state.h"

namespace {

// Ties one engine state to a document that can be saved. Engine events arrive through one static
// callback, which records history changes and passes connection and sync events on as
// notifications. A save takes a snapshot on the main thread, lets the engine add its missing
// entries to a container kept between saves, drops the stale ones, and hands a copy to the save
// queue to be zipped and written. The history count noted at the snapshot decides whether the
// drawing counts as saved, and a failed write resets it.
std::string localUserName() {
  const NSAny name = IMNetwork::currentUserInfo()["username"];
  return name.isString() ? name.stringValue() : std::string();
}

}  // namespace

SkDocument::SkDocument(std::string fileURL) : UIDocument(std::move(fileURL)) {
  state_ = sk_state_create(kCanvasWidth, kCanvasHeight);
  sk_state_watch(state_, &SkDocument::onEvent, this);
  sk_state_set_user_info(state_, IMNetwork::currentUserId(), localUserName().c_str(), "");
}

// The timer and the watch end first, so neither can call into a document that is being torn down.
// As the owner, the document destroys the state, where the other holders merely release a
// reference.
SkDocument::~SkDocument() {
  if (sessionUpdateTimer_) sessionUpdateTimer_->invalidate();
  sk_state_unwatch(state_, &SkDocument::onEvent, this);
  sk_state_destroy(state_);
}

std::weak_ptr<SkDocument> SkDocument::weakSelf() {
  return std::static_pointer_cast<SkDocument>(shared_from_this());
}

void SkDocument::onEvent(void* user, sk_state_s*, sk_event_t event, uint32_t size, const void* payload) {
  auto* self = static_cast<SkDocument*>(user);
  auto center = NSNotificationCenter::defaultCenter();
  switch (event) {
    case sk_event_history_changed:
      self->updateChangeCount(UIDocumentChangeDone);
      break;
    case sk_event_connected:
      center->postNotificationName(DocConnected);
      break;
    case sk_event_disconnected:
      center->postNotificationName(DocDisconnected);
      break;
    case sk_event_sync_begin:
      center->postNotificationName(DocSyncBegin);
      break;
    case sk_event_sync_end:
      center->postNotificationName(DocSyncEnd);
      break;
    case sk_event_sync_progress: {
      // The payload is raw bytes, so it is copied out instead of being read through a cast
      // pointer. One that is absent or too short reports a progress of 0.
      float share = 0;
      if (size >= sizeof share && payload) std::memcpy(&share, payload, sizeof share);
      center->postNotificationName(DocSyncProgress, NSAny(share));
      break;
    }
    default:
      break;
  }
}

void SkDocument::undo() {
  if (sk_state_undo(state_)) updateChangeCount(UIDocumentChangeUndone);
}

void SkDocument::redo() {
  if (sk_state_redo(state_)) updateChangeCount(UIDocumentChangeRedone);
}

double SkDocument::width() const { return sk_canvas_get_width(sk_state_get_canvas(state_)); }

double SkDocument::height() const { return sk_canvas_get_height(sk_state_get_canvas(state_)); }

bool SkDocument::hasUnsavedChanges() const {
  // Compares history counts and does not consult the change count. Saved at 12 and now at 15 means
  // unsaved; -1 marks a failed write and means unsaved whatever the count is.
  const int64_t count = sk_history_get_count(sk_state_get_history(state_));
  return savedHistoryCount_ < 0 || savedHistoryCount_ != count;
}

bool SkDocument::readFromURL(const std::string& url, NSErrorPtr* error) {
  struct stat st{};
  // Any failure other than a missing path goes on to the normal read, which can report it. A
  // symbolic link whose target is gone still counts as existing, since lstat does not follow it.
  if (::lstat(url.c_str(), &st) != 0 && errno == ENOENT) return true;  // a new session
  return UIDocument::readFromURL(url, error);
}

bool SkDocument::loadFromContents(const NSAny&, const std::string&, NSErrorPtr*) {
  updateChangeCount(UIDocumentChangeDone);
  return true;
}

void SkDocument::autosaveWithCompletionHandler(Completion completion) {
  UIDocument::autosaveWithCompletionHandler(std::move(completion));
  im_log("Autosaving");
}

NSAny SkDocument::contentsForType(const std::string&, NSErrorPtr*) {
  if (!fileWrapper_) fileWrapper_ = NSFileWrapper::initDirectoryWithFileWrappers({});
  SaveContext context;
  context.fileWrapper = fileWrapper_;
  for (const auto& [name, child] : fileWrapper_->fileWrappers()) {
    // Leaving out "h" makes saveExists answer 0 for it, so the engine writes the history again on
    // each save, while tiles already stored are skipped.
    if (name != "h") context.fileNames.insert(name);
  }
  context.historyCount = sk_history_get_count(sk_state_get_history(state_));
  // Noted before the write has succeeded; writeContents sets it back to -1 if the write fails.
  savedHistoryCount_ = context.historyCount;
  {
    // The scope releases the snapshot as soon as the engine has finished with it, before the
    // container is tidied.
    SkDocumentSnapshot holder;
    holder.snapshot = sk_snapshot_create(state_, sk_snapshot_flag_with_history);
    sk_snapshot_save(holder.snapshot, &context, &SkDocument::saveExists, &SkDocument::saveWrite);
  }
  dropStaleEntries(context);
  // A separate directory is handed over because the next save may add or remove entries in the
  // kept container while the save queue is still zipping this one.
  return NSAny::object(NSFileWrapper::initDirectoryWithFileWrappers(fileWrapper_->fileWrappers()));
}

bool SkDocument::writeContents(const NSAny& contents, const std::string& url, NSErrorPtr* error) {
  const auto directory = contents.objectAs<NSFileWrapper>();
  const NSAny archive = directory ? sk_session_archive(*directory) : NSAny();
  if (archive.isData() && ns_data_write_to_file(archive, url, true, error)) return true;
  if (!archive.isData()) {
    ns_set_error(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "The session does not fit one file: " + url);
  }
  // The drawing is not on disk: it stays unsaved, so the next autosave tries
  // again (queued before the save's own completion).
  auto self = std::static_pointer_cast<SkDocument>(shared_from_this());
  // This runs on the save queue, but the count belongs to the main thread, so the reset is sent
  // there. The strong pointer keeps the document alive until it has run.
  dispatch_async(dispatch_get_main_queue(), [self = std::move(self)] { self->savedHistoryCount_ = -1; });
  return false;
}

int SkDocument::saveExists(void* user, const char* name) {
  auto* context = static_cast<SaveContext*>(user);
  // The name is noted whatever the answer, because being asked about shows that the snapshot still
  // uses it. Without this, a skipped tile would be dropped as stale.
  context->heldNames.insert(name);
  return context->fileNames.count(name) ? 1 : 0;
}

void SkDocument::saveWrite(void* user, const char* name, uint32_t length, const void* bytes) {
  auto* context = static_cast<SaveContext*>(user);
  // What gets recorded is the name the container returns for the entry, so the later clean-up
  // looks for the name actually stored.
  const std::string entry = context->fileWrapper->addRegularFileWithContents(NSAny::data(bytes, length), name);
  context->fileNames.insert(entry);
  context->heldNames.insert(entry);
}

// Must run after the snapshot has been saved, since that is what fills the held names; with an
// empty set every entry would go. Names are collected first so the container does not change while
// it is being walked. With a, b and h stored and a and h held, only b is removed.
void SkDocument::dropStaleEntries(const SaveContext& context) {
  std::vector<std::string> stale;
  for (const auto& [name, child] : fileWrapper_->fileWrappers()) {
    if (!context.heldNames.count(name)) stale.push_back(name);
  }
  for (const auto& name : stale) fileWrapper_->removeFileWrapper(name);
}
