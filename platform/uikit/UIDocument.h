#pragma once
// UIDocument: a document object for one file URL (a path). Opening reads the
// file on a background queue through `readFromURL` (which a subclass
// overrides, or leaves to read the file whole into `loadFromContents`) and
// then tells the completion, on the main queue, whether it succeeded.
// Saving asks the subclass for `contentsForType` on the main thread and
// writes them on the document's own serial queue through `writeContents`
// (bytes atomically: a killed save leaves the older file), so the main
// thread pays only for gathering the contents. A
// recorded change schedules one autosave `kAutosaveDelay` seconds later on
// the main run loop; a save clears the change count.
//
//   auto doc = std::make_shared<MyDocument>(url);
//   doc->openWithCompletionHandler([](bool ok) { ... });
//   doc->updateChangeCount(UIDocumentChangeDone);   // autosaves later
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"

class DispatchQueue;
class NSTimer;

enum UIDocumentChangeKind : int {
  UIDocumentChangeDone = 0,
  UIDocumentChangeUndone = 1,
  UIDocumentChangeRedone = 2,
  UIDocumentChangeCleared = 3,
};

enum UIDocumentSaveOperation : int {
  UIDocumentSaveForCreating = 0,
  UIDocumentSaveForOverwriting = 1,
};

class UIDocument : public std::enable_shared_from_this<UIDocument> {
 public:
  using Completion = std::function<void(bool success)>;
  // Seconds between the first unsaved change and the autosave it schedules.
  static constexpr double kAutosaveDelay = 5.0;

  explicit UIDocument(std::string fileURL) : fileURL_(std::move(fileURL)) {}
  virtual ~UIDocument();
  UIDocument(const UIDocument&) = delete;
  UIDocument& operator=(const UIDocument&) = delete;

  const std::string& fileURL() const { return fileURL_; }
  bool isOpen() const { return open_; }

  // Reads the document on a global queue; the completion (may be empty)
  // runs on the main queue with the result of the read.
  virtual void openWithCompletionHandler(Completion completion);

  // The read that opening runs: true when the document was read. The base
  // class reads the file whole and hands it to `loadFromContents` on the
  // main queue; a missing file fails.
  virtual bool readFromURL(const std::string& url, NSErrorPtr* error);
  // Takes the file's bytes; the base class refuses them.
  virtual bool loadFromContents(const NSAny& contents, const std::string& typeName, NSErrorPtr* error);
  // What a save writes, gathered on the main thread; the base class has
  // none (the save fails). Must not change once returned: it is written on
  // another thread.
  virtual NSAny contentsForType(const std::string& typeName, NSErrorPtr* error);
  // Writes the contents to `url` on the document's save queue; the base
  // class writes data atomically and refuses anything else.
  virtual bool writeContents(const NSAny& contents, const std::string& url, NSErrorPtr* error);

  // Main thread. Asks for the contents, then writes them to `url` in the
  // background; the completion (may be empty) runs on the main queue with
  // the outcome. Saving to the document's own file clears the change count
  // at once; a failed write counts a change again.
  virtual void saveToURL(const std::string& url, UIDocumentSaveOperation operation, Completion completion);
  // Saves to the document's own file when there are unsaved changes;
  // success without writing otherwise.
  virtual void autosaveWithCompletionHandler(Completion completion);

  // Records a change (done, undone, redone) or clears the count; any but a
  // clear schedules an autosave unless one is pending.
  void updateChangeCount(UIDocumentChangeKind kind);
  virtual bool hasUnsavedChanges() const { return changeCount_ != 0; }
  int changeCount() const { return changeCount_; }
  // Whether an autosave is scheduled.
  bool autosavePending() const;

 private:
  bool readWhole(NSErrorPtr* error);
  std::string fileURL_;
  bool open_ = false;    // main queue only
  int changeCount_ = 0;  // main queue only
  std::shared_ptr<NSTimer> autosaveTimer_;
  NSAny readContents_;   // between the background read and the main-queue load
  std::shared_ptr<DispatchQueue> saveQueue_;  // made by the first save
};
