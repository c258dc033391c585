// Opening, saving and autosaving a document. Reads run on a global queue and
// report on the main queue; saves ask for the contents on the main thread and
// write them on the document's serial save queue (an atomic write, so a
// killed save leaves the older file). The document stays alive until an
// open's or a save's completion has run, and is always released on the main
// queue; a pending autosave holds it weakly.
#include "platform/uikit/UIDocument.h"

#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"

UIDocument::~UIDocument() {
  if (autosaveTimer_) autosaveTimer_->invalidate();
}

void UIDocument::openWithCompletionHandler(Completion completion) {
  auto self = shared_from_this();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, completion] {
    NSErrorPtr error;
    const bool read = self->readFromURL(self->fileURL(), &error);
    dispatch_async(dispatch_get_main_queue(), [self, completion, read] {
      bool ok = read;
      if (ok && self->readContents_.isData()) {
        NSErrorPtr loadError;
        ok = self->loadFromContents(self->readContents_, "", &loadError);
      }
      self->readContents_ = NSAny();
      self->open_ = ok;
      if (completion) completion(ok);
    });
  });
}

bool UIDocument::readFromURL(const std::string&, NSErrorPtr* error) { return readWhole(error); }

bool UIDocument::readWhole(NSErrorPtr* error) {
  readContents_ = ns_data_with_contents_of_file(fileURL_, error);
  return readContents_.isData();
}

bool UIDocument::loadFromContents(const NSAny&, const std::string&, NSErrorPtr* error) {
  ns_set_error(error, NSCocoaErrorDomain, NSFileReadUnknownError, "Nothing reads " + fileURL_);
  return false;
}

NSAny UIDocument::contentsForType(const std::string&, NSErrorPtr* error) {
  ns_set_error(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "Nothing writes " + fileURL_);
  return NSAny();
}

bool UIDocument::writeContents(const NSAny& contents, const std::string& url, NSErrorPtr* error) {
  if (contents.isData()) return ns_data_write_to_file(contents, url, true, error);
  ns_set_error(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "Nothing writes " + url);
  return false;
}

void UIDocument::saveToURL(const std::string& url, UIDocumentSaveOperation, Completion completion) {
  NSErrorPtr error;
  NSAny contents = contentsForType("", &error);
  if (contents.isNil()) {
    if (completion) dispatch_async(dispatch_get_main_queue(), [completion] { completion(false); });
    return;
  }
  const bool own = url == fileURL_;
  if (own) updateChangeCount(UIDocumentChangeCleared);
  if (!saveQueue_) saveQueue_ = dispatch_queue_create("UIDocument save");
  auto self = shared_from_this();
  dispatch_async(saveQueue_, [self, contents = std::move(contents), url, own, completion]() mutable {
    NSErrorPtr writeError;
    const bool ok = self->writeContents(contents, url, &writeError);
    contents = NSAny();
    // The last reference may be this one: hand it to the main queue.
    dispatch_async(dispatch_get_main_queue(), [self = std::move(self), ok, own, completion] {
      if (!ok && own) self->updateChangeCount(UIDocumentChangeDone);
      if (completion) completion(ok);
    });
  });
}

void UIDocument::autosaveWithCompletionHandler(Completion completion) {
  if (autosaveTimer_) autosaveTimer_->invalidate();
  autosaveTimer_.reset();
  if (!hasUnsavedChanges()) {
    if (completion) dispatch_async(dispatch_get_main_queue(), [completion] { completion(true); });
    return;
  }
  saveToURL(fileURL_, UIDocumentSaveForOverwriting, std::move(completion));
}

void UIDocument::updateChangeCount(UIDocumentChangeKind kind) {
  switch (kind) {
    case UIDocumentChangeCleared:
      changeCount_ = 0;
      return;
    case UIDocumentChangeUndone:
      --changeCount_;
      break;
    case UIDocumentChangeDone:
    case UIDocumentChangeRedone:
      ++changeCount_;
      break;
  }
  std::weak_ptr<UIDocument> weak = weak_from_this();
  // A change made while the document is being made is counted; the first
  // change once it is shared schedules the autosave.
  if (autosavePending() || weak.expired()) return;
  autosaveTimer_ = NSTimer::scheduledTimerWithTimeInterval(kAutosaveDelay, false, [weak](NSTimer&) {
    if (auto self = weak.lock()) self->autosaveWithCompletionHandler(nullptr);
  });
}

bool UIDocument::autosavePending() const { return autosaveTimer_ && autosaveTimer_->isValid(); }
