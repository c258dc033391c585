// The slot commands of the gallery: delete with its confirmations, rename,
// new folder, duplicate and preview. Every change to the library is queued
// on the library's (main) queue and followed by a refetch and a resync of
// the visible tiles; a cancelled question changes nothing.
#include "documents/PreviewViewController.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/cg/cg_affine_transform.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"

namespace {

// What a deletion asks before it runs: nothing for one empty folder.
struct DeleteQuestion {
  std::string title, message;
};

// Chooses the wording from the selection. A single slot gets a sketch or a folder text, and a
// single empty folder gives no question at all, which deleteSlots takes as leave to go ahead.
// Several slots always give a question.
std::optional<DeleteQuestion> deleteQuestion(const std::vector<std::shared_ptr<Slot>>& slots) {
  if (slots.size() == 1) {
    const auto& slot = slots.front();
    if (!slot->folder())
      return DeleteQuestion{NSLocalizedString("Delete this sketch?", ""),
                            NSLocalizedString("Are you sure you want to delete this sketch?", "")};
    auto n = slot->numberOfChildren();
    if (n == 0) return std::nullopt;
    return DeleteQuestion{NSLocalizedString("Delete this folder?", ""),
                          NSLocalizedString("Are you sure you want to delete this folder? All " + std::to_string(n) +
                                                " sketches inside it will also be deleted and this cannot be undone.",
                                            "")};
  }
  size_t n = 0;
  // A folder counts as the sketches inside it and a loose sketch as one. A folder of three
  // selected with two sketches gives 3 + 1 + 1 = 5.
  for (const auto& slot : slots) n += slot->folder() ? slot->numberOfChildren() : 1;
  return DeleteQuestion{NSLocalizedString("Delete sketches?", ""),
                        NSLocalizedString("Are you sure you want to delete all " + std::to_string(n) +
                                              " selected sketches? This cannot be undone.",
                                          "")};
}

}  // namespace

// The change is moved into a queued block and outlives this call, so callers must capture what
// they need by value. The block looks up the shared library when it runs and hands it to the
// change by reference, valid for that call only.
void SkGalleryController::changeLibrary(std::function<void(SketchSaveSlots&)> change) {
  // The change runs after this refetch: it saves itself, or a rename would
  // live only in memory until some later save.
  dispatch_async(dispatch_get_main_queue(), [change = std::move(change)] {
    auto library = SketchSaveSlots::sharedSlots();
    change(*library);
    library->saveChanges();
  });
  saveAndRefetch();
  resyncVisibleCells();
}

void SkGalleryController::deleteSlots(std::vector<std::shared_ptr<Slot>> slots) {
  // Without this, an empty selection would reach the plural question and ask about 0 sketches.
  if (slots.empty()) return;
  // The copied list keeps the slots alive while the question is open, and fixes what is deleted
  // even if the selection changes meanwhile. The whole list goes through one changeLibrary call,
  // so the library is saved once after the last deletion, not once for each slot.
  auto remove = [slots](SketchSaveSlots& library) {
    for (const auto& slot : slots) library.deleteSlot(slot);
  };
  auto question = deleteQuestion(slots);
  if (!question) {
    changeLibrary(remove);
    return;
  }
  // The question can outlast the gallery, so the answer takes a weak pointer and does nothing when
  // the controller has gone.
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  IMAlertController::confirmWithTitle(question->title, question->message, NSLocalizedString("Delete", ""),
                                      NSLocalizedString("Cancel", ""), [weak, remove](bool confirmed) {
                                        auto self = weak.lock();
                                        if (!self) return;
                                        // Cancel drops the selection and leaves the library as it
                                        // was.
                                        if (confirmed)
                                          self->changeLibrary(remove);
                                        else
                                          self->deselectAll();
                                      });
}

// The slot is captured by value, since the copy is made later, when the queued block runs.
void SkGalleryController::duplicateSlot(const std::shared_ptr<Slot>& slot) {
  changeLibrary([slot](SketchSaveSlots& library) { library.duplicateSlot(slot); });
}

void SkGalleryController::handleRename(const std::shared_ptr<Slot>& slot) {
  const auto title = slot->folder() ? NSLocalizedString("Rename Folder", "") : NSLocalizedString("Rename Sketch", "");
  std::string initial;
  // The prompt starts with the current title, except that a placeholder title leaves the field
  // empty: "Harbour" is offered for editing, "Untitled" is not. A title that is not a string also
  // gives an empty field.
  if (slot->title().isString() && slot->title().string() != "Untitled") initial = slot->title().string();
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  IMAlertController::promptForTextWithTitle(title, "", initial, sharedController(),
                                            [weak, slot](const std::string& answer) {
                                              if (auto self = weak.lock())
                                                self->changeLibrary([slot, answer](SketchSaveSlots&) {
                                                  // The slot renames itself, so the library argument
                                                  // goes unused; changeLibrary still saves it
                                                  // afterwards.
                                                  slot->renameTo(answer);
                                                });
                                            });
}

// Gives the icon a short pulse and asks for a name. The prompt does not wait for the animation,
// and it appears even when there is no icon.
void SkGalleryController::promptNewFolder() {
  if (auto icon = newFolderIcon_) {
    // Shrinks to 80 percent in an eighth of a second, and the completion starts the way back, a
    // quarter of a second in all. The blocks hold the icon themselves.
    UIView::animateWithDuration(
        0.125, [icon] { icon->setTransform(CGAffineTransformMakeScale(0.8, 0.8)); },
        [icon](bool) { UIView::animateWithDuration(0.125, [icon] { icon->setTransform(CGAffineTransformIdentity); }); });
  }
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  IMAlertController::promptForTextWithTitle(NSLocalizedString("New Folder", ""), "", "", sharedController(),
                                            [weak](const std::string& name) {
                                              auto self = weak.lock();
                                              // An empty name creates no folder.
                                              if (!self || name.empty()) return;
                                              self->changeLibrary(
                                                  [name](SketchSaveSlots& library) { library.newFolderNamed(name); });
                                            });
}

// Shows one slot in a form sheet with a Done button. The preview is wrapped in a navigation
// controller because the button and title need its bar.
void SkGalleryController::previewSlot(const std::shared_ptr<Slot>& slot) {
  auto preview = PreviewViewController::make();
  // Asking for the view loads it now, before the file is prepared and before the labels are read
  // further down.
  preview->view();
  preview->preparePreviewOfFileAtURL(slot->path(), [](const NSErrorPtr&) {});
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  preview->navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone, [weak](UIBarButtonItem&) {
        if (auto self = weak.lock()) self->previewClose();
      }));
  // Keeps the content from running underneath the navigation bar.
  preview->setEdgesForExtendedLayout(UIRectEdgeNone);
  for (const auto& label : {preview->sizeLabel(), preview->resolutionLabel(), preview->titleLabel()})
    if (label) label->setTextColor(IMStyle::color(kIMStyleTextColor));
  auto nav = UINavigationController::make(preview);
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  // preview_ is a weak reference, so the presentation below is what keeps the sheet alive after
  // this method returns.
  preview_ = nav;
  presentViewController(nav, true);
}

// When the sheet has already gone, the lock gives null and only the reference is reset, so a
// second call has no effect.
void SkGalleryController::previewClose() {
  auto nav = preview_.lock();
  if (nav) nav->dismissViewControllerAnimated(true);
  preview_.reset();
}
