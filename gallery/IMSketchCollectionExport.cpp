// The older gallery's bulk export of every sketch into the public Documents
// folder: the format question, the progress page, one operation per sketch
// on a queue of width 1, and the closing alerts. A batch ends once: when
// every sketch has reported, at the first failure, or on Cancel; reports
// after its end change nothing and show nothing.
#include <set>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "documents/Util.h"
#include "gallery/IMSketchCollectionController.h"
#include "gallery/IMSketchExportOperation.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"

// Carries one bulk export from the format question to its closing alert, with this struct as the
// state the steps share. onBulkExport asks for the format, performBulkExport builds the state and
// presents the progress page, and startBulkExport queues one operation per sketch. The operations
// report back through exportStarted and exportFinished, which update the totals and the page. The
// blocks hold the state by shared pointer, so it can outlive the page, which it refers to only
// weakly.
struct IMBulkExportState {
  std::vector<std::shared_ptr<Slot>> slots;
  std::string format;
  NSAny scope;
  std::weak_ptr<IMDeckController> page;
  std::shared_ptr<std::set<std::string>> reserved = std::make_shared<std::set<std::string>>();
  uint64_t totalBytes = 0;
  size_t reported = 0;
  bool ended = false;
};

namespace {

// Refreshes the page by writing into the scope it was built from and then digesting its deck.
// Progress counts the sketches before this one: with 4 sketches the values are 0, 0.25, 0.5 and
// 0.75, so 1 is never set here.
void exportStarted(const std::shared_ptr<IMBulkExportState>& state, size_t i) {
  auto page = state->page.lock();
  if (state->ended || !page) return;
  auto thumbnail = UIImage::imageWithData(state->slots[i]->loadThumbnail());
  if (thumbnail) state->scope.setObject(NSAny::object(thumbnail), "thumbnail");
  state->scope.setObject(NSAny(float(i) / float(state->slots.size())), "progress");
  state->scope.setObject(NSAny::unsignedInteger(state->totalBytes), "bytes");
  page->deck()->digest();
}

// Books one sketch's result. Zero bytes is the operation's sign of failure and ends the whole
// batch, while a positive count is added to the total until the last sketch has reported.
void exportFinished(const std::weak_ptr<IMSketchCollectionController>& gallery,
                    const std::shared_ptr<IMBulkExportState>& state, float bytes) {
  if (state->ended) return;
  if (bytes <= 0) {
    // Set before the queue is cancelled and the alert goes up, so a sketch whose canvas is still
    // loading finds the batch over when it reports.
    state->ended = true;
    if (auto g = gallery.lock(); g && g->queue()) g->queue()->cancelAllOperations();
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                      NSLocalizedString(IMSketchCollectionController::kExportFailureMessage, ""));
    return;  // the page stays until its Cancel
  }
  state->totalBytes += uint64_t(bytes);
  // Reports are counted instead of waiting for the queue to drain, because a PNG or PSD operation
  // can leave the queue before its canvas has loaded and its file is written.
  if (++state->reported < state->slots.size()) return;
  state->ended = true;
  const std::string message =
      std::to_string(state->slots.size()) + " sketches totaling " +
      NSByteCountFormatter::stringFromByteCount(int64_t(state->totalBytes), NSByteCountFormatterCountStyleFile) +
      " exported. You may now connect your device to your computer and use the iTunes app to move your files out "
      "from Inkmoor.";
  auto alert = [message] { IMAlertController::alertWithTitle(NSLocalizedString("Export complete!", ""), message); };
  // The alert waits for the page to close; with the page already gone there is nothing to dismiss
  // and it shows at once.
  if (auto page = state->page.lock())
    page->dismissWithCompletion(alert);
  else
    alert();
}

}  // namespace

