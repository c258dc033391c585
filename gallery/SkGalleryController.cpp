/*
 * Shows the slots of one folder as a grid fed by a live fetch, with a toolbar for the sort and, at
 * the root, two icons. Loading the view restores the stored sort and calls applySort, which
 * replaces frc_ and reloads the grid; the data source methods then answer from frc_, shifted by
 * reservedSlots_. A null folder_ means the root, and opening a folder pushes another controller of
 * the same class. Sketches are opened and created by posting notifications, so this class does not
 * do that work itself.
 */
#include "gallery/SkGalleryController.h"

#include <algorithm>
#include <cmath>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryCell.h"
#include "gallery/SkGalleryNotifications.h"
#include "gallery/SkGalleryReservedCell.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "util/image.h"
#include "platform/uikit/UINavigationController.h"

namespace {

// The item size is only a start value, replaced by updateItemSize once the view has a width. The
// left and right insets of 10 are the 20 subtracted there.
std::shared_ptr<UICollectionViewFlowLayout> galleryLayout() {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setItemSize(CGSizeMake(192, 192));
  layout->setSectionInset({10, 10, 10, 10});
  return layout;
}

bool onPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

}  // namespace

SkGalleryController::SkGalleryController(std::shared_ptr<Slot> folder)
    : SkCollectionViewController(galleryLayout()),
      folder_(std::move(folder)),
      newFolderIcon_(UIImageView::make()),
      sortSegment_(std::make_shared<UISegmentedControl>()),
      usageStatsIcon_(UIImageView::make()) {}

void SkGalleryController::viewDidLoad() {
  SkCollectionViewController::viewDidLoad();
  if (auto nav = navigationController()) IMStyle::styleNavigationBar(*nav->navigationBar());
  navigationItem().setTitle(galleryTitle());
  navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  auto grid = collectionView();
  grid->setAllowsSelection(true);
  grid->setAllowsMultipleSelection(true);
  grid->setAlwaysBounceVertical(true);
  // Both cell kinds must be registered before the first reload, because cellForItemAtIndexPath
  // dequeues them by these identifiers.
  grid->registerCell(SkGalleryCell::kReuseIdentifier, [](const std::string& id) { return SkGalleryCell::make(id); });
  grid->registerCell(SkGalleryReservedCell::kReuseIdentifier,
                     [](const std::string& id) { return SkGalleryReservedCell::make(id); });
  auto self = sharedController();
  grid->setDragDelegate(std::dynamic_pointer_cast<UICollectionViewDragDelegate>(self));
  grid->setDropDelegate(std::dynamic_pointer_cast<UICollectionViewDropDelegate>(self));
  grid->setDragInteractionEnabled(true);
  navigationItem().setLeftBarButtonItems(leftBarItems());
  navigationItem().setRightBarButtonItems(rightBarItems());
  // Read before setupToolbar, which selects the segment from sortOrder_, and before applySort,
  // which writes the value back. Without a stored string the default order stays.
  NSAny stored = NSUserDefaults::standardUserDefaults()->objectForKey(kSortKey);
  if (stored.isString()) sortOrder_ = Slot::sortFromName(stored.stringValue());
  setupToolbar();
  installEditMenuItems();
  updateItemSize(view()->bounds().size.width);
  applySort(sortOrder_);
  if (!folder_) SketchSaveSlots::migrateSlotsToCoreData();
  SketchSaveSlots::checkForOrphans();
  // Only the root reopens a folder. A pushed gallery runs viewDidLoad too and would otherwise push
  // the same folder again and again.
  if (!folder_) reopenLastFolder();
}

void SkGalleryController::prepareForPopoverPresentation(UIPopoverPresentationController& popover) {
  popover.setPermittedArrowDirections(UIPopoverArrowDirectionAny);
  IMStyle::stylePopoverController(popover);
}

void SkGalleryController::reopenLastFolder() {
  NSAny uuid = NSUserDefaults::standardUserDefaults()->objectForKey(kLastFolderKey);
  // The empty string stands for the root, which is already shown.
  if (!uuid.isString() || uuid.stringValue().empty()) return;
  auto last = SketchSaveSlots::sharedSlots()->slotWithId(uuid.stringValue());
  // The remembered id may match no slot now, or one that is not a folder; in both cases the root
  // stays on show.
  if (last && last->folder()) openFolder(last, false);
}

void SkGalleryController::viewWillAppear(bool animated) {
  SkCollectionViewController::viewWillAppear(animated);
  // viewDidLoad has normally built the fetch already; this rebuilds it only if there is none, so
  // returning to the gallery does not reload the grid each time.
  if (!frc_) applySort(sortOrder_);
}

