// The gallery's navigation bar items, tapping tiles and the select mode:
// in select mode a tap toggles a slot, the reserved tile is never selected,
// and the bottom toolbar takes the tab bar's place.
#include <algorithm>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryController.h"
#include "gallery/SkGalleryReservedCell.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"

namespace {

using Handler = void (SkGalleryController::*)();

UIBarButtonItem::Action call(const std::weak_ptr<UIResponder>& weak, Handler handler) {
  return [weak, handler](UIBarButtonItem&) {
    if (auto self = std::dynamic_pointer_cast<SkGalleryController>(weak.lock())) (self.get()->*handler)();
  };
}

std::shared_ptr<UIBarButtonItem> fixedSpace(CGFloat width) {
  auto space = UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  space->setWidth(width);
  return space;
}

std::shared_ptr<UIBarButtonItem> flexibleSpace() {
  return UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr);
}

}  // namespace

SkGalleryController::SettingsPresenter& SkGalleryController::settingsPresenter() {
  static SettingsPresenter presenter;
  return presenter;
}

std::vector<std::shared_ptr<UIBarButtonItem>> SkGalleryController::leftBarItems() {
  if (folder_) return {};
  std::weak_ptr<UIResponder> weak = weak_from_this();
  return {UIBarButtonItem::itemWithImage(UIImage::imageNamed("icons_menu_gear.png"), UIBarButtonItemStylePlain,
                                         [weak](UIBarButtonItem& item) {
                                           auto self = std::dynamic_pointer_cast<SkGalleryController>(weak.lock());
                                           if (self) self->handleSettingsTapped(item.shared_from_this());
                                         })};
}

std::vector<std::shared_ptr<UIBarButtonItem>> SkGalleryController::rightBarItems() {
  std::weak_ptr<UIResponder> weak = weak_from_this();
  bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  std::vector<std::shared_ptr<UIBarButtonItem>> items{
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemAdd, call(weak, &SkGalleryController::handleAdd))};
  if (pad) items.push_back(fixedSpace(10));
  items.push_back(UIBarButtonItem::itemWithTitle(NSLocalizedString("Import", ""), UIBarButtonItemStylePlain,
                                                 call(weak, &SkGalleryController::handleImport)));
  if (pad) items.push_back(fixedSpace(25));
  items.push_back(UIBarButtonItem::itemWithTitle(NSLocalizedString("Select", ""), UIBarButtonItemStylePlain,
                                                 call(weak, &SkGalleryController::handleSelectMode)));
  return items;
}

void SkGalleryController::handleSettingsTapped(const std::shared_ptr<UIBarButtonItem>& item) {
  if (const auto& present = settingsPresenter()) present(item);
}

