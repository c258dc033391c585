#pragma once
// The older gallery's grid model: section 0 holds `reservedSlots` reserved
// items ("new sketch" and, while an autosave exists, "load last" at the
// root; "parent folder" in a folder) followed by the fetched slots, and
// every mapping between items and slots adds or subtracts that count.
// While paused it is detached from its fetch, so library changes do not
// reach the grid; resuming fetches again and reloads. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/NSFetchedResultsController.h"
#include "platform/uikit/UICollectionView.h"

class IMCollectionHeader;
class IMSketchCell;
class Slot;

// What the gallery does for the data source: fill its cells and header.
class SaveSlotDataSourceDelegate {
 public:
  virtual ~SaveSlotDataSourceDelegate() = default;
  virtual void configureCell(IMSketchCell& cell, const std::shared_ptr<Slot>& slot) = 0;
  // kind 0 "new sketch", 1 "load last", 2 "parent folder".
  virtual void configureReservedCell(IMSketchCell& cell, int kind) = 0;
  virtual void configureHeaderCell(IMCollectionHeader& header) = 0;
};

class SaveSlotDataSource : public UICollectionViewDataSource,
                           public NSFetchedResultsControllerDelegate,
                           public std::enable_shared_from_this<SaveSlotDataSource> {
 public:
  static constexpr const char* kHeaderIdentifier = "Header";

  explicit SaveSlotDataSource(const std::shared_ptr<UICollectionView>& collectionView);
  // Becomes the grid's data source and reloads it on a library migration.
  static std::shared_ptr<SaveSlotDataSource> initWithCollectionView(const std::shared_ptr<UICollectionView>& view);
  ~SaveSlotDataSource() override;

  std::shared_ptr<UICollectionView> collectionView() const { return collectionView_.lock(); }
  const std::shared_ptr<NSFetchedResultsController>& fetchedResultsController() const { return frc_; }
  // Replaces the fetch (fetching it at once) and counts the reserved items.
  void setFetchedResultsController(std::shared_ptr<NSFetchedResultsController> frc, bool inFolder);
  bool inFolder() const { return inFolder_; }
  bool paused() const { return paused_; }
  void setPaused(bool paused);
  std::shared_ptr<SaveSlotDataSourceDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<SaveSlotDataSourceDelegate>& d) { delegate_ = d; }
  long reservedSlots() const { return reservedSlots_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
  const std::string& reservedReuseIdentifier() const { return reservedReuseIdentifier_; }
  void setReservedReuseIdentifier(std::string id) { reservedReuseIdentifier_ = std::move(id); }

  // The slot of the last selected item; none for nothing or a reserved item.
  std::shared_ptr<Slot> selectedItem() const;
  // None for a reserved item or past the end.
  std::shared_ptr<Slot> slotAtIndexPath(NSIndexPath ip) const;
  // The item showing `slot`, none when the fetch does not hold it.
  std::optional<NSIndexPath> indexPathForSlot(const std::shared_ptr<Slot>& slot) const;
  // The reserved kind at an item (0, 1, 2), -1 for a slot item.
  int reservedKindAt(NSIndexPath ip) const;
  // Nothing lands on a reserved item.
  bool canMoveToIndexPath(NSIndexPath ip) const { return ip.item() >= reservedSlots_; }

  // --- collection data source ---
  long numberOfSectionsInCollectionView(UICollectionView&) override { return 1; }
  long numberOfItemsInSection(UICollectionView&, long section) override;
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView& view,
                                                                             const std::string& kind,
                                                                             NSIndexPath ip) override;
  bool canMoveItemAtIndexPath(UICollectionView&, NSIndexPath ip) override { return ip.item() >= reservedSlots_; }
  // Reorders the moved slot in the library, paused meanwhile, and reloads
  // the grid from the main queue.
  void moveItemAtIndexPath(UICollectionView& view, NSIndexPath from, NSIndexPath to) override;

  // --- fetched-results delegate (only while attached) ---
  void controllerWillChangeContent(NSFetchedResultsController&) override;
  void didChangeObject(NSFetchedResultsController&, const std::shared_ptr<NSManagedObject>& object,
                       std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
                       std::optional<NSIndexPath> newIndexPath) override;
  void controllerDidChangeContent(NSFetchedResultsController&) override;

 private:
  void attach();
  void fetch();
  long objectCount() const;

  std::weak_ptr<UICollectionView> collectionView_;
  std::shared_ptr<NSFetchedResultsController> frc_;
  bool inFolder_ = false;
  bool paused_ = false;
  std::weak_ptr<SaveSlotDataSourceDelegate> delegate_;
  long reservedSlots_ = 1;
  std::string reuseIdentifier_ = "Cell";
  std::string reservedReuseIdentifier_ = "Cell";
  std::vector<std::function<void(UICollectionView&)>> changes_;
};