void SkGalleryController::viewWillTransitionToSize(CGSize size) {
  SkCollectionViewController::viewWillTransitionToSize(size);
  // Uses the size passed in, because the view's bounds still hold the old one before the
  // transition.
  updateItemSize(size.width);
}

std::string SkGalleryController::galleryTitle() const {
  NSAny title = folder_ ? folder_->title() : NSAny();
  if (!title.isNilOrNull()) return title.stringValue();
  return onPad() ? NSLocalizedString("Local gallery", "") : "";
}

void SkGalleryController::updateItemSize(CGFloat width) {
  const auto& layout = collectionViewLayout();
  if (!layout) return;
  CGFloat base = onPad() ? 175 : 150;
  // Rounding up keeps tiles at or below the base width unless the limit of seven applies. A pad
  // width of 768 gives 768 / 175 = 4.39, so 5 columns; a phone width of 375 gives 375 / 150 = 2.5,
  // so 3.
  long columns = static_cast<long>(std::ceil(width / base));
  columns = columns < 3 ? 3 : std::min<long>(columns, 7);
  // Takes off the side insets and the gaps of 10 between columns: for 768 and 5 columns, (768 - 20
  // - 40) / 5 = 141.6, floored to 141. Rounding down matters, since a row even slightly too wide
  // would wrap its last tile. The item is then 141 by 161.
  CGFloat side = std::floor((width - 20 - 10 * static_cast<CGFloat>(columns - 1)) / static_cast<CGFloat>(columns));
  layout->setItemSize(CGSizeMake(side, side + 20));
}

void SkGalleryController::fetchSlots() {
  if (!frc_) {
    auto shown = folder_ ? folder_ : SketchSaveSlots::sharedSlots()->rootSlot();
    // The sort is fixed when the fetch is built, so a later change of sortOrder_ has no effect
    // until frc_ is dropped, as applySort does.
    frc_ = shown->childrenWithSort(sortOrder_);
    frc_->setDelegate(std::dynamic_pointer_cast<NSFetchedResultsControllerDelegate>(sharedController()));
  }
  NSErrorPtr error;
  if (!frc_->performFetch(&error))
    im_log("Fetch error = %s", error ? error->localizedDescription().c_str() : "(no description)");
}

void SkGalleryController::saveAndRefetch() {
  SketchSaveSlots::sharedSlots()->saveChanges();
  fetchSlots();
}

// The order counts: fetchSlots builds a new fetch only when frc_ is null, and it reads sortOrder_
// at that moment.
void SkGalleryController::applySort(int sort) {
  sortOrder_ = sort;
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(Slot::sortName(sort)), kSortKey);
  frc_ = nullptr;
  fetchSlots();
  auto grid = collectionView();
  // A first fetch reports no changes to its delegate, so the grid has to be told to reload.
  grid->performBatchUpdates([grid] { grid->reloadSections({0}); }, nullptr);
}

void SkGalleryController::handleSortChanged() {
  auto index = static_cast<unsigned long>(sortSegment_->selectedSegmentIndex());
  // With no segment selected the index is -1, which the unsigned cast turns into a huge number, so
  // it falls to the recent order.
  int sort = index == 0 ? Slot::kSortTitle : index == 2 ? Slot::kSortManual : Slot::kSortRecent;
  applySort(sort);
}

std::shared_ptr<Slot> SkGalleryController::slotAt(NSIndexPath indexPath) const {
  // Rejecting reserved items first also keeps the subtraction below from going negative before its
  // cast to an unsigned index.
  if (!frc_ || indexPath.item() < reservedSlots_) return nullptr;
  const auto& objects = frc_->fetchedObjects();
  auto index = static_cast<size_t>(indexPath.item() - reservedSlots_);
  // A path can lie past the end when the fetch holds fewer objects than the grid still shows;
  // callers must expect null.
  if (index >= objects.size()) return nullptr;
  return std::dynamic_pointer_cast<Slot>(objects[index]);
}

std::optional<NSIndexPath> SkGalleryController::indexPathOfSlot(const std::shared_ptr<Slot>& slot) const {
  if (!frc_ || !slot) return std::nullopt;
  const auto& objects = frc_->fetchedObjects();
  // Compares pointers, not ids, so it finds only the same Slot instance the fetch holds. An object
  // at index 2 gives item 3.
  auto found = std::find(objects.begin(), objects.end(), slot);
  if (found == objects.end()) return std::nullopt;
  return NSIndexPath::indexPathForItem(static_cast<long>(found - objects.begin()) + reservedSlots_, 0);
}

