#pragma once
// The local gallery: a grid of one folder's save slots (the root folder when
// none is given) behind a reserved first tile that starts a new sketch. Item
// i >= 1 shows object i - 1 of the live fetch; every mapping between items
// and fetched slots goes through that offset of one.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gallery/SkCollectionViewController.h"
#include "platform/coredata/NSFetchedResultsController.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UISegmentedControl.h"

class IMDeckController;
class SkExportBatch;
class SketchSaveSlots;
class UINavigationController;
class Slot;
class UIActivityViewController;

// Where a share command came from: a bar button item or a view (a pad
// anchors the share sheet there).
struct SkShareSender {
  std::shared_ptr<UIBarButtonItem> item;
  std::shared_ptr<UIView> view;
};

class SkGalleryController : public SkCollectionViewController,
                            public NSFetchedResultsControllerDelegate,
                            public UIImagePickerControllerDelegate,
                            public UICollectionViewDragDelegate,
                            public UICollectionViewDropDelegate,
                            public UIPopoverPresentationControllerDelegate {
 public:
  static constexpr const char* kSortKey = "gallerySort";
  static constexpr const char* kLastFolderKey = "IMLastFolder";

  explicit SkGalleryController(std::shared_ptr<Slot> folder = nullptr);
  static std::shared_ptr<SkGalleryController> make(std::shared_ptr<Slot> folder = nullptr) {
    return std::make_shared<SkGalleryController>(std::move(folder));
  }
  std::string className() const override { return "SkGalleryController"; }

  const std::shared_ptr<Slot>& folder() const { return folder_; }
  const std::shared_ptr<NSFetchedResultsController>& frc() const { return frc_; }
  long reservedSlots() const { return reservedSlots_; }
  bool selectModeActive() const { return selectModeActive_; }
  bool selectModeSelectAll() const { return selectModeSelectAll_; }
  int sortOrder() const { return sortOrder_; }
  const std::shared_ptr<UISegmentedControl>& sortSegment() const { return sortSegment_; }
  const std::shared_ptr<UIImageView>& newFolderIcon() const { return newFolderIcon_; }
  const std::shared_ptr<UIImageView>& usageStatsIcon() const { return usageStatsIcon_; }

  // The folder's title; at the root "Local gallery" on a pad, empty elsewhere.
  std::string galleryTitle() const;
  // Columns of a side fitted to `width`, three to seven, plus a title line.
  void updateItemSize(CGFloat width);
  // Builds the fetch if there is none, then fetches (a failure is logged
  // and the grid keeps what it had).
  void fetchSlots();
  void saveAndRefetch();
  // Stores the sort, drops the fetch, fetches again and reloads the grid.
  void applySort(int sort);
  void handleSortChanged();
  // The slot an item shows; none for the reserved item or with no fetch.
  std::shared_ptr<Slot> slotAt(NSIndexPath indexPath) const;
  // The item showing `slot`; none when the fetch does not hold it.
  std::optional<NSIndexPath> indexPathOfSlot(const std::shared_ptr<Slot>& slot) const;
  // Repairs visible tiles that show another slot than the fetch has at
  // their position (logged as out of sync).
  void resyncVisibleCells();
  void requestNewSketch();
  void requestUsageStats();
  void handleUsageStatsTapped() { requestUsageStats(); }
  void handleNewFolderTapped() { promptNewFolder(); }
  // Fills the top toolbar: the sort control and, at the root, the new-folder
  // and usage icons; safe to run again (theme changes re-tint the icons).
  void setupToolbar();
  void applyTheme() override;
  void openFolder(const std::shared_ptr<Slot>& folder, bool animated);
  // Opens a sketch with settings; one without shows an error and posts nothing.
  void openSketch(const std::shared_ptr<Slot>& slot);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillTransitionToSize(CGSize size) override;

  // What the gear does (the application fills it with its settings popover).
  using SettingsPresenter = std::function<void(const std::shared_ptr<UIBarButtonItem>& item)>;
  static SettingsPresenter& settingsPresenter();

  // The gear at the root (none in a folder); Add, Import and Select.
  std::vector<std::shared_ptr<UIBarButtonItem>> leftBarItems();
  std::vector<std::shared_ptr<UIBarButtonItem>> rightBarItems();
  void handleSettingsTapped(const std::shared_ptr<UIBarButtonItem>& item);
  void handleAdd() { requestNewSketch(); }
  // Presents the photo-library picker; a picked photo closes it and then
  // asks for a new sketch from the photo in the shown folder.
  void handleImport();
  void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker, const NSAny& info) override;
  void handleSelectMode();
  void handleSelectAll();
  void updateSelectAllButton();
  void deselectAll();
  void handleSelectModeDone();
  // Shares the selection from the bar button, then leaves the select mode.
  void handleSelectedShareButton(const std::shared_ptr<UIBarButtonItem>& item);
  // Asks about deleting the selection and leaves the select mode at once.
  void handleSelectedDeleteButton() {
    deleteSlots(selectedSlots());
    handleSelectModeDone();
  }

  // ---- slot commands (SkGallerySlotOps.cpp) ----
  // Deletes the slots (at least one) after a confirmation, except one empty
  // folder; a cancelled question deselects every item.
  void deleteSlots(std::vector<std::shared_ptr<Slot>> slots);
  void duplicateSlot(const std::shared_ptr<Slot>& slot);
  // Prompts for a new title ("Untitled" opens an empty field); OK renames,
  // an empty answer gives an empty title.
  void handleRename(const std::shared_ptr<Slot>& slot);
  // Prompts for a folder name; an empty name or Cancel does nothing.
  void promptNewFolder();
  // The sketch's preview in a form sheet with Done.
  void previewSlot(const std::shared_ptr<Slot>& slot);
  void previewClose();
  std::shared_ptr<UINavigationController> preview() const { return preview_.lock(); }
  // The folder popover of a tile on screen (a tile off screen: nothing).
  void promptMove(const std::shared_ptr<Slot>& slot);
  std::shared_ptr<IMDeckController> movePopover() const { return movePopover_.lock(); }

  // ---- drag and drop (SkGalleryDragDrop.cpp) ----
  // What a drag from an item carries: nothing from the reserved tile, the
  // sketch itself, or a folder's direct children (never the folder).
  UIDragItems dragItemsAt(NSIndexPath ip);
  UIDragItems itemsForBeginningDragSession(UICollectionView&, UIDragSession&, NSIndexPath ip) override {
    return dragItemsAt(ip);
  }
  UIDragItems itemsForAddingToDragSession(UICollectionView&, UIDragSession&, NSIndexPath ip, CGPoint) override {
    return dragItemsAt(ip);
  }
  // Move into a folder tile (copy from elsewhere), copy from another
  // application, move in from another folder, reorder one sketch in manual
  // sort; anything else is refused.
  UICollectionViewDropProposal dropSessionDidUpdate(UICollectionView& view, UIDropSession& session,
                                                    std::optional<NSIndexPath> destination) override;
  // Moves the dragged sketches into the folder tile or the open folder,
  // reorders one in manual sort, or imports documents dropped from another
  // application (SkGalleryDrop.cpp).
  void performDropWithCoordinator(UICollectionView& view, UICollectionViewDropCoordinator& coordinator) override;

  // ---- popovers it presents ----
  // They stay popovers on a phone, may point any way and wear the theme.
  UIModalPresentationStyle adaptivePresentationStyleForPresentationController(UIPresentationController&) override {
    return UIModalPresentationNone;
  }
  void prepareForPopoverPresentation(UIPopoverPresentationController& popover) override;

  // ---- menus (SkGalleryMenus.cpp) ----
  // The reserved tile: New Sketch and, while an autosave exists, Load last
  // auto-save; a slot tile on screen: the commands that fit a sketch or a folder.
  std::shared_ptr<UIContextMenuConfiguration> contextMenuConfigurationForItemAtIndexPath(UICollectionView& view,
                                                                                        NSIndexPath ip,
                                                                                        CGPoint point) override;
  // The application-wide edit-menu items (they stay after the gallery goes).
  static void installEditMenuItems();

  // ---- sharing (SkGalleryShare.cpp) ----
  using ExportDone = std::function<void(std::vector<std::shared_ptr<Slot>> slots, std::vector<std::string> urls)>;
  // Asks for the format, exports the slots and offers the files to the
  // share sheet; the completion runs once, when it is all over (also after
  // Cancel or a failure).
  void shareSlots(std::vector<std::shared_ptr<Slot>> slots, SkShareSender sender, std::function<void()> completion);
  // The progress page and the batch of exports; `done` gets no files when
  // it was cancelled or failed.
  void exportSlots(std::vector<std::shared_ptr<Slot>> slots, const std::string& format, ExportDone done);
  // The share sheet over the files; closing it removes the export folder
  // and then runs the completion.
  void presentShareSheet(const std::string& format, const std::vector<std::shared_ptr<Slot>>& slots,
                         const std::vector<std::string>& urls, std::function<void()> completion,
                         const SkShareSender& sender);
  // The batch running now, the share sheet shown last.
  const std::shared_ptr<SkExportBatch>& exportBatch() const { return exportBatch_; }
  const std::shared_ptr<UIActivityViewController>& shareSheet() const { return shareSheet_; }
  // Queues a duplicate of each selected sketch on the library's (main)
  // queue, refreshes at once and leaves the select mode.
  void handleSelectedDuplicateButton();
  // The selected slots, in the order the grid reports them.
  std::vector<std::shared_ptr<Slot>> selectedSlots();

  void didSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  void didDeselectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  // Nothing moves in front of the reserved tile.
  NSIndexPath targetIndexPathForMoveFromItemAtIndexPath(UICollectionView&, NSIndexPath,
                                                        NSIndexPath proposed) override {
    return proposed.item() < reservedSlots_ ? NSIndexPath::indexPathForItem(reservedSlots_, 0) : proposed;
  }
  // The edit menu: shown on every item; the slot tiles decide per action and
  // perform it themselves.
  bool shouldShowMenuForItemAtIndexPath(UICollectionView&, NSIndexPath) override { return true; }
  bool canPerformActionForItemAtIndexPath(UICollectionView&, const std::string&, NSIndexPath ip,
                                          const std::shared_ptr<UIResponder>&) override {
    return ip.item() >= reservedSlots_;
  }
  void performActionForItemAtIndexPath(UICollectionView&, const std::string&, NSIndexPath,
                                       const std::shared_ptr<UIResponder>&) override {}
  long numberOfItemsInSection(UICollectionView&, long section) override;
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  // Changes of the fetch are collected, then played as one batch of the
  // grid, after which the visible tiles are checked against the fetch.
  void controllerWillChangeContent(NSFetchedResultsController&) override;
  void didChangeObject(NSFetchedResultsController&, const std::shared_ptr<NSManagedObject>& object,
                       std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
                       std::optional<NSIndexPath> newIndexPath) override;
  void controllerDidChangeContent(NSFetchedResultsController&) override;

 private:
  void reopenLastFolder();
  void setupToolbarIcons(CGFloat side);
  void setReservedTileDisabled(bool disabled);
  // Queues a change of the library, then refetches and resyncs the tiles.
  void changeLibrary(std::function<void(SketchSaveSlots&)> change);
  // The drop's three kinds (SkGalleryDrop.cpp).
  void dropIntoFolder(const UICollectionViewDropCoordinator& coordinator, NSIndexPath destination);
  void dropReorder(UICollectionViewDropCoordinator& coordinator, NSIndexPath destination);
  void dropFromOutside(const UICollectionViewDropCoordinator& coordinator, NSIndexPath destination);
  // After an outside document became a slot (or failed to: no uuid).
  void importedFromDrop(const NSAny& uuid);
  // Scrolls to each slot the fetch holds (the first centred) and flashes
  // its tile after `delay` seconds, then resyncs the tiles.
  void flashSlotsAfter(const std::vector<std::shared_ptr<Slot>>& slots, double delay);

  std::vector<std::function<void()>> blockOperations_;
  std::shared_ptr<NSFetchedResultsController> frc_;
  std::shared_ptr<Slot> folder_;
  std::shared_ptr<UIImageView> newFolderIcon_;
  long reservedSlots_ = 1;
  bool selectModeActive_ = false;
  bool selectModeSelectAll_ = true;
  int sortOrder_ = 2;
  std::shared_ptr<UISegmentedControl> sortSegment_;
  std::shared_ptr<UIImageView> usageStatsIcon_;
  std::vector<std::shared_ptr<NSLayoutConstraint>> toolbarConstraints_;
  std::shared_ptr<SkExportBatch> exportBatch_;
  std::shared_ptr<UIActivityViewController> shareSheet_;
  std::weak_ptr<UINavigationController> preview_;
  std::weak_ptr<IMDeckController> movePopover_;
};
