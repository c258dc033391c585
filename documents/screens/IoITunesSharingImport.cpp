// The file-sharing screen's batch import: every document of a shared folder
// or zip archive into a new slot, on the screen's queue, inside a
// background task, with the progress panel. Archive members are streamed
// by IMZip (declared and inflated sizes, CRC, safe names) into a fresh
// temporary file, never held whole in memory; the file is removed after
// each member whatever happened.
#include <memory>

#include "util/IMTemporaryFiles.h"
#include "documents/IMZip.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "documents/screens/IoITunesSharing.h"
#include "panels/IMAlertController.h"
#include "platform/dispatch/NSOperation.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"

namespace {

// The import block fills this on the queue, and the main queue reads it after the operation has
// ended, so it carries no lock.
struct Tally {
  int succeeded = 0;
  int failed = 0;
  // The conditional yields the member itself, not a copy, so the increment lands in succeeded or
  // failed.
  void count(bool imported) { ++(imported ? succeeded : failed); }
};

using Progress = std::function<void(int n, int total)>;

bool imported(const std::string& path, const NSAny& name) {
  return SketchSaveSlots::importToSlotFromFile(path, NSAny(), name, false, nullptr).isString();
}

// The total is the count the caller already had, not a fresh count of the folder; it serves the
// label and the bar and does not limit the loop.
void importFolder(const std::string& folder, int total, const NSOperation& op, const Progress& progress,
                  Tally& tally) {
  int n = 0;
  for (const auto& name : NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder)) {
    // Skipped before the number goes up, so other files enter neither the progress nor the tally.
    if (!IoITunesSharing::isDocumentName(name)) continue;
    // Cancelling takes effect between documents: the one in hand is finished, and the rest count
    // neither as imported nor as failed.
    if (op.isCancelled()) return;
    // Reported before the import, so the label names the document in work: the first of 4 shows
    // 0.25, and the bar is full while the last one still runs.
    progress(++n, total);
    tally.count(imported(NSString::stringByAppendingPathComponent(folder, name), NSAny()));
  }
}

// Picks out the documents before extracting any, because the total has to be known for the first
// progress report.
void importArchive(const std::string& archive, const NSOperation& op, const Progress& progress, Tally& tally) {
  const auto zip = IMZip::zipFromFile(archive);
  if (!zip) return;
  std::vector<IMZipEntry> members;
  for (auto& entry : zip->allEntries())
    if (IoITunesSharing::isArchivedDocument(entry.name)) members.push_back(std::move(entry));
  const int total = int(members.size());
  // Only the folder part of this temporary name is used; the folder has to exist before the first
  // member is written.
  Util::createPath(NSString::stringByDeletingLastPathComponent(Util::getTempFilename()));
  int n = 0;
  for (const auto& member : members) {
    if (op.isCancelled()) return;
    progress(++n, total);
    // Declared inside the loop, so each member gets its own name and its own hold, which ends with
    // the turn.
    const IMTemporaryFileHold temp(Util::getTempFilename());
    // Evaluated left to right: an unreadable member is not extracted and a failed extraction is
    // not imported, and either one counts as a failure.
    const bool ok = member.readable && zip->writeFileToPath(member.name, temp.path()) &&
                    imported(temp.path(), NSAny(member.name));
    tally.count(ok);
    NSFileManager::defaultManager()->removeItemAtPath(temp.path(), nullptr);
  }
}

}  // namespace

void IoITunesSharing::showProgressView() {
  const CGRect frame = table_->frame();
  // The panel starts one width to the right and the table leaves one width to the left: with a
  // frame at 0 and 320 wide, they start at 320 and end at -320.
  progressContainerView_->setFrame(CGRectOffset(frame, frame.size.width, 0));
  view()->addSubview(progressContainerView_);
  view()->sendSubviewToBack(table_);
  // The animation blocks hold the two views themselves, so they do not depend on the screen still
  // being there.
  auto table = table_;
  auto panel = progressContainerView_;
  UIView::animateWithDuration(
      0.25,
      [table, panel, frame] {
        table->setFrame(CGRectOffset(frame, -frame.size.width, 0));
        panel->setFrame(frame);
      },
      [table](bool) { table->removeFromSuperview(); });
}

void IoITunesSharing::endBackgroundTask() {
  // Both the expiration handler and the completion block come here; the reset to invalid below
  // makes the second call do nothing.
  if (backgroundTask_ == UIBackgroundTaskInvalid) return;
  if (auto app = UIApplication::sharedApplication()) app->endBackgroundTask(backgroundTask_);
  backgroundTask_ = UIBackgroundTaskInvalid;
}

void IoITunesSharing::startBatchImport() {
  showProgressView();
  auto self = std::static_pointer_cast<IoITunesSharing>(shared_from_this());
  // The blocks below hold the screen weakly, since it keeps the queue that runs them and a strong
  // hold would tie its lifetime to the import.
  std::weak_ptr<IoITunesSharing> weak = self;
  if (auto app = UIApplication::sharedApplication())
    backgroundTask_ = app->beginBackgroundTaskWithExpirationHandler([weak] {
      if (auto s = weak.lock()) {
        // This only asks the import to stop; its completion block still runs later and finds the
        // background task already ended.
        s->queue_->cancelAllOperations();
        s->endBackgroundTask();
      }
    });
  const std::string path = entryPath(importDirectory_);
  const auto count = sketchCountForDirectory_.find(importDirectory_);
  // Having an entry in the count map is what marks a folder, even with a count of 0; everything
  // else is opened as an archive.
  const bool folder = count != sketchCountForDirectory_.end();
  const int folderTotal = folder ? int(count->second) : 0;
  auto op = std::make_shared<NSBlockOperation>();
  // The block is stored in the operation, so a strong pointer here would make the operation keep
  // itself alive.
  std::weak_ptr<NSOperation> weakOp = op;
  auto tally = std::make_shared<Tally>();
  op->addExecutionBlock([weak, weakOp, tally, path, folder, folderTotal] {
    auto operation = weakOp.lock();
    if (!operation) return;
    const char* label = folder ? "Importing sketch %d of %d..." : "Extracting sketch %d of %d...";
    const Progress progress = [weak, label](int n, int total) {
      // The views may only be touched on the main queue, and the screen can go away before this
      // runs, hence the second lock.
      dispatch_async(dispatch_get_main_queue(), [weak, label, n, total] {
        auto s = weak.lock();
        if (!s) return;
        s->progressView_->setProgress(total > 0 ? float(n) / float(total) : 0.f);
        s->progressLabel_->setText(ns_format(label, n, total));
      });
    };
    if (folder) importFolder(path, folderTotal, *operation, progress, *tally);
    else importArchive(path, *operation, progress, *tally);
  });
  // Also runs for an operation cancelled before it started.
  op->setCompletionBlock([weak, tally] {
    // The main queue is serial, so the progress updates queued by the import have run before this.
    dispatch_async(dispatch_get_main_queue(), [weak, tally] {
      auto s = weak.lock();
      if (!s) return;
      s->endBackgroundTask();
      const Tally result = *tally;
      s->dismissViewControllerAnimated(true, [result] {
        if (result.failed == 0) return;
        IMAlertController::alertWithTitle(
            "Import completed", ns_format("%d sketches imported successfully. %d other sketches failed to import.",
                                          result.succeeded, result.failed));
      });
    });
  });
  // Added last, because the queue may start the operation at once and both blocks must be in place
  // by then.
  queue_->addOperation(op);
}
