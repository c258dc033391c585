// The gallery's share command: the format question, the batch of exports
// behind its progress page, and the share sheet over the files written.
#include <memory>

#include "documents/Slot.h"
#include "gallery/SkActivityItem.h"
#include "gallery/SkExportBatch.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMAlertController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIView.h"
#include "util/IMTemporaryFiles.h"

namespace {

// weak_from_this() hands out a UIResponder pointer, so the callbacks below narrow it back here.
// The result is null once the controller is gone, and each caller tests for that.
std::shared_ptr<SkGalleryController> galleryOf(const std::weak_ptr<UIResponder>& weak) {
  return std::dynamic_pointer_cast<SkGalleryController>(weak.lock());
}

}  // namespace

// The completion leaves select mode however the share ends: on a cancelled question, on an export
// that wrote nothing, or after the sheet is finished.
void SkGalleryController::handleSelectedShareButton(const std::shared_ptr<UIBarButtonItem>& item) {
  std::weak_ptr<UIResponder> weak = weak_from_this();
  shareSlots(selectedSlots(), {item, nullptr}, [weak] {
    if (auto self = galleryOf(weak)) self->handleSelectModeDone();
  });
}

// Runs the share as a chain of callbacks: the answer picks a format, exportSlots writes the files,
// presentShareSheet offers them. Each step holds the controller weakly, and each early exit calls
// the completion itself, since the later steps that would have called it are not reached.
void SkGalleryController::shareSlots(std::vector<std::shared_ptr<Slot>> slots, SkShareSender sender,
                                     std::function<void()> completion) {
  std::weak_ptr<UIResponder> weak = weak_from_this();
  const std::vector<std::string> options = {NSLocalizedString("Inkmoor (.inkmoor)", ""),
                                            NSLocalizedString("Photoshop (.psd)", ""),
                                            NSLocalizedString("PNG (.png)", "")};
  auto answer = [weak, slots = std::move(slots), sender = std::move(sender), completion](int32_t index) {
    auto self = galleryOf(weak);
    if (index == -1 || !self) {
      if (completion) completion();
      return;
    }
    // These numbers are positions in the options list above, so the two must change together: 2 is
    // PNG, 1 is Photoshop, and 0 falls through to the native format.
    const std::string format = index == 2 ? "png" : index == 1 ? "psd" : "inkmoor";
    self->exportSlots(slots, format, [weak, format, sender, completion](auto done, auto urls) {
      auto self = galleryOf(weak);
      if (urls.empty() || !self) {
        if (completion) completion();
        return;
      }
      self->presentShareSheet(format, done, urls, completion, sender);
    });
  };
  IMAlertController::promptOptionsWithTitle("", NSLocalizedString("What file format would you like?", ""), options,
                                            true, 0, sharedController(), answer);
}

// Starts one batch and keeps it in exportBatch_ while it runs.
void SkGalleryController::exportSlots(std::vector<std::shared_ptr<Slot>> slots, const std::string& format,
                                      ExportDone done) {
  std::weak_ptr<UIResponder> weak = weak_from_this();
  auto batch = std::make_shared<SkExportBatch>(std::move(slots), format,
                                               [weak, done](auto slots, auto urls) {
                                                 // The member is cleared before done runs, so a new
                                                 // export started from done would not have its batch
                                                 // wiped afterwards.
                                                 if (auto self = galleryOf(weak)) self->exportBatch_ = nullptr;
                                                 if (done) done(std::move(slots), std::move(urls));
                                               });
  // Stored before the start, so that a batch finishing inside start() still finds the member set
  // and clears it.
  exportBatch_ = batch;
  batch->start(sharedController());
}

void SkGalleryController::presentShareSheet(const std::string& format, const std::vector<std::shared_ptr<Slot>>& slots,
                                             const std::vector<std::string>& urls, std::function<void()> completion,
                                             const SkShareSender& sender) {
  std::vector<UIActivityItem> items;
  for (size_t i = 0; i < slots.size(); ++i) {
    auto item = SkActivityItem::make(slots[i], format);
    // Slots and urls are paired by position. With three slots and two urls, items 0 and 1 get a
    // file and item 2 goes in without one.
    if (i < urls.size()) item->setUrl(urls[i]);
    items.emplace_back(item);
  }
  auto sheet = UIActivityViewController::make(std::move(items));
  // The sheet owns its completion handler, so a strong pointer captured there would keep the sheet
  // alive forever.
  std::weak_ptr<UIActivityViewController> weakSheet = sheet;
  std::weak_ptr<UIResponder> weak = weak_from_this();
  // The exported files stay held until the sheet is done with them.
  auto hold = std::make_shared<IMTemporaryFileHold>(SkExportBatch::exportFolder());
  sheet->setCompletionWithItemsHandler([weakSheet, weak, completion, hold](const std::string&, bool, const auto&,
                                                                            const auto&) {
    // The cleanup ignores whether anything was shared. It waits until the sheet is off the screen,
    // and the folder is removed even when the controller is gone.
    auto after = [weak, completion, hold] {
      SkExportBatch::removeExportFolder();
      if (auto self = galleryOf(weak)) self->shareSheet_ = nullptr;
      if (completion) completion();
    };
    auto sheet = weakSheet.lock();
    // A sheet still on screen is dismissed first and the cleanup follows the dismissal; otherwise
    // the cleanup runs at once.
    if (sheet && sheet->presentingViewController()) return sheet->dismissViewControllerAnimated(true, after);
    after();
  });
  if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad) {
    // The style comes first because UIKit supplies the popover controller only for a popover
    // presentation.
    sheet->setModalPresentationStyle(UIModalPresentationPopover);
    auto popover = sheet->popoverPresentationController();
    // This pointer shares ownership with the controller but points at its delegate base.
    popover->setDelegate(std::shared_ptr<UIPopoverPresentationControllerDelegate>(sharedController(), this));
    if (sender.item) {
      popover->setBarButtonItem(sender.item);
    } else if (sender.view) {
      popover->setSourceView(sender.view);
      // The source rect is in the view's own coordinates, hence its bounds and not its frame.
      popover->setSourceRect(sender.view->bounds());
    }
  }
  shareSheet_ = sheet;
  presentViewController(sheet, true);
}
