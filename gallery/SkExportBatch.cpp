// One bulk export of the gallery (see the header for when it ends).
#include "gallery/SkExportBatch.h"

#include "documents/Slot.h"
#include "gallery/SkSketchExportOperation.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIView.h"
#include "util/IMTemporaryFiles.h"

namespace {

// Compared in operationDropped, which is static and so can run after its batch is gone.
uint64_t gLatestGeneration = 0;  // of the last batch started

}  // namespace

SkExportBatch::SkExportBatch(std::vector<std::shared_ptr<Slot>> slots, std::string format, Done done)
    : slots_(expandSlots(slots)), format_(std::move(format)), done_(std::move(done)) {
  queue_ = std::make_shared<NSOperationQueue>();
  queue_->setMaxConcurrentOperationCount(1);
  scope_ = NSAny::dictionary({{"progress", NSAny(0.0f)}});
}

// Keeps the given order and skips null entries; an empty folder adds nothing. A, a folder of B and
// C, then null gives A, B, C.
std::vector<std::shared_ptr<Slot>> SkExportBatch::expandSlots(const std::vector<std::shared_ptr<Slot>>& slots) {
  std::vector<std::shared_ptr<Slot>> out;
  for (const auto& slot : slots) {
    if (!slot) continue;
    if (!slot->folder()) {
      out.push_back(slot);
      continue;
    }
    for (const auto& child : slot->children()) out.push_back(child);
  }
  return out;
}

std::string SkExportBatch::exportFolder() {
  return NSString::stringByAppendingPathComponent(NSTemporaryDirectory(), "export");
}

void SkExportBatch::removeExportFolder() { NSFileManager::defaultManager()->removeItemAtPath(exportFolder()); }

void SkExportBatch::start(const std::shared_ptr<UIViewController>& presenter) {
  generation_ = ++gLatestGeneration;
  // Leftovers of an earlier export go before this batch takes its hold on the folder.
  removeExportFolder();
  folderHold_ = std::make_shared<IMTemporaryFileHold>(exportFolder());
  if (slots_.empty()) return end(false, {}, {});  // only empty folders: nothing to wait for
  page_ = IMDeckController::initWithLayout("PageBulkExport.json", scope_, IMDeckOptionCancelButton);
  std::weak_ptr<SkExportBatch> weak = weak_from_this();
  page_->setCancelBlock([weak] {
    if (auto self = weak.lock()) self->cancel();
  });
  auto nav = UINavigationController::make(page_);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->view()->setBackgroundColor(IMStyle::color("$body-bg"));
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  page_->setPreferredContentSize(page_->deck()->desiredSize());
  // Cancel stops the batch at the tap: waiting for the page's closing
  // animation would let operations report, or the sheet open, meanwhile.
  if (auto cancelItem = page_->navigationItem().leftBarButtonItem())
    cancelItem->setAction([weak](UIBarButtonItem&) {
      if (auto self = weak.lock()) self->cancel();
    });
  page_->setTitle(NSLocalizedString("Export", ""));
  // Only this completion block holds the batch strongly. The page, the operations and the timer
  // refer to it weakly, so once the page has been presented, the batch lives only while its owner
  // keeps it.
  auto self = shared_from_this();
  if (presenter) presenter->presentViewController(nav, true, [self] { self->createOperations(); });
}

void SkExportBatch::createOperations() {
  // Cancel can be tapped while the page is still sliding in; the batch has then ended and must not
  // create operations.
  if (ended_) return;
  const bool native = format_ != "png" && format_ != "psd";
  std::weak_ptr<SkExportBatch> weak = weak_from_this();
  for (size_t i = 0; i < slots_.size(); ++i) {
    auto op = SkSketchExportOperation::make(slots_[i], format_, &reserved_);
    // Pushed in slot order, so urls_[i] belongs to slots_[i] when both are handed to the caller.
    urls_.push_back(op->url());
    op->setExportIndex(long(i));
    op->setStartBlock([weak, i] {
      if (auto self = weak.lock()) self->startStep(i);
    });
    op->setFinishBlock([weak](float index, float bytes) {
      if (auto self = weak.lock()) self->finishStep(index, bytes);
    });
    // Captures the number instead of the batch, so that the folder can still be cleaned up after
    // the batch has been destroyed.
    op->setDroppedBlock([generation = generation_] { operationDropped(generation); });
    operations_.push_back(op);
    // Native documents can run as soon as they are queued. The others wait for tick(), which runs
    // one on each firing.
    if (native)
      queue_->addOperation(op);
    else
      waiting_.push_back(op);
  }
  if (native) return;
  timer_ = NSTimer::scheduledTimerWithTimeInterval(kTimerInterval, true, [weak](NSTimer&) {
    if (auto self = weak.lock()) self->tick();
  });
}