void IMSketchCollectionController::onBulkExport() {
  auto library = SketchSaveSlots::sharedSlots();
  if (library->rootSlot()->numberOfChildren() == 0) {
    IMAlertController::alertWithTitle("", NSLocalizedString(kEmptyLibraryMessage, ""));
    return;
  }
  auto slots = SketchSaveSlots::queryAllSketchSlots();
  const std::string message = "This will export all " + std::to_string(slots.size()) +
                              " sketches to iTunes File Sharing and may take quite some time. Please select a file "
                              "format to proceed.";
  std::weak_ptr<IMSketchCollectionController> weak =
      std::static_pointer_cast<IMSketchCollectionController>(sharedController());
  IMAlertController::promptOptionsWithTitle(
      NSLocalizedString("Bulk Export", ""), message,
      {"Inkmoor (.inkmoor)", "Photoshop (.psd)", "PNG (.png)", NSLocalizedString("Cancel", "")}, false, 0,
      sharedController(), [weak, slots](int32_t answer) {
        // The answer is the position in the option list above, so both lists must keep the same
        // order: 1 is Photoshop and gives psd. Cancel is 3 and falls out at the range test.
        static const char* const formats[] = {"inkmoor", "psd", "png"};
        auto s = weak.lock();
        if (!s || answer < 0 || answer > 2) return;
        s->performBulkExport(slots, formats[answer]);
      });
}

void IMSketchCollectionController::performBulkExport(const std::vector<std::shared_ptr<Slot>>& slots,
                                                     const std::string& format) {
  auto state = std::make_shared<IMBulkExportState>();
  state->slots = slots;
  state->format = format;
  state->scope = NSAny::dictionary({{"progress", NSAny(0.0f)}});
  auto page = IMDeckController::initWithLayout("PageBulkExport.json", state->scope, IMDeckOptionCancelButton);
  state->page = page;
  std::weak_ptr<IMSketchCollectionController> weak =
      std::static_pointer_cast<IMSketchCollectionController>(sharedController());
  // The page's own bar button stores the cancel block, so a strong pointer to the page inside it
  // would keep the page alive in a cycle.
  std::weak_ptr<IMDeckController> weakPage = page;
  // Cancel acts at the tap: a report arriving while the page closes must
  // not end the batch as complete.
  auto cancel = [weak, weakPage, state](UIBarButtonItem&) {
    state->ended = true;
    if (auto s = weak.lock(); s && s->queue()) s->queue()->cancelAllOperations();
    if (auto p = weakPage.lock()) p->dismissWithCompletion(nullptr);
  };
  auto nav = UINavigationController::make(page);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->view()->setBackgroundColor(IMStyle::color("$body-bg"));
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  page->loadViewIfNeeded();
  // Measured after the view has loaded, since the deck supplies the size. The bar's height comes
  // on top: a 320 by 400 page under a 44 point bar gives a sheet of 320 by 444.
  const CGSize size = sheetSize(*nav, page->deck()->desiredSize());
  nav->setPreferredContentSize(size);
  page->setTitle(NSLocalizedString("Bulk Export", ""));
  if (auto item = page->navigationItem().leftBarButtonItem()) item->setAction(cancel);
  presentViewController(nav, true, [weak, state, slots] {
    if (auto s = weak.lock()) s->startBulkExport(state, slots);
  });
  if (auto superview = nav->view()->superview()) superview->setBounds(CGRectMake(0, 0, size.width, size.height));
}

void IMSketchCollectionController::startBulkExport(const std::shared_ptr<IMBulkExportState>& state,
                                                   const std::vector<std::shared_ptr<Slot>>& slots) {
  // Cancel can be tapped before the presentation completes; nothing must be queued then.
  if (state->ended) return;
  im_log("Bulk exporting %lu sketches...", static_cast<unsigned long>(slots.size()));
  NSFileManager::defaultManager()->createDirectoryAtPath(Util::getPublicDocsDir(), true);
  queue_ = std::make_shared<NSOperationQueue>();
  queue_->setMaxConcurrentOperationCount(1);
  state->totalBytes = 0;
  std::weak_ptr<IMSketchCollectionController> weak =
      std::static_pointer_cast<IMSketchCollectionController>(sharedController());
  for (size_t i = 0; i < slots.size(); ++i) {
    auto op = IMSketchExportOperation::initWithSlot(slots[i], state->format);
    op->setExportIndex(int32_t(i));
    op->setReservedPaths(state->reserved);
    op->setStartBlock([state, i] { exportStarted(state, i); });
    op->setFinishBlock([weak, state](float, float bytes) { exportFinished(weak, state, bytes); });
    queue_->addOperation(op);
  }
}
