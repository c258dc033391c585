// The older gallery's grid model. Fetch changes are collected between the
// fetch's will-change and did-change calls and played as one animated
// batch; a paused data source is not the fetch's delegate at all.
#include "gallery/SaveSlotDataSource.h"

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/IMCollectionHeader.h"
#include "gallery/IMSketchCell.h"
#include "platform/base/im_log.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIView.h"

// Maps the items of a collection view onto a fetched list of slots that begins after a few fixed
// items. setFetchedResultsController installs and runs the fetch and settles reservedSlots_, the
// offset that lookups, counts and recorded changes share. While attached, the source stores
// reported changes in changes_ as closures and plays them together once the fetch has finished
// reporting. A reorder by the user takes another route: pause, save, resume and reload. The grid
// and the delegate are held weakly, so code that uses them locks them first and copes with their
// absence.
SaveSlotDataSource::SaveSlotDataSource(const std::shared_ptr<UICollectionView>& collectionView)
    : collectionView_(collectionView) {}

std::shared_ptr<SaveSlotDataSource> SaveSlotDataSource::initWithCollectionView(
    const std::shared_ptr<UICollectionView>& view) {
  auto source = std::make_shared<SaveSlotDataSource>(view);
  if (view) view->setDataSource(source);
  std::weak_ptr<SaveSlotDataSource> weak = source;
  // The block holds the source weakly. A strong capture could keep it alive for as long as the
  // observer is registered, and the destructor is what unregisters it.
  NSNotificationCenter::defaultCenter()->addObserver(source, IMAppSaveMigrationNotification, NSAny(),
                                                     [weak](const NSNotification&) {
                                                       auto self = weak.lock();
                                                       if (auto grid = self ? self->collectionView() : nullptr)
                                                         grid->reloadData();
                                                     });
  return source;
}

SaveSlotDataSource::~SaveSlotDataSource() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// The old fetch is detached first so that it stops reporting here, and pending changes are dropped
// because their positions belong to it. The autosave is looked up only now, so the offset stays
// fixed until the next call. While paused, the new fetch still runs but gets no delegate. The grid
// is not reloaded here.
void SaveSlotDataSource::setFetchedResultsController(std::shared_ptr<NSFetchedResultsController> frc, bool inFolder) {
  if (frc_) frc_->setDelegate({});
  frc_ = std::move(frc);
  inFolder_ = inFolder;
  reservedSlots_ = inFolder ? 1 : (SketchSaveSlots::autosaveExists() ? 2 : 1);
  changes_.clear();
  if (!paused_) attach();
  fetch();
}

void SaveSlotDataSource::attach() {
  if (frc_) frc_->setDelegate(weak_from_this());
}

// A failed fetch is only logged and callers carry on; without a controller nothing happens.
void SaveSlotDataSource::fetch() {
  NSErrorPtr error;
  if (frc_ && !frc_->performFetch(&error))
    im_log("Fetch error = %s", error ? error->localizedDescription().c_str() : "(no description)");
}

// Pauses are not counted: one resume ends the pause however many calls asked for it. Changes made
// meanwhile were never recorded, so resuming fetches anew and reloads the grid instead of
// animating.
void SaveSlotDataSource::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    if (frc_) frc_->setDelegate({});
    changes_.clear();
    return;
  }
  attach();
  fetch();
  if (auto grid = collectionView()) grid->reloadData();
}

long SaveSlotDataSource::objectCount() const { return frc_ ? long(frc_->fetchedObjects().size()) : 0; }

std::shared_ptr<Slot> SaveSlotDataSource::slotAtIndexPath(NSIndexPath ip) const {
  // With two reserved items, item 5 is object 3, while items 0 and 1 give a negative index and so
  // no slot.
  const long i = ip.item() - reservedSlots_;
  if (!frc_ || i < 0 || i >= objectCount()) return nullptr;
  return std::dynamic_pointer_cast<Slot>(frc_->fetchedObjects()[size_t(i)]);
}

// Searches the fetched objects in order and compares by identity, so a different object for the
// same slot is not found.
std::optional<NSIndexPath> SaveSlotDataSource::indexPathForSlot(const std::shared_ptr<Slot>& slot) const {
  if (!frc_ || !slot) return std::nullopt;
  const auto& objects = frc_->fetchedObjects();
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].get() == slot.get()) return NSIndexPath::indexPathForItem(long(i) + reservedSlots_, 0);
  return std::nullopt;
}

std::shared_ptr<Slot> SaveSlotDataSource::selectedItem() const {
  auto grid = collectionView();
  if (!grid || grid->indexPathsForSelectedItems().empty()) return nullptr;
  return slotAtIndexPath(grid->indexPathsForSelectedItems().back());
}

int SaveSlotDataSource::reservedKindAt(NSIndexPath ip) const {
  if (ip.item() < 0 || ip.item() >= reservedSlots_) return -1;
  if (inFolder_) return 2;
  // Item 1 gets this far only when an autosave made reservedSlots_ 2.
  return ip.item() == 1 ? 1 : 0;
}

