#pragma once
// The layers panel: the canvas's layers top first (row r shows layer
// layerCount - 1 - r), choosing the active one, visibility, adding,
// reordering by a drag from the left edge, the layer commands from an
// edit menu, swipe buttons and the info pages, and a narrow list with the
// active layer's info page beside it. The canvas is held weakly (the
// drawing screen owns it); every change goes through its undoable layer
// operations and the list only follows them.
#include <memory>
#include <string>
#include <vector>

#include "colorlayers/IMLayerCell.h"
#include "colorlayers/IMLayerInfoController.h"
#include "community/BackgroundImageTable.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIReorderTableView.h"
#include "platform/uikit/UIViewController.h"

class SketchView;
class IMLayer;
class IMNavigationAnimator;
class UIBarButtonItem;

// Posted for the drawing screen: open the filter editor; pick a photo for
// the active layer.
inline constexpr const char* IMLayerFilterNotification = "IMLayerFilterNotification";
inline constexpr const char* IMLayerLoadImageNotification = "IMLayerLoadImageNotification";

class IMLayerController : public UIViewController,
                          public UITableViewDataSource,
                          public UITableViewDelegate,
                          public UIReorderTableViewDelegate,
                          public UISwipeTableCellDelegate,
                          public UINavigationControllerDelegate,
                          public IMLayerCellDelegate,
                          public IMLayerInfoDelegate,
                          public BackgroundImageTableDelegate {
 public:
  static constexpr CGFloat kRowHeight = 85;
  static constexpr CGFloat kTopInset = 52;
  static constexpr CGFloat kMiniListWidth = 150;
  static constexpr CGFloat kMiniInfoWidth = 180;
  // The lifted row's stand-in in `objects` during a drag.
  static constexpr const char* kPlaceholder = "DUMMY";

  static std::shared_ptr<IMLayerController> make() { return std::make_shared<IMLayerController>(); }
  std::string className() const override { return "IMLayerController"; }

  std::shared_ptr<SketchView> sketch() const { return sketch_.lock(); }
  void setSketch(const std::shared_ptr<SketchView>& sketch) { sketch_ = sketch; }
  std::shared_ptr<IMLayer> selectedLayer() const;
  const std::shared_ptr<UIReorderTableView>& tableView() const { return tableView_; }
  // One entry per row: a layer object, or the placeholder string.
  const std::vector<NSAny>& objects() const { return objects_; }
  bool twoColumn() const { return twoColumn_; }
  const std::shared_ptr<IMLayerInfoController>& infoColumn() const { return infoColumn_; }
  const std::shared_ptr<UIBarButtonItem>& addButton() const { return addButton_; }
  const std::shared_ptr<UIBarButtonItem>& miniButton() const { return miniButton_; }

  // --- Commands ("clear", "duplicate", "color-fill", "filter", "load-image",
  // "copy-down", "merge-down", "transform"; each on the active layer) ---
  void runCommand(const std::string& command, const std::shared_ptr<IMLayer>& layer);
  void layerInfo(IMLayerInfoController& page, const std::string& command) override;
  void layerCellEyeTapped(const std::shared_ptr<IMLayerCell>& cell) override;
  void layerCellInfoTapped(const std::shared_ptr<IMLayerCell>& cell) override;

  // --- Edit menu ---
  void longPressAtIndexPath(UITableView& table, NSIndexPath ip) override;
  bool canBecomeFirstResponder() const override { return true; }
  bool canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) const override;
  bool performAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) override;
  void copy();
  void cut();
  void paste();
  void deleteSelected();
  void clear();
  void copyDown();
  void duplicate();
  void mergeDown();

  // --- Reordering ---
  NSAny saveObjectAndInsertBlankRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
  void moveRowAtIndexPathToIndexPath(UITableView& table, NSIndexPath from, NSIndexPath to) override;
  void finishReorderingWithObject(UITableView& table, const NSAny& object, NSIndexPath ip) override;

  // --- Templates browser ---
  void backgroundImageSelectPhoto() override;
  void backgroundImageSelected(const std::shared_ptr<UIImage>& image, uint64_t templateId, bool tiled,
                               const NSAny& uuid) override;

  // --- Navigation-bar buttons (no sender: the setting is not stored) ---
  void onAddLayer(const void* sender);
  void onMiniSwitch(const void* sender);

  // --- Upkeep ---
  void reloadSelectedRowThumbnail();
  void updateObjectArray();
  void updateLayerDecks();
  void ensureSelected(const std::shared_ptr<UITableViewCell>& cell);

  // --- Table ---
  long numberOfRowsInSection(UITableView& table, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
  bool canMoveRowAtIndexPath(UITableView&, NSIndexPath) override { return true; }
  void moveRowAtIndexPath(UITableView&, NSIndexPath, NSIndexPath) override {}
  CGFloat heightForRowAtIndexPath(UITableView&, NSIndexPath) override { return kRowHeight; }
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView&, NSIndexPath) override {
    return UITableViewCellEditingStyleNone;
  }
  bool swipeTableCellCanSwipe(UISwipeTableCell& cell, UISwipeDirection direction) override;

  // --- Navigation ---
  void navigationControllerWillShowViewController(UINavigationController& nav,
                                                  const std::shared_ptr<UIViewController>& shown,
                                                  bool animated) override;
  std::shared_ptr<UIViewControllerAnimatedTransitioning> navigationControllerAnimationController(
      UINavigationController& nav, UINavigationControllerOperation op, const std::shared_ptr<UIViewController>& from,
      const std::shared_ptr<UIViewController>& to) override;

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool prefersStatusBarHidden() const override { return true; }

 private:
  std::shared_ptr<IMLayerController> self() { return std::static_pointer_cast<IMLayerController>(shared_from_this()); }
  uint32_t layerCount() const;
  long activeRow() const;
  long selectedRow() const;
  // Selects the row without animation and runs the selection for it.
  void selectRow(long row, bool animated = false);
  // Inserts the row of a layer just added above the active one and selects it.
  void insertActiveRow(const std::function<void()>& change);
  std::vector<std::shared_ptr<UISwipeButton>> swipeButtons(bool bottomRow);
  void popToSelf();
  void hideMenu();

  std::weak_ptr<SketchView> sketch_;
  std::shared_ptr<UIReorderTableView> tableView_;
  std::shared_ptr<IMNavigationAnimator> animator_;
  std::vector<NSAny> objects_;
  bool twoColumn_ = false;
  std::shared_ptr<IMLayerInfoController> infoColumn_;
  bool scrollToSelection_ = false;
  std::shared_ptr<UIBarButtonItem> addButton_, miniButton_;
};