void SkGalleryController::setReservedTileDisabled(bool disabled) {
  auto grid = collectionView();
  auto cell = std::dynamic_pointer_cast<SkGalleryReservedCell>(
      grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
  if (cell) cell->setDisabled(disabled);
}

void SkGalleryController::handleSelectMode() {
  std::weak_ptr<UIResponder> weak = weak_from_this();
  navigationItem().setLeftBarButtonItems({UIBarButtonItem::itemWithTitle(
      NSLocalizedString("Select All", ""), UIBarButtonItemStylePlain, call(weak, &SkGalleryController::handleSelectAll))});
  navigationItem().setRightBarButtonItems({UIBarButtonItem::itemWithBarButtonSystemItem(
      UIBarButtonSystemItemDone, call(weak, &SkGalleryController::handleSelectModeDone))});
  navigationItem().setTitle(NSLocalizedString("Select Items", ""));
  selectModeActive_ = true;
  selectModeSelectAll_ = true;
  setToolbarHidden(true);
  setReservedTileDisabled(true);
  bottomToolbar()->setItems({
      flexibleSpace(),
      UIBarButtonItem::itemWithTitle(NSLocalizedString("Share", ""), UIBarButtonItemStylePlain,
                                     [weak](UIBarButtonItem& item) {
                                       auto self = std::dynamic_pointer_cast<SkGalleryController>(weak.lock());
                                       if (self) self->handleSelectedShareButton(item.shared_from_this());
                                     }),
      flexibleSpace(),
      UIBarButtonItem::itemWithTitle(NSLocalizedString("Duplicate", ""), UIBarButtonItemStylePlain,
                                     call(weak, &SkGalleryController::handleSelectedDuplicateButton)),
      flexibleSpace(),
      UIBarButtonItem::itemWithTitle(NSLocalizedString("Delete", ""), UIBarButtonItemStylePlain,
                                     call(weak, &SkGalleryController::handleSelectedDeleteButton)),
      flexibleSpace(),
  });
  setBottomToolbarHidden(false);
}

void SkGalleryController::handleSelectModeDone() {
  navigationItem().setLeftBarButtonItems(leftBarItems());
  navigationItem().setRightBarButtonItems(rightBarItems());
  navigationItem().setTitle(galleryTitle());
  selectModeActive_ = false;
  deselectAll();
  setReservedTileDisabled(false);
  setBottomToolbarHidden(true);
}

void SkGalleryController::deselectAll() {
  auto grid = collectionView();
  for (auto ip : std::vector(grid->indexPathsForSelectedItems())) grid->deselectItemAtIndexPath(ip, true);
}

void SkGalleryController::handleSelectAll() {
  auto grid = collectionView();
  if (selectModeSelectAll_) {
    long n = numberOfItemsInSection(*grid, 0);
    for (long i = reservedSlots_; i < n; ++i) {
      auto ip = NSIndexPath::indexPathForItem(i, 0);
      const auto& selected = grid->indexPathsForSelectedItems();
      if (std::find(selected.begin(), selected.end(), ip) == selected.end())
        grid->selectItemAtIndexPath(ip, true, UICollectionViewScrollPositionNone);
    }
  } else {
    deselectAll();
  }
  updateSelectAllButton();
}

void SkGalleryController::updateSelectAllButton() {
  auto grid = collectionView();
  auto n = numberOfItemsInSection(*grid, 0);
  auto s = static_cast<long>(grid->indexPathsForSelectedItems().size());
  std::weak_ptr<UIResponder> weak = weak_from_this();
  if (n == s + 1 && selectModeSelectAll_) {
    navigationItem().setLeftBarButtonItems({UIBarButtonItem::itemWithTitle(
        NSLocalizedString("Deselect All", ""), UIBarButtonItemStylePlain, call(weak, &SkGalleryController::handleSelectAll))});
    selectModeSelectAll_ = false;
  } else if (n != s + 1 && !selectModeSelectAll_) {
    navigationItem().setLeftBarButtonItems({UIBarButtonItem::itemWithTitle(
        NSLocalizedString("Select All", ""), UIBarButtonItemStylePlain, call(weak, &SkGalleryController::handleSelectAll))});
    selectModeSelectAll_ = true;
  }
}

std::vector<std::shared_ptr<Slot>> SkGalleryController::selectedSlots() {
  std::vector<std::shared_ptr<Slot>> slots;
  for (auto ip : collectionView()->indexPathsForSelectedItems())
    if (auto slot = slotAt(ip)) slots.push_back(slot);
  return slots;
}

void SkGalleryController::handleSelectedDuplicateButton() {
  // The library's context belongs to the main queue: its blocks run there later.
  for (const auto& slot : selectedSlots())
    dispatch_async(dispatch_get_main_queue(), [slot] { SketchSaveSlots::sharedSlots()->duplicateSlot(slot); });
  saveAndRefetch();
  resyncVisibleCells();
  handleSelectModeDone();
}

void SkGalleryController::didSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  if (selectModeActive_) {
    if (ip.item() < reservedSlots_) view.deselectItemAtIndexPath(ip, false);
    updateSelectAllButton();
    return;
  }
  if (ip.item() < reservedSlots_) {
    view.deselectItemAtIndexPath(ip, true);
    requestNewSketch();
    return;
  }
  auto slot = slotAt(ip);
  if (!slot) return;
  if (slot->folder()) {
    view.deselectItemAtIndexPath(ip, true);
    openFolder(slot, true);
    return;
  }
  openSketch(slot);
}

void SkGalleryController::didDeselectItemAtIndexPath(UICollectionView&, NSIndexPath) {
  if (selectModeActive_) updateSelectAllButton();
}
