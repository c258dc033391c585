// The gallery's drag side and drop proposals: a sketch drags as itself, a
// folder as its direct children, the reserved tile not at all. A proposal
// highlights a folder tile under the finger and clears the one it left.
#include <algorithm>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryCell.h"
#include "gallery/SkGalleryController.h"
#include "gallery/SkSlotItemProvider.h"

namespace {

// The provider carries the sketch to other applications; the local object lets a drop inside this
// one reach the Slot directly, as dropSessionDidUpdate does.
std::shared_ptr<UIDragItem> dragItemFor(const std::shared_ptr<Slot>& slot) {
  auto item = UIDragItem::make(SkSlotItemProvider::make(slot));
  item->setLocalObject(NSAny::object(slot));
  return item;
}

std::shared_ptr<SkGalleryCell> hoveringCell(UICollectionView& view) {
  for (const auto& cell : view.visibleCells())
    if (auto tile = std::dynamic_pointer_cast<SkGalleryCell>(cell); tile && tile->hover()) return tile;
  return nullptr;
}

}  // namespace

UIDragItems SkGalleryController::dragItemsAt(NSIndexPath ip) {
  auto slot = slotAt(ip);
  // Covers the reserved tile and paths past the end of the fetch; an empty list means no drag
  // starts.
  if (!slot) return {};
  if (!slot->folder()) return {dragItemFor(slot)};
  UIDragItems items;
  // Goes one level deep: a folder among the children becomes an item itself and is not opened up.
  // An empty folder yields no items.
  for (const auto& child : slot->children()) items.push_back(dragItemFor(child));
  return items;
}

UICollectionViewDropProposal SkGalleryController::dropSessionDidUpdate(UICollectionView& view, UIDropSession& session,
                                                                       std::optional<NSIndexPath> destination) {
  // Looked up before the proposal is made, because that may highlight a second tile and the search
  // returns the first it finds.
  auto hovering = hoveringCell(view);
  const bool local = session.localDragSession() != nullptr;
  auto target = destination ? slotAt(*destination) : nullptr;
  std::shared_ptr<SkGalleryCell> highlighted;
  auto proposal = [&]() -> UICollectionViewDropProposal {
    // The folder test comes first, so a folder tile accepts a drop from any source and in any sort
    // order.
    if (target && target->folder()) {
      highlighted = std::dynamic_pointer_cast<SkGalleryCell>(view.cellForItemAtIndexPath(*destination));
      if (highlighted) highlighted->setHover(true);
      return UICollectionViewDropProposal(local ? UIDropOperationMove : UIDropOperationCopy,
                                          UICollectionViewDropIntentInsertIntoDestinationIndexPath);
    }
    if (!local)
      return UICollectionViewDropProposal(UIDropOperationCopy, UICollectionViewDropIntentInsertIntoDestinationIndexPath);
    if (destination && destination->item() < reservedSlots_) return UICollectionViewDropProposal(UIDropOperationCancel);
    const auto shownUuid = (folder_ ? folder_ : SketchSaveSlots::sharedSlots()->rootSlot())->uuid();
    for (const auto& item : session.items()) {
      auto slot = item->localObject().objectAs<Slot>();
      auto parent = slot ? slot->parent() : nullptr;
      // One sketch from another folder is enough to propose a move for the whole session. A slot
      // without a parent compares as an empty id.
      if (slot && (parent ? parent->uuid() : std::string()) != shownUuid)
        return UICollectionViewDropProposal(UIDropOperationMove, UICollectionViewDropIntentInsertIntoDestinationIndexPath);
    }
    // Reached only when no dragged slot comes from another folder, so what remains is a reorder,
    // which is limited to one item.
    if (sortOrder_ == Slot::kSortManual && session.items().size() == 1)
      return UICollectionViewDropProposal(UIDropOperationMove, UICollectionViewDropIntentInsertAtDestinationIndexPath);
    return UICollectionViewDropProposal(UIDropOperationCancel);
  }();
  // While the finger stays on one folder both pointers are equal and the highlight is kept;
  // otherwise the old tile is cleared, also when the new proposal is a refusal.
  if (hovering && hovering != highlighted) hovering->setHover(false);
  return proposal;
}