void SkGalleryController::resyncVisibleCells() {
  if (!frc_) return;
  auto grid = collectionView();
  const auto& objects = frc_->fetchedObjects();
  for (const auto& visible : grid->visibleCells()) {
    auto ip = grid->indexPathForCell(visible);
    auto cell = std::dynamic_pointer_cast<SkGalleryCell>(visible);
    if (!ip || !cell || !cell->slot()) continue;
    auto found = std::find(objects.begin(), objects.end(), cell->slot());
    // A tile whose slot is no longer in the fetch is left alone; only tiles whose slot belongs at
    // another position are corrected.
    if (found == objects.end()) continue;
    long expected = static_cast<long>(found - objects.begin()) + reservedSlots_;
    if (expected == ip->item()) continue;
    im_log("Cell %s out of sync!", ip->description().c_str());
    // The cell stays where it is and takes the slot that belongs there. If a cell at item 4 shows
    // object 4, which belongs at item 5, it is given object 3.
    cell->setSlot(slotAt(*ip));
  }
}

void SkGalleryController::requestNewSketch() {
  // The root is sent as an explicit null, so the "folder" key is present in both cases.
  NSAny shown = folder_ ? NSAny::object(folder_) : NSAny::null();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppNewSketchNotification,
                                                              NSAny::dictionary({{"folder", shown}}));
}

void SkGalleryController::requestUsageStats() {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppRunCommandNotification, NSAny(std::string("usage-stats")));
}

void SkGalleryController::applyTheme() {
  SkCollectionViewController::applyTheme();
  setupToolbar();
}

void SkGalleryController::setupToolbar() {
  auto bar = toolbar();
  // This runs again on each theme change; constraints of the last run must go first, or they would
  // pile up beside the new ones.
  NSLayoutConstraint::deactivateConstraints(toolbarConstraints_);
  toolbarConstraints_.clear();
  bar->addSubview(sortSegment_);
  IMStyle::styleSegment(*sortSegment_);
  sortSegment_->removeAllSegments();
  sortSegment_->insertSegmentWithTitle(NSLocalizedString("Name", ""), 0, false);
  sortSegment_->insertSegmentWithTitle(NSLocalizedString("Date", ""), 1, false);
  // Sized once it has its segments: an empty control fits in nothing.
  sortSegment_->sizeToFit();
  CGFloat h = sortSegment_->bounds().size.height;
  CGFloat H = bar->bounds().size.height;
  // A null target removes the handlers of every target for this event, so a repeated setup does
  // not run the sort change twice per tap.
  sortSegment_->removeTarget(nullptr, UIControlEventValueChanged);
  // The gallery owns the control, so a strong pointer in its handler would form a cycle and keep
  // both alive.
  std::weak_ptr<UIResponder> weak = weak_from_this();
  sortSegment_->addTarget(
      sharedController(),
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto self = std::dynamic_pointer_cast<SkGalleryController>(weak.lock())) self->handleSortChanged();
      },
      UIControlEventValueChanged);
  sortSegment_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The bottom offset centres the control vertically: a bar of 44 and a control of 32 give 12 *
  // -0.5 = -6.
  toolbarConstraints_ = {
      sortSegment_->centerXAnchor()->constraintEqualToAnchor(bar->centerXAnchor()),
      sortSegment_->bottomAnchor()->constraintEqualToAnchor(bar->bottomAnchor(), std::floor(H - h) * -0.5),
  };
  sortSegment_->setSelectedSegmentIndex(sortOrder_ == Slot::kSortTitle ? 0 : sortOrder_ == Slot::kSortManual ? 2 : 1);
  // Must come after the assignment above, which would overwrite the icons' constraints, and before
  // the activation below.
  if (!folder_) setupToolbarIcons(h);
  NSLayoutConstraint::activateConstraints(toolbarConstraints_);
}