long SaveSlotDataSource::numberOfItemsInSection(UICollectionView&, long section) {
  return section == 0 ? reservedSlots_ + objectCount() : 0;
}

std::shared_ptr<UICollectionViewCell> SaveSlotDataSource::cellForItemAtIndexPath(UICollectionView& view,
                                                                                NSIndexPath ip) {
  const int kind = reservedKindAt(ip);
  auto cell = view.dequeueReusableCellWithReuseIdentifier(kind >= 0 ? reservedReuseIdentifier_ : reuseIdentifier_, ip);
  auto sketchCell = std::dynamic_pointer_cast<IMSketchCell>(cell);
  auto d = delegate();
  // Without a delegate, or with a cell of another class, the cell is returned as dequeued.
  // configureCell receives a null slot if the item lies past the fetched objects.
  if (sketchCell && d) {
    if (kind >= 0)
      d->configureReservedCell(*sketchCell, kind);
    else
      d->configureCell(*sketchCell, slotAtIndexPath(ip));
  }
  return cell;
}

std::shared_ptr<UICollectionReusableView> SaveSlotDataSource::viewForSupplementaryElementOfKind(
    UICollectionView& view, const std::string& kind, NSIndexPath ip) {
  if (kind != UICollectionElementKindSectionHeader) return nullptr;
  auto header = view.dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, ip);
  auto d = delegate();
  if (auto h = std::dynamic_pointer_cast<IMCollectionHeader>(header); h && d) d->configureHeaderCell(*h);
  return header;
}

void SaveSlotDataSource::moveItemAtIndexPath(UICollectionView&, NSIndexPath from, NSIndexPath to) {
  // Also keeps the subtractions below from going negative before they are cast to unsigned.
  if (from.item() < reservedSlots_ || to.item() < reservedSlots_) return;
  auto slot = slotAtIndexPath(from);
  if (!slot) return;
  // Detached during the save, so the grid, which has already been told of the move by the user,
  // does not also get it as a recorded change.
  setPaused(true);
  // Positions are passed without the reserved items: with two of them, a move from item 4 to item
  // 2 becomes 2 to 0.
  slot->reorderFrom(unsigned(from.item() - reservedSlots_), unsigned(to.item() - reservedSlots_));
  NSErrorPtr error;
  if (auto context = slot->managedObjectContext(); context && !context->save(&error))
    im_log("Reorder save error = %s", error ? error->localizedDescription().c_str() : "(no description)");
  setPaused(false);
  std::weak_ptr<UICollectionView> weak = collectionView_;
  // Reloads once more after this callback has returned; the weak pointer lets the grid go away in
  // the meantime.
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto grid = weak.lock()) grid->reloadData();
  });
}

void SaveSlotDataSource::controllerWillChangeContent(NSFetchedResultsController&) { changes_.clear(); }

// Stores the change without touching the grid, with positions moved past the reserved items: a
// deletion at 3 with two reserved becomes item 5. Deletions use the old position, insertions the
// new one and moves both, as a batch update of a collection view expects.
void SaveSlotDataSource::didChangeObject(NSFetchedResultsController&, const std::shared_ptr<NSManagedObject>&,
                                         std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
                                         std::optional<NSIndexPath> newIndexPath) {
  const long r = reservedSlots_;
  auto shift = [r](std::optional<NSIndexPath> ip) { return NSIndexPath::indexPathForItem(ip->item() + r, 0); };
  if (type == NSFetchedResultsChangeInsert && newIndexPath) {
    changes_.push_back([to = shift(newIndexPath)](UICollectionView& g) { g.insertItemsAtIndexPaths({to}); });
  } else if (type == NSFetchedResultsChangeDelete && indexPath) {
    changes_.push_back([from = shift(indexPath)](UICollectionView& g) { g.deleteItemsAtIndexPaths({from}); });
  } else if (type == NSFetchedResultsChangeMove && indexPath && newIndexPath) {
    changes_.push_back(
        [from = shift(indexPath), to = shift(newIndexPath)](UICollectionView& g) { g.moveItemAtIndexPath(from, to); });
  }
  // Updates are not shown: a tile keeps what it was configured with.
}

void SaveSlotDataSource::controllerDidChangeContent(NSFetchedResultsController&) {
  auto grid = collectionView();
  // Takes the list over before playing it, so the closures no longer depend on changes_; a
  // moved-from vector has no specified content, hence the clear.
  auto changes = std::move(changes_);
  changes_.clear();
  // A round that held nothing but updates leaves the list empty and starts no animation.
  if (!grid || changes.empty()) return;
  UIView::animateWithDuration(0.25, [grid, changes] {
    // The item count must match the old count plus insertions minus deletions, so the recorded
    // changes have to be applied in one batch.
    grid->performBatchUpdates(
        [grid, changes] {
          for (const auto& change : changes) change(*grid);
        },
        nullptr);
  });
}
