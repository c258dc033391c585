// Moving a slot through the folder popover: a card page listing the
// folders (the parent first inside a folder, never the folder shown) that
// writes the chosen entry into the scope's "selected". The popover's blocks
// keep the tile and the folder list of the moment it opened.
#include <algorithm>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryCell.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIImage.h"
#include "util/image.h"

namespace {

NSAny folderEntries(const std::vector<std::shared_ptr<Slot>>& folders, const std::shared_ptr<Slot>& shown) {
  NSAny entries = NSAny::array();
  if (shown) entries.addObject(NSAny::dictionary({{"label", NSAny::string(NSLocalizedString("parent folder", ""))}, {"value", -1}}));
  auto icon = image_tinted_with_color(UIImage::imageNamed("gallery_folder"), IMStyle::color(kIMStyleTextColor));
  for (size_t i = 0; i < folders.size(); ++i) {
    if (folders[i] == shown) continue;
    auto title = folders[i]->title();
    NSAny entry = NSAny::dictionary({{"label", NSAny::string(title.isString() ? title.string() : "Untitled")},
                                     {"value", static_cast<int64_t>(i)}});
    if (icon) entry.setObject(NSAny::object(icon), "icon");
    entries.addObject(entry);
  }
  return entries;
}

}  // namespace

void SkGalleryController::promptMove(const std::shared_ptr<Slot>& slot) {
  auto ip = indexPathOfSlot(slot);
  if (!ip) return;
  auto cell = std::dynamic_pointer_cast<SkGalleryCell>(collectionView()->cellForItemAtIndexPath(*ip));
  if (!cell) return;
  auto library = SketchSaveSlots::sharedSlots();
  auto folders = library->folders();
  NSAny scope = NSAny::dictionary(
      {{"canCreateFolder", folder_ == nullptr}, {"folders", folderEntries(folders, folder_)}, {"selected", -2}});
  auto page = IMDeckController::initWithLayout("PopupGalleryFolders.json", scope, 0);
  page->loadViewIfNeeded();
  auto deck = page->deck();
  deck->digest();
  page->setPreferredContentSize(deck->desiredSize());
  std::weak_ptr<SkGalleryController> weak = std::static_pointer_cast<SkGalleryController>(sharedController());
  std::weak_ptr<IMDeckController> weakPage = page;
  deck->setGenericActionBlock([weak, weakPage, slot](const std::string& action) {
    auto self = weak.lock();
    auto page = weakPage.lock();
    if (action != "new-folder" || !self || !page) return;
    page->dismissWithCompletion([weak, slot] {
      auto self = weak.lock();
      if (!self) return;
      IMAlertController::promptForTextWithTitle(NSLocalizedString("New Folder", ""), "", "", self,
                                                [slot](const std::string& name) {
                                                  if (name.empty()) return;
                                                  auto library = SketchSaveSlots::sharedSlots();
                                                  library->moveSlot(slot, library->newFolderNamed(name));
                                                });
    });
  });
  deck->setChangeBlock([weakPage, slot, folders](const std::string& path) {
    auto page = weakPage.lock();
    if (path != "selected" || !page) return;
    const auto chosen = page->deck()->scope()["selected"].integerValue();
    page->dismissWithCompletion([slot, folders, chosen] {
      auto library = SketchSaveSlots::sharedSlots();
      if (chosen < 0)
        library->moveSlot(slot, library->rootSlot());
      else if (static_cast<size_t>(chosen) < folders.size())
        library->moveSlot(slot, folders[static_cast<size_t>(chosen)]);
    });
  });
  page->setDismissed([weak, ip = *ip] {
    if (auto self = weak.lock()) self->collectionView()->deselectItemAtIndexPath(ip, true);
  });
  movePopover_ = page;
  page->presentFromView(cell);
}
