// The gallery's menus: the long-press context menu of each tile, built when
// it opens (so "Load last auto-save" follows the autosave of that moment),
// and the application-wide edit-menu items the tiles choose from.
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryCell.h"
#include "gallery/SkGalleryController.h"
#include "gallery/SkGalleryNotifications.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIMenu.h"
#include "platform/uikit/UIMenuController.h"

namespace {

using SlotCommand = std::function<void(SkGalleryController&)>;

std::shared_ptr<UIAction> menuAction(const std::string& title, const std::string& symbol,
                                     const std::weak_ptr<SkGalleryController>& weak, SlotCommand command) {
  return UIAction::actionWithTitle(NSLocalizedString(title, ""), UIImage::systemImageNamed(symbol), "",
                                   [weak, command](UIAction&) {
                                     if (auto self = weak.lock()) command(*self);
                                   });
}

UIMenu::Children reservedTileActions(const std::weak_ptr<SkGalleryController>& weak) {
  UIMenu::Children items{menuAction("New Sketch", "plus.circle", weak, [](SkGalleryController& g) { g.requestNewSketch(); })};
  if (SketchSaveSlots::autosaveExists())
    items.push_back(menuAction("Load last auto-save", "bandage", weak, [](SkGalleryController&) {
      NSNotificationCenter::defaultCenter()->postNotificationName(IMAppSketchNotification, NSAny());
    }));
  return items;
}

UIMenu::Children slotTileActions(const std::weak_ptr<SkGalleryController>& weak, const std::shared_ptr<Slot>& slot,
                                 const std::shared_ptr<SkGalleryCell>& cell) {
  const bool sketch = !slot->folder();
  UIMenu::Children items;
  if (sketch)
    items.push_back(menuAction("Duplicate", "plus.square.on.square", weak,
                               [slot](SkGalleryController& g) { g.duplicateSlot(slot); }));
  auto remove = menuAction("Delete", "trash", weak, [slot](SkGalleryController& g) { g.deleteSlots({slot}); });
  remove->setAttributes(UIMenuElementAttributesDestructive);
  items.push_back(remove);
  if (sketch) {
    items.push_back(menuAction("Move", "folder", weak, [slot](SkGalleryController& g) { g.promptMove(slot); }));
    items.push_back(menuAction("Preview", "eye", weak, [slot](SkGalleryController& g) { g.previewSlot(slot); }));
  }
  items.push_back(menuAction("Rename", "square.and.pencil", weak, [slot](SkGalleryController& g) { g.handleRename(slot); }));
  if (sketch) {
    std::weak_ptr<SkGalleryCell> tile = cell;
    items.push_back(menuAction("Share", "square.and.arrow.up", weak, [slot, tile](SkGalleryController& g) {
      g.shareSlots({slot}, SkShareSender{nullptr, tile.lock()}, nullptr);
    }));
  }
  return items;
}

}  // namespace

std::shared_ptr<UIContextMenuConfiguration> SkGalleryController::contextMenuConfigurationForItemAtIndexPath(
    UICollectionView& view, NSIndexPath ip, CGPoint) {
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  if (ip.item() < reservedSlots_)
    return UIContextMenuConfiguration::configurationWithIdentifier(
        NSAny(), nullptr, [weak](const UIMenu::Children&) { return UIMenu::menuWithChildren(reservedTileActions(weak)); });
  auto slot = slotAt(ip);
  auto cell = std::dynamic_pointer_cast<SkGalleryCell>(view.cellForItemAtIndexPath(ip));
  if (!slot || !cell) return nullptr;
  return UIContextMenuConfiguration::configurationWithIdentifier(
      NSAny(), nullptr,
      [weak, slot, cell](const UIMenu::Children&) { return UIMenu::menuWithChildren(slotTileActions(weak, slot, cell)); });
}

void SkGalleryController::installEditMenuItems() {
  std::vector<std::shared_ptr<UIMenuItem>> items{std::make_shared<UIMenuItem>(NSLocalizedString("New Sketch", ""), "handleNew:")};
  if (SketchSaveSlots::autosaveExists())
    items.push_back(std::make_shared<UIMenuItem>(NSLocalizedString("Load last auto-save", ""), "handleLoadLast:"));
  for (const auto& [title, action] : std::vector<std::pair<const char*, const char*>>{{"Duplicate", "handleDuplicate:"},
                                                                                    {"Preview", "handlePreview:"},
                                                                                    {"Rename", "handleRename:"},
                                                                                    {"Move", "handleMove:"},
                                                                                    {"Share", "handleShare:"}})
    items.push_back(std::make_shared<UIMenuItem>(NSLocalizedString(title, ""), action));
  UIMenuController::sharedMenuController()->setMenuItems(std::move(items));
}
