// What a drop onto the gallery does: sketches dragged here move into the
// folder tile or the open folder, one sketch in manual sort takes the
// dropped-on place, and documents from another application become slots.
// Outside files exist only inside their load's completion, so the import
// runs there, on the provider's queue; the destination folder is chosen
// on the main thread before the load starts.
#include <algorithm>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryCell.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMAlertController.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"

namespace {

constexpr const char* kSketchType = "com.inkmoor.sketch";
constexpr double kMovedFlashDelay = 0.25;
constexpr double kImportedFlashDelay = 0.5;

void clearHover(UICollectionView& view) {
  for (const auto& cell : view.visibleCells())
    if (auto tile = std::dynamic_pointer_cast<SkGalleryCell>(cell); tile && tile->hover()) {
      tile->setHover(false);
      return;
    }
}

dispatch_time_t secondsFromNow(double seconds) {
  return dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * 1e9));
}

}  // namespace

void SkGalleryController::performDropWithCoordinator(UICollectionView& view,
                                                     UICollectionViewDropCoordinator& coordinator) {
  clearHover(view);
  const auto destination = coordinator.destinationIndexPath().value_or(NSIndexPath::indexPathForItem(1, 0));
  if (!coordinator.session() || !coordinator.session()->localDragSession()) {
    dropFromOutside(coordinator, destination);
    return;
  }
  if (coordinator.proposal().operation() != UIDropOperationMove) return;
  if (coordinator.proposal().intent() == UICollectionViewDropIntentInsertIntoDestinationIndexPath)
    dropIntoFolder(coordinator, destination);
  else
    dropReorder(coordinator, destination);
}

void SkGalleryController::dropIntoFolder(const UICollectionViewDropCoordinator& coordinator, NSIndexPath destination) {
  auto target = slotAt(destination);
  if (!target || !target->folder()) target = folder_ ? folder_ : SketchSaveSlots::sharedSlots()->rootSlot();
  std::vector<std::shared_ptr<Slot>> moved;
  for (const auto& item : coordinator.items()) {
    auto slot = item.dragItem->localObject().objectAs<Slot>();
    if (slot && !slot->folder()) moved.push_back(slot);
  }
  // The context belongs to the main thread, where this runs: the move is
  // made at once so that the refetch below already shows it.
  auto library = SketchSaveSlots::sharedSlots();
  for (const auto& slot : moved) library->moveSlot(slot, target);
  saveAndRefetch();
  if (moved.empty()) return;
  auto first = indexPathOfSlot(moved.front());
  if (!first) return;  // they went into another folder
  collectionView()->scrollToItemAtIndexPath(*first, UICollectionViewScrollPositionCenteredVertically, true);
  flashSlotsAfter(moved, kMovedFlashDelay);
}

void SkGalleryController::dropReorder(UICollectionViewDropCoordinator& coordinator, NSIndexPath destination) {
  if (coordinator.items().empty()) return;
  const auto& first = coordinator.items().front();
  auto slot = first.dragItem->localObject().objectAs<Slot>();
  if (!slot || !first.sourceIndexPath) return;
  const long from = first.sourceIndexPath->item() - reservedSlots_;
  // A drop past the last tile takes the last place.
  const long shown = frc_ ? static_cast<long>(frc_->fetchedObjects().size()) : 0;
  const long to = std::min(destination.item() - reservedSlots_, shown - 1);
  if (from < 0 || to < 0 || from >= shown) return;
  slot->reorderFrom(static_cast<unsigned>(from), static_cast<unsigned>(to));
  saveAndRefetch();
  coordinator.dropItem(first.dragItem, destination);
  resyncVisibleCells();
}

void SkGalleryController::dropFromOutside(const UICollectionViewDropCoordinator& coordinator,
                                          NSIndexPath destination) {
  auto parent = slotAt(destination);
  if (!parent || !parent->folder()) parent = folder_;
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  for (const auto& item : coordinator.items()) {
    auto provider = item.dragItem->itemProvider();
    if (!provider || !provider->hasItemConformingToTypeIdentifier(kSketchType)) continue;
    const std::string name = provider->suggestedName();
    provider->loadFileRepresentationForTypeIdentifier(
        kSketchType, [weak, parent, name](const std::string& path, const NSErrorPtr& error) {
          if (error) {
            im_log("Error loading file from drop %s", error->description().c_str());
            return;
          }
          if (path.empty()) {
            im_log("Error loading file from drop, url nil");
            return;
          }
          NSAny uuid = SketchSaveSlots::importToSlotFromFile(path, NSData(), name.empty() ? NSAny() : NSAny::string(name),
                                                             false, parent);
          // Queued after the import's own block that makes the record.
          dispatch_async(dispatch_get_main_queue(), [weak, uuid] {
            if (auto self = weak.lock()) self->importedFromDrop(uuid);
          });
        });
  }
}

void SkGalleryController::importedFromDrop(const NSAny& uuid) {
  if (!uuid.isString()) {
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                      NSLocalizedString("Error importing sketch file", ""));
    resyncVisibleCells();
    return;
  }
  auto slot = SketchSaveSlots::sharedSlots()->slotWithId(uuid.stringValue());
  if (!slot) return;
  if (auto ip = indexPathOfSlot(slot)) {
    collectionView()->scrollToItemAtIndexPath(*ip, UICollectionViewScrollPositionCenteredVertically, true);
    flashSlotsAfter({slot}, kImportedFlashDelay);
  }
  resyncVisibleCells();
}

void SkGalleryController::flashSlotsAfter(const std::vector<std::shared_ptr<Slot>>& slots, double delay) {
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  dispatch_after(secondsFromNow(delay), dispatch_get_main_queue(), [weak, slots] {
    auto self = weak.lock();
    if (!self) return;
    for (const auto& slot : slots) {
      auto ip = self->indexPathOfSlot(slot);
      if (!ip) continue;
      if (auto cell = std::dynamic_pointer_cast<SkGalleryCell>(self->collectionView()->cellForItemAtIndexPath(*ip)))
        cell->flash();
    }
    self->resyncVisibleCells();
  });
}
