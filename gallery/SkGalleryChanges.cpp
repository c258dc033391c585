// The gallery as the delegate of its live fetch: each reported change
// becomes an operation on the grid, shifted past the reserved tile; the
// operations play in one batch. They hold the gallery weakly, so a batch
// outliving the screen does nothing.
#include "documents/Slot.h"
#include "gallery/SkGalleryCell.h"
#include "gallery/SkGalleryController.h"

// Starts each round of changes with an empty list, so operations of an earlier round cannot play
// twice.
void SkGalleryController::controllerWillChangeContent(NSFetchedResultsController&) { blockOperations_.clear(); }

void SkGalleryController::didChangeObject(NSFetchedResultsController&, const std::shared_ptr<NSManagedObject>& object,
                                          std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
                                          std::optional<NSIndexPath> newIndexPath) {
  // Fetch paths count slots from 0, while grid item 0 is the reserved tile: fetched object 0 maps
  // to item 1 and object 4 to item 5. A missing path stays missing.
  auto toGrid = [this](std::optional<NSIndexPath> ip) -> std::optional<NSIndexPath> {
    if (!ip) return std::nullopt;
    return NSIndexPath::indexPathForItem(ip->item() + reservedSlots_, 0);
  };
  const auto from = toGrid(indexPath), to = toGrid(newIndexPath);
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  auto grid = [weak] {
    auto gallery = weak.lock();
    return gallery ? gallery->collectionView() : nullptr;
  };
  std::function<void()> op;
  // Each kind needs its own paths; if one is missing, op stays empty and nothing is queued, since
  // calling an empty function would throw.
  if (type == NSFetchedResultsChangeInsert && to) {
    op = [grid, to] { if (auto g = grid()) g->insertItemsAtIndexPaths({*to}); };
  } else if (type == NSFetchedResultsChangeDelete && from) {
    op = [grid, from] { if (auto g = grid()) g->deleteItemsAtIndexPaths({*from}); };
  } else if (type == NSFetchedResultsChangeMove && from && to) {
    op = [grid, from, to] { if (auto g = grid()) g->moveItemAtIndexPath(*from, *to); };
  } else if (type == NSFetchedResultsChangeUpdate && to) {
    auto slot = std::dynamic_pointer_cast<Slot>(object);
    op = [grid, to, slot] {
      auto g = grid();
      // A tile off screen has no cell, and nothing needs repainting: cellForItemAtIndexPath reads
      // the slot when the tile next appears.
      auto cell = g ? std::dynamic_pointer_cast<SkGalleryCell>(g->cellForItemAtIndexPath(*to)) : nullptr;
      if (cell) cell->setSlot(slot);
    };
  }
  if (op) blockOperations_.push_back(std::move(op));
}

void SkGalleryController::controllerDidChangeContent(NSFetchedResultsController&) {
  auto grid = collectionView();
  if (!grid) return;
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  // The block gets its own copy, because the completion and the start of another round both clear
  // the member.
  auto ops = blockOperations_;
  // A batch takes deletions at the old positions and insertions at the new ones, as the fetch
  // reports them; played one by one, later operations would hit shifted items.
  grid->performBatchUpdates(
      [ops] {
        for (const auto& op : ops) op();
      },
      [weak](bool) {
        if (auto gallery = weak.lock()) {
          gallery->blockOperations_.clear();
          gallery->resyncVisibleCells();
        }
      });
}
