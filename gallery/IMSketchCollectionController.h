#pragma once
// The older gallery: a grid of one folder's save slots behind reserved
// cells (SaveSlotDataSource), one level of folders entered with a zoom,
// card popups per sketch, a burger menu (imports, bulk export into the
// public Documents folder, the local web share), a sort popup and the
// usage page. Opening, creating and loading sketches are requests to the
// shell by notification. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gallery/SaveSlotDataSource.h"
#include "panels/IMViewController.h"
#include "platform/foundation/ns_any.h"
#include "platform/uikit/UICollectionView.h"

class IMCollectionHeader;
class IMDeckController;
class IMSketchCell;
class NSOperationQueue;
class Slot;
class UIActivityViewController;
class UIBarButtonItem;
class UIButton;
class UIGestureRecognizer;
class UINavigationController;
class UISegmentedControl;
class UIVisualEffectView;

// What one bulk export shares between its operations' blocks.
struct IMBulkExportState;

class IMSketchCollectionController : public IMViewController,
                                     public UICollectionViewDelegate,
                                     public SaveSlotDataSourceDelegate {
 public:
  static constexpr const char* kSortKey = "gallerySort";
  static constexpr const char* kEmptyLibraryMessage = "You can use this functionality once you have some saved sketches.";
  static constexpr const char* kExportFailureMessage =
      "There was an error exporting sketches. Make sure there is enough free space and try again.";

  // Reads the sort from "gallerySort" and follows sort changes.
  IMSketchCollectionController();
  static std::shared_ptr<IMSketchCollectionController> make();
  ~IMSketchCollectionController() override;
  std::string className() const override { return "IMSketchCollectionController"; }

  // The shell's answers this library cannot ask for itself: the signed-in
  // user's information (an empty dictionary when none is known).
  static std::function<NSAny()>& currentUserInfo();

  const std::shared_ptr<SaveSlotDataSource>& dataSource() const { return dataSource_; }
  const std::shared_ptr<Slot>& folder() const { return folder_; }
  int sort() const { return sort_; }
  const std::shared_ptr<UICollectionView>& collectionView() const { return collectionView_; }
  const std::shared_ptr<UIButton>& previewButton() const { return previewButton_; }
  const std::shared_ptr<NSOperationQueue>& queue() const { return queue_; }
  std::shared_ptr<IMDeckController> popup() const { return popup_.lock(); }
  const std::shared_ptr<UIActivityViewController>& activityPopover() const { return activityPopover_; }
  const std::shared_ptr<UISegmentedControl>& titleSegment() const { return titleSegment_; }
  const std::shared_ptr<UIBarButtonItem>& burgerItem() const { return burgerItem_; }
  const std::shared_ptr<UIBarButtonItem>& sortItem() const { return sortItem_; }
  const std::shared_ptr<UIBarButtonItem>& gearItem() const { return gearItem_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillTransitionToSize(CGSize size) override;
  // Sizes the cells again when the width changed since they were sized.
  void viewWillLayoutSubviews() override;
  void onThemeChanged() override;

  // ---- bar actions ----
  void burgerTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void sortTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void settingsTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void segmentChanged();
  void actionTapped(const std::shared_ptr<UIBarButtonItem>& sender);

  // ---- commands ----
  void addTapped();
  void editTapped();
  void deleteTapped();
  void duplicateTapped();
  void renameSlot();
  void moveToFolder();
  void showUsageStats();
  void runCommand(const std::string& command);
  // Dropbox imports are not offered: the grid keeps following the library.
  void onImportDropbox() {}
  void onImportITunes();
  void onWebShare();
  void onBulkExport();
  void performBulkExport(const std::vector<std::shared_ptr<Slot>>& slots, const std::string& format);

  // Shows folder `f` (the root folder: the root) with a zoom about `p`, in
  // view coordinates: in by 1.5 entering a folder, out by 0.8 returning.
  void goToFolder(const std::shared_ptr<Slot>& f, CGPoint p);
  void showPopupForCell(const std::shared_ptr<IMSketchCell>& cell);
  void onPress(UIGestureRecognizer& g);
  void onDoubleTap(UIGestureRecognizer& g);
  // "created", "manual", "recent", "title"; any other word keeps the sort.
  void onSortChanged(const NSAny& object);
  void updateCellSizeForWidth(CGFloat w);
  void updateToolbarAnimated(bool animated);
  void updateSegmentTitle();

  // ---- data source delegate ----
  void configureCell(IMSketchCell& cell, const std::shared_ptr<Slot>& slot) override;
  void configureReservedCell(IMSketchCell& cell, int kind) override;
  void configureHeaderCell(IMCollectionHeader& header) override;

  // ---- grid delegate ----
  bool shouldSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  void didSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  NSIndexPath targetIndexPathForMoveFromItemAtIndexPath(UICollectionView&, NSIndexPath original,
                                                        NSIndexPath proposed) override;

  // ---- usage statistics ----
  // The usage page, open over a blurred backdrop until Done (none when
  // closed).
  std::shared_ptr<IMDeckController> usagePage() const { return usagePage_.lock(); }
  std::shared_ptr<UIVisualEffectView> blurView() const { return blurView_.lock(); }
  // A form sheet's size for a page of `page` size under the bar of `nav`.
  static CGSize sheetSize(UINavigationController& nav, CGSize page);

 private:
  void buildGrid();
  void setupBarButtons();
  std::shared_ptr<UIViewController> self();
  // The open folder's (or the root's) children in the current sort.
  void showFolderContents();
  void deselectSelected();
  // Selects the item of the gesture's cell; that cell, or none.
  std::shared_ptr<IMSketchCell> selectGestureCell(UIGestureRecognizer& g);
  std::optional<NSIndexPath> selectedIndexPath() const;
  std::shared_ptr<IMSketchCell> selectedCell() const;
  void presentPopup(const std::string& layout, NSAny scope, const std::shared_ptr<UIView>& from,
                    std::function<void(const std::string&)> action);
  std::shared_ptr<UIVisualEffectView> addBlur();
  static void fadeOutBlur(const std::shared_ptr<UIVisualEffectView>& blur);
  void startBulkExport(const std::shared_ptr<IMBulkExportState>& state, const std::vector<std::shared_ptr<Slot>>& slots);

  std::shared_ptr<SaveSlotDataSource> dataSource_;
  std::shared_ptr<Slot> folder_;
  int sort_ = 0;
  std::shared_ptr<NSOperationQueue> queue_;
  std::shared_ptr<UIButton> previewButton_;
  std::shared_ptr<UICollectionView> collectionView_;
  std::shared_ptr<UIActivityViewController> activityPopover_;
  std::weak_ptr<IMDeckController> popup_;
  std::shared_ptr<UISegmentedControl> titleSegment_;
  std::shared_ptr<UIBarButtonItem> burgerItem_, communityItem_, sortItem_, gearItem_;
  std::weak_ptr<IMDeckController> usagePage_;
  std::weak_ptr<UIVisualEffectView> blurView_;
  // Set while a tap on the selected sketch opened its popup, so the same
  // tap does not also open the sketch.
  bool reselectOpenedPopup_ = false;
  CGFloat sizedForWidth_ = -1;
};