void SkExportBatch::tick() {
  if (nextIndex_ >= waiting_.size()) {
    if (timer_) timer_->invalidate();
    return;
  }
  im_log("Export timer fired, doing op %zu", nextIndex_);
  // The index and the timer are settled before main() runs, and op is a copy. If main() reports a
  // failure before it returns, stopWaiting() empties waiting_, and nothing here reads it
  // afterwards. With three operations, the third firing stops the timer.
  auto op = waiting_[nextIndex_++];
  if (nextIndex_ == waiting_.size() && timer_) timer_->invalidate();
  op->main();
}

void SkExportBatch::startStep(size_t index) {
  if (ended_ || index >= slots_.size()) return;
  auto image = UIImage::imageWithData(slots_[index]->loadThumbnail());
  // A slot without a readable thumbnail leaves the page as it was, progress included.
  if (!image || !page_) return;
  scope_.setObject(NSAny::object(image), "thumbnail");
  // Counts the slots before this one: the second of four shows 0.25, and the last shows 0.75.
  scope_.setObject(NSAny(float(index) / float(slots_.size())), "progress");
  scope_.setObject(NSAny::unsignedInteger(totalBytes_), "bytes");
  page_->deck()->digest();
}

void SkExportBatch::finishStep(float index, float bytes) {
  if (ended_) return;
  totalBytes_ += uint64_t(bytes);
  // A byte count of zero or less is how an operation reports failure. It ends the batch at once,
  // so reported_ counts successes only.
  if (bytes <= 0) return fail();
  ++reported_;
  (void)index;  // every operation reports once; the count tells the end
  if (reported_ == slots_.size()) end(true, slots_, urls_);
}

void SkExportBatch::fail() {
  failed_ = true;
  // Operations are stopped before the folder is removed, so that no waiting one writes into it
  // again.
  stopWaiting();
  removeExportFolder();
  IMAlertController::alertWithTitle("Error", kFailureMessage);
  end(false, {}, {});  // the page stays until its Cancel
}

void SkExportBatch::operationDropped(uint64_t generation) {
  // Only a failed or cancelled batch has dropped reports; the folder it
  // left is no newer batch's.
  if (generation == gLatestGeneration) removeExportFolder();
}

void SkExportBatch::stopWaiting() {
  queue_->cancelAllOperations();
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
  // PNG and PSD operations never enter the queue, so cancelling the queue would miss them; this
  // loop reaches both kinds.
  for (const auto& op : operations_) op->cancelExport();
  waiting_.clear();
}

void SkExportBatch::cancel() {
  if (succeeded_) return;  // the files are the result now
  stopWaiting();
  removeExportFolder();
  // After a failure `done` has already run and only the page is left to close. A second Cancel
  // also ends up here.
  if (ended_) {
    if (page_) page_->dismissWithCompletion(nullptr);
    return;
  }
  end(true, {}, {});
}

void SkExportBatch::end(bool dismiss, std::vector<std::shared_ptr<Slot>> slots, std::vector<std::string> urls) {
  if (ended_) return;
  ended_ = true;
  // Must be read before urls is moved into the block below, which leaves the vector without its
  // contents.
  succeeded_ = !urls.empty();
  // The block takes over the folder hold, so the folder stays held through the page's closing
  // animation and until `done` has returned.
  auto finish = [done = std::move(done_), slots = std::move(slots), urls = std::move(urls),
                 hold = std::move(folderHold_)]() mutable {
    if (done) done(std::move(slots), std::move(urls));
  };
  done_ = nullptr;
  if (dismiss && page_) return page_->dismissWithCompletion(std::move(finish));
  finish();
}