void SkGalleryController::setupToolbarIcons(CGFloat side) {
  auto bar = toolbar();
  auto tint = IMStyle::color("$navbar-text");
  std::weak_ptr<UIResponder> weak = weak_from_this();
  struct Icon {
    std::shared_ptr<UIImageView> view;
    const char* image;
    void (SkGalleryController::*action)();
  };
  for (const Icon& icon : {Icon{newFolderIcon_, "gallery_new_folder", &SkGalleryController::handleNewFolderTapped},
                           Icon{usageStatsIcon_, "gallery_usage", &SkGalleryController::handleUsageStatsTapped}}) {
    icon.view->setImage(image_tinted_with_color(UIImage::imageNamed(icon.image), tint));
    bar->addSubview(icon.view);
    icon.view->setUserInteractionEnabled(true);
    // Walks a copy, because removing a recognizer changes the view's own list. Without the
    // removal, each theme change would add one more action per tap.
    for (auto g : std::vector(icon.view->gestureRecognizers())) icon.view->removeGestureRecognizer(g);
    // Copied out of the loop's temporary entry, which is gone by the time a tap runs the closure.
    auto action = icon.action;
    icon.view->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(
        sharedController(), [weak, action](UIGestureRecognizer&) {
          if (auto self = std::dynamic_pointer_cast<SkGalleryController>(weak.lock())) (self.get()->*action)();
        }));
    icon.view->setBounds(CGRectMake(0, 0, side, side));
    icon.view->setTranslatesAutoresizingMaskIntoConstraints(false);
    toolbarConstraints_.push_back(icon.view->widthAnchor()->constraintEqualToConstant(side));
    toolbarConstraints_.push_back(icon.view->heightAnchor()->constraintEqualToConstant(side));
    // Relies on setupToolbar having put the sort control into the same bar, since a constraint
    // between views needs a common ancestor.
    toolbarConstraints_.push_back(icon.view->bottomAnchor()->constraintEqualToAnchor(sortSegment_->bottomAnchor()));
  }
  toolbarConstraints_.push_back(newFolderIcon_->leadingAnchor()->constraintEqualToAnchor(bar->leadingAnchor(), 10));
  toolbarConstraints_.push_back(usageStatsIcon_->trailingAnchor()->constraintEqualToAnchor(bar->trailingAnchor(), -10));
}

void SkGalleryController::openFolder(const std::shared_ptr<Slot>& folder, bool animated) {
  auto gallery = make(folder);
  NSAny title = folder->title();
  gallery->navigationItem().setTitle(title.isNilOrNull() ? "" : title.stringValue());
  if (auto nav = navigationController()) nav->pushViewController(gallery, animated);
}

void SkGalleryController::openSketch(const std::shared_ptr<Slot>& slot) {
  // Checked before anything is stored or posted, so a failed open leaves the remembered folder as
  // it was.
  if (slot->loadPrefsData().isNilOrNull()) {
    IMAlertController::alertWithTitle(
        NSLocalizedString("Error", ""),
        NSLocalizedString("There was an error loading this sketch. It does not appear to have valid data.", ""));
    return;
  }
  // Remembers the folder the sketch was opened from, for reopenLastFolder at the next start; at
  // the root the empty string replaces any earlier folder.
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(folder_ ? folder_->uuid() : std::string()),
                                                    kLastFolderKey);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppLoadSaveSlotNotification, NSAny::object(slot));
}

long SkGalleryController::numberOfItemsInSection(UICollectionView&, long) {
  // Without a fetch even the reserved tile is left out; with one, an empty folder still has 1 item
  // and five slots give 6.
  if (!frc_) return 0;
  return static_cast<long>(frc_->fetchedObjects().size()) + reservedSlots_;
}

std::shared_ptr<UICollectionViewCell> SkGalleryController::cellForItemAtIndexPath(UICollectionView& view,
                                                                                  NSIndexPath ip) {
  auto self = std::dynamic_pointer_cast<SkGalleryController>(sharedController());
  if (ip.item() < reservedSlots_) {
    // The cast must match the class registered for this identifier, since the result is used
    // without a null check.
    auto cell = std::dynamic_pointer_cast<SkGalleryReservedCell>(
        view.dequeueReusableCellWithReuseIdentifier(SkGalleryReservedCell::kReuseIdentifier, ip));
    cell->setGallery(self);
    cell->setDisabled(selectModeActive_);
    cell->imageView()->setImage(
        image_tinted_with_color(UIImage::imageNamed("gallery_new_sketch"), IMStyle::color("$btn-accent-color")));
    cell->label()->setText(NSLocalizedString("new sketch", "new sketch gallery slot"));
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<SkGalleryCell>(
      view.dequeueReusableCellWithReuseIdentifier(SkGalleryCell::kReuseIdentifier, ip));
  cell->setSlot(slotAt(ip));
  cell->setGallery(self);
  const auto& selected = view.indexPathsForSelectedItems();
  // The grid's list holds the selection, so a tile that scrolls back into view gets its selected
  // state from there.
  if (std::find(selected.begin(), selected.end(), ip) != selected.end()) cell->setSelected(true);
  return cell;
}
