// The older gallery's screen: the grid and its cells, the bars, selection
// and the zoom between the root and a folder. Commands, menus and the bulk
// export live in the other IMSketchCollection*.cpp files.
#include "gallery/IMSketchCollectionController.h"

#include <cmath>

#include "canvas/SketchView.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/IMCollectionHeader.h"
#include "gallery/IMSketchCell.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMButton.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/cg/cg_affine_transform.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "util/image.h"

namespace {

// The shell's home request (the root tabs answer it).
constexpr const char* kHomeNotification = "IMAppHomeNotification";
constexpr const char* kProductName = "Inkmoor";

bool galleryOnPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

std::shared_ptr<UIBarButtonItem> barIcon(const std::string& image, UIBarButtonItem::Action action) {
  auto item = UIBarButtonItem::itemWithImage(UIImage::imageNamed(image), UIBarButtonItemStylePlain, std::move(action));
  item->setWidth(24);
  return item;
}

// The community is on unless the stored value is exactly the string "disabled"; a missing value or
// one of another type counts as on.
bool communityEnabled() {
  const NSAny access = NSUserDefaults::standardUserDefaults()->objectForKey("community_access");
  return !(access.isString() && access.stringValue() == "disabled");
}

}  // namespace

IMSketchCollectionController::IMSketchCollectionController() {
  const NSAny stored = NSUserDefaults::standardUserDefaults()->objectForKey(kSortKey);
  // With no stored string, sortFromName() receives an empty one and decides the default order.
  sort_ = Slot::sortFromName(stored.isString() ? stored.stringValue() : std::string());
}

// Creates the gallery and subscribes it to sort changes. The observer needs a weak pointer to the
// gallery, which exists once a shared_ptr owns it, so this cannot happen in the constructor.
std::shared_ptr<IMSketchCollectionController> IMSketchCollectionController::make() {
  auto gallery = std::make_shared<IMSketchCollectionController>();
  std::weak_ptr<IMSketchCollectionController> weak = gallery;
  NSNotificationCenter::defaultCenter()->addObserver(gallery, IMGallerySortChangedNotification, NSAny(),
                                                     [weak](const NSNotification& n) {
                                                       if (auto self = weak.lock()) self->onSortChanged(n.object());
                                                     });
  return gallery;
}

// Undoes the registrations made in make() and viewDidLoad(). The grid's references are cleared
// because the grid may be held elsewhere and outlive this controller. Both checks cover a gallery
// whose view was never loaded.
IMSketchCollectionController::~IMSketchCollectionController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (collectionView_) {
    collectionView_->setDataSource(nullptr);
    collectionView_->setDelegate(nullptr);
  }
  if (dataSource_) dataSource_->setPaused(true);
}

// Returns a reference so that callers can install the provider as well as call it. It starts
// empty, so test it before calling. The static is local and shared by all galleries.
std::function<NSAny()>& IMSketchCollectionController::currentUserInfo() {
  static std::function<NSAny()> provider;
  return provider;
}

std::shared_ptr<UIViewController> IMSketchCollectionController::self() { return sharedController(); }

// Order matters here: the grid has to exist before the cell size is set and the data source is
// attached, and the bar items before updateToolbarAnimated() places them.
void IMSketchCollectionController::viewDidLoad() {
  IMViewController::viewDidLoad();
  buildGrid();
  updateSegmentTitle();
  setupBarButtons();
  collectionView_->setInstallsStandardGestureForInteractiveMovement(sort_ == 1);
  updateCellSizeForWidth(view()->bounds().size.width);
  dataSource_ = SaveSlotDataSource::initWithCollectionView(collectionView_);
  // Both kinds of tile use the identifier registered in buildGrid(), so they share one reuse pool
  // and a folder tile may come back as "new sketch". Each configure method therefore has to set
  // whatever the other one changes.
  dataSource_->setReuseIdentifier("Cell");
  dataSource_->setReservedReuseIdentifier("Cell");
  dataSource_->setDelegate(std::dynamic_pointer_cast<SaveSlotDataSourceDelegate>(self()));
  // The gallery opens at the root; the flag is false here and true in showFolderContents() when a
  // folder is open.
  dataSource_->setFetchedResultsController(SketchSaveSlots::sharedSlots()->rootSlot()->childrenWithSort(sort_), false);
  updateToolbarAnimated(false);
  onThemeChanged();
  SketchSaveSlots::migrateSlotsToCoreData();
  SketchSaveSlots::checkForOrphans();

  auto button = IMButton::make(CGRectMake(0, 0, 300, 44));
  button->setTinted(true);
  button->setTitle(NSLocalizedString("Tap me to preview new version!", ""), UIControlStateNormal);
  button->addTarget(
      nullptr,
      [](UIControl&, const std::shared_ptr<UIEvent>&) {
        NSNotificationCenter::defaultCenter()->postNotificationName(IMAppWumbleNotification);
      },
      UIControlEventTouchUpInside);
  const CGRect b = view()->bounds();
  // Centred at the bottom, above the safe area. In a view 400 wide the left edge is at (400 - 300)
  // / 2 = 50. The flexible left, right and top margins keep it there when the view changes size.
  button->setFrame(CGRectMake((b.size.width - 300) / 2, b.size.height - view()->safeAreaInsets().bottom - 44, 300, 44));
  button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                              UIViewAutoresizingFlexibleTopMargin);
  view()->addSubview(button);
  previewButton_ = button;
}

void IMSketchCollectionController::buildGrid() {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setHeaderReferenceSize(CGSizeMake(0, 0));  // no header at the root
  collectionView_ = UICollectionView::make(view()->bounds(), layout);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  collectionView_->setAllowsSelection(true);
  // Single selection is assumed throughout: the commands act on one selected item, and
  // selectedIndexPath() returns one path.
  collectionView_->setAllowsMultipleSelection(false);
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setDragInteractionEnabled(false);
  // The id must match the reuse identifiers set on the data source in viewDidLoad().
  collectionView_->registerCell("Cell", [](const std::string& id) { return IMSketchCell::make(id); });
  collectionView_->registerSupplementaryView(UICollectionElementKindSectionHeader, SaveSlotDataSource::kHeaderIdentifier,
                                             [](const std::string& id) { return IMCollectionHeader::make(id); });
  collectionView_->setDelegate(std::dynamic_pointer_cast<UICollectionViewDelegate>(self()));
  view()->addSubview(collectionView_);
}

void IMSketchCollectionController::setupBarButtons() {
  // The controller keeps the items in fields and the items keep their actions, so the actions hold
  // the controller weakly to avoid a cycle.
  std::weak_ptr<IMSketchCollectionController> weak = std::static_pointer_cast<IMSketchCollectionController>(self());
  gearItem_ = barIcon("icons_menu_gear.png", [weak](UIBarButtonItem& item) {
    if (auto s = weak.lock()) s->settingsTapped(std::static_pointer_cast<UIBarButtonItem>(item.shared_from_this()));
  });
  sortItem_ = barIcon("icons_menu_sort.png", [weak](UIBarButtonItem& item) {
    if (auto s = weak.lock()) s->sortTapped(std::static_pointer_cast<UIBarButtonItem>(item.shared_from_this()));
  });
  burgerItem_ = barIcon("icons_menu_burger.png", [weak](UIBarButtonItem& item) {
    if (auto s = weak.lock()) s->burgerTapped(std::static_pointer_cast<UIBarButtonItem>(item.shared_from_this()));
  });
  // The community item does the same as a tap on the title segment.
  communityItem_ = barIcon("icons_menu_community.png", [weak](UIBarButtonItem&) {
    if (auto s = weak.lock()) s->segmentChanged();
  });
  navigationItem().setLeftBarButtonItems({gearItem_, sortItem_});
}

void IMSketchCollectionController::viewWillAppear(bool animated) {
  IMViewController::viewWillAppear(animated);
  if (auto app = UIApplication::sharedApplication()) app->setStatusBarHidden(false);
}

void IMSketchCollectionController::viewDidAppear(bool animated) {
  IMViewController::viewDidAppear(animated);
  // Remembers the gallery as the last main screen under "start-screen".
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("sketches"), "start-screen");
}

void IMSketchCollectionController::viewWillTransitionToSize(CGSize size) {
  IMViewController::viewWillTransitionToSize(size);
  // The new width comes from the argument, as the view's bounds may still be the old ones at this
  // point.
  updateCellSizeForWidth(size.width);
}

void IMSketchCollectionController::viewWillLayoutSubviews() {
  IMViewController::viewWillLayoutSubviews();
  // Catches width changes that arrive without a size transition. The comparison matters:
  // updateCellSizeForWidth() sets the layout again, and doing so on each pass would keep asking
  // for more layout.
  if (view()->bounds().size.width != sizedForWidth_) updateCellSizeForWidth(view()->bounds().size.width);
}

void IMSketchCollectionController::onThemeChanged() {
  IMViewController::onThemeChanged();
  if (auto nav = navigationController()) IMStyle::styleNavigationBar(*nav->navigationBar());
  // Can run before the grid exists, hence the check. The reload sends the tiles through the
  // configure methods again, where they pick up the new colours.
  if (collectionView_) {
    collectionView_->setBackgroundColor(IMStyle::color("$body-bg"));
    collectionView_->reloadData();
  }
  if (titleSegment_) IMStyle::styleSegment(*titleSegment_, true);
}

// Puts the product name in the navigation bar as a two-part control that acts as a button, or
// removes the title view when the community is disabled.
void IMSketchCollectionController::updateSegmentTitle() {
  if (!communityEnabled()) {
    titleSegment_.reset();
    navigationItem().setTitleView(nullptr);
    return;
  }
  std::string name = kProductName;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (auto& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  // An odd length gives the second segment the extra letter: seven letters split into three and
  // four.
  const size_t half = name.size() / 2;
  titleSegment_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{name.substr(0, half), name.substr(half)});
  // A momentary segment does not stay selected, so each tap sends a new value-changed event, also
  // a second tap on the same half.
  titleSegment_->setMomentary(true);
  IMStyle::styleSegment(*titleSegment_, true);
  std::weak_ptr<IMSketchCollectionController> weak = std::static_pointer_cast<IMSketchCollectionController>(self());
  titleSegment_->addTarget(
      nullptr,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto s = weak.lock()) s->segmentChanged();
      },
      UIControlEventValueChanged);
  titleSegment_->sizeToFit();
  navigationItem().setTitleView(titleSegment_);
}

void IMSketchCollectionController::segmentChanged() {
  NSNotificationCenter::defaultCenter()->postNotificationName(kHomeNotification);
}

void IMSketchCollectionController::updateToolbarAnimated(bool animated) {
  // The items come from setupBarButtons(), which has to run first; before that this would place
  // null items.
  std::vector<std::shared_ptr<UIBarButtonItem>> items{burgerItem_};
  if (communityEnabled()) items.push_back(communityItem_);
  navigationItem().setRightBarButtonItems(items);
  (void)animated;  // the bar changes in place
}

// Picks a column count and a square picture size that fill the width. The width is recorded so
// that viewWillLayoutSubviews() can tell whether it has changed.
void IMSketchCollectionController::updateCellSizeForWidth(CGFloat w) {
  if (!collectionView_) return;
  sizedForWidth_ = w;
  const CGFloat base = galleryOnPad() ? 175 : 150;
  // At least three columns, more as the width grows: on a phone 375 / 150 = 2.5 rounds up to 3,
  // and on a pad 1024 / 175 rounds up to 6.
  const long columns = std::max(3L, long(std::ceil(w / base)));
  // Takes off the two side insets of 10 and a gap of 10 between columns. At width 375 with 3
  // columns that is (375 - 20 - 20) / 3, rounded down to 111. Rounding down keeps the row from
  // exceeding the width and wrapping early.
  const CGFloat side = std::floor((w - 20 - (CGFloat(columns) * 10 - 10)) / CGFloat(columns));
  auto layout = collectionView_->collectionViewLayout();
  // The extra 20 points are the caption strip that IMSketchCell reserves below the picture; change
  // both together.
  layout->setItemSize(CGSizeMake(side, side + 20));
  layout->setSectionInset({10, 10, 10, 10});
  layout->setMinimumInteritemSpacing(0);
  collectionView_->setCollectionViewLayout(layout);
}

// ---- cells ----

void IMSketchCollectionController::configureReservedCell(IMSketchCell& cell, int kind) {
  // Both tables are indexed by kind, and didSelectItemAtIndexPath() acts on the same numbers: 0
  // new sketch, 1 load last, 2 parent folder.
  static const char* const keys[] = {"new sketch", "load last", "parent folder"};
  static const char* const images[] = {"gallery_new_sketch.png", "gallery_load_last.png", "gallery_parent_folder.png"};
  // A kind outside the tables leaves the cell untouched.
  if (kind < 0 || kind > 2) return;
  cell.setReservedSlotStyle(true);
  cell.label()->setText(NSLocalizedString(keys[kind], ""));
  cell.label()->setTextColor(IMStyle::color("$btn-accent-color"));
  cell.imageView()->setImage(image_tinted_with_color(UIImage::imageNamed(images[kind]), IMStyle::color("$btn-accent-color")));
  // A recycled slot tile may still show its button; configureCell() sets the visibility again when
  // the cell returns to a slot.
  cell.popupButton()->setHidden(true);
  cell.setNeedsLayout();
}

// Fills a tile for a sketch or folder and attaches its gestures. It adds recognizers without
// removing old ones, so it relies on prepareForReuse() having run on a recycled cell. A null slot
// gives an untitled tile without a picture.
void IMSketchCollectionController::configureCell(IMSketchCell& cell, const std::shared_ptr<Slot>& slot) {
  cell.setReservedSlotStyle(false);
  const NSAny title = slot ? slot->title() : NSAny();
  cell.label()->setText(title.isString() && !title.stringValue().empty() ? title.stringValue()
                                                                         : NSLocalizedString("Untitled", ""));
  cell.label()->setTextColor(IMStyle::color("$text-color"));
  if (slot && slot->folder())
    cell.imageView()->setImage(
        image_tinted_with_color(UIImage::imageNamed("gallery_folder.png"), IMStyle::color("$btn-default-color")));
  else
    cell.imageView()->setImage(slot ? UIImage::imageWithData(slot->loadThumbnail()) : nullptr);
  std::weak_ptr<IMSketchCollectionController> weak = std::static_pointer_cast<IMSketchCollectionController>(self());
  auto doubleTap = std::make_shared<UITapGestureRecognizer>(nullptr, [weak](UIGestureRecognizer& g) {
    if (auto s = weak.lock()) s->onDoubleTap(g);
  });
  doubleTap->setNumberOfTapsRequired(2);
  cell.addGestureRecognizer(doubleTap);
  const bool manual = sort_ == 1;
  // In the manual order a long press starts dragging a tile, so it cannot also open the popup.
  // Those tiles show the three-dot button instead, and in the other orders the button is hidden
  // and the press opens the popup.
  if (!manual) {
    cell.addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(nullptr, [weak](UIGestureRecognizer& g) {
      if (auto s = weak.lock()) s->onPress(g);
    }));
  }
  cell.popupButton()->setHidden(!manual);
  // The block receives a plain reference, and sharedView() turns it back into the shared pointer
  // that showPopupForCell() expects.
  cell.setPopupBlock([weak](IMSketchCell& c) {
    if (auto s = weak.lock()) s->showPopupForCell(std::static_pointer_cast<IMSketchCell>(c.sharedView()));
  });
  cell.setNeedsLayout();
}

void IMSketchCollectionController::configureHeaderCell(IMCollectionHeader& header) {
  header.applyTheme();
  // At the root there is no folder, so the title becomes empty rather than keeping that of the
  // last folder.
  const NSAny title = folder_ ? folder_->title() : NSAny();
  header.setTitle(title.isString() ? title.stringValue() : std::string());
}

// ---- selection ----

std::optional<NSIndexPath> IMSketchCollectionController::selectedIndexPath() const {
  if (!collectionView_ || collectionView_->indexPathsForSelectedItems().empty()) return std::nullopt;
  return collectionView_->indexPathsForSelectedItems().back();
}

std::shared_ptr<IMSketchCell> IMSketchCollectionController::selectedCell() const {
  auto ip = selectedIndexPath();
  // The cell may be null even with a selection, since a grid keeps cells for visible items and the
  // selected one can be scrolled away.
  return ip ? std::dynamic_pointer_cast<IMSketchCell>(collectionView_->cellForItemAtIndexPath(*ip)) : nullptr;
}

void IMSketchCollectionController::deselectSelected() {
  if (auto ip = selectedIndexPath()) collectionView_->deselectItemAtIndexPath(*ip, true);
}

// Opens the popup when the user taps a slot tile that is already selected and no popup is open.
// The selection is allowed in all cases; the flag tells didSelectItemAtIndexPath() that the tap
// has been used.
bool IMSketchCollectionController::shouldSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  // Cleared on each call so that a flag left from an earlier tap cannot swallow this one.
  reselectOpenedPopup_ = false;
  if (dataSource_->reservedKindAt(ip) < 0 && selectedIndexPath() == ip && !popup()) {
    if (auto cell = std::dynamic_pointer_cast<IMSketchCell>(view.cellForItemAtIndexPath(ip))) {
      showPopupForCell(cell);
      reselectOpenedPopup_ = true;
    }
  }
  return true;
}

void IMSketchCollectionController::didSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  // The tile's centre is the fixed point of the folder zoom. It has to be read before goToFolder()
  // replaces the contents, and converted to the gallery's own view, where the snapshots are
  // placed.
  CGPoint centre{0, 0};
  if (auto a = view.layoutAttributesForItemAtIndexPath(ip))
    centre = view.convertPointToView({CGRectGetMidX(a->frame), CGRectGetMidY(a->frame)}, this->view());
  const int kind = dataSource_->reservedKindAt(ip);
  if (kind >= 0) {
    // A reserved tile works as a button. It is deselected at once so that the slot commands do not
    // take it for their target.
    view.deselectItemAtIndexPath(ip, false);
    if (kind == 0) addTapped();
    if (kind == 1) NSNotificationCenter::defaultCenter()->postNotificationName(IMAppSketchNotification);
    if (kind == 2) goToFolder(SketchSaveSlots::sharedSlots()->rootSlot(), centre);
    return;
  }
  // A tap on the item already selected showed its popup and opens nothing.
  if (std::exchange(reselectOpenedPopup_, false)) return;
  auto slot = dataSource_->slotAtIndexPath(ip);
  if (!slot) return;
  if (slot->folder())
    goToFolder(slot, centre);
  else
    editTapped();
  updateToolbarAnimated(true);
}

NSIndexPath IMSketchCollectionController::targetIndexPathForMoveFromItemAtIndexPath(UICollectionView&,
                                                                                   NSIndexPath original,
                                                                                   NSIndexPath proposed) {
  // Returning the original path sends the dragged tile back to its place when the data source
  // refuses the target, such as a position it keeps for itself.
  return dataSource_->canMoveToIndexPath(proposed) ? proposed : original;
}

// Selects the tile a gesture belongs to, because editTapped() and the popup commands work on the
// selection and not on a cell. Returns null, with the selection unchanged, when the view is no
// tile or has no index path.
std::shared_ptr<IMSketchCell> IMSketchCollectionController::selectGestureCell(UIGestureRecognizer& g) {
  auto cell = std::dynamic_pointer_cast<IMSketchCell>(g.view());
  auto ip = cell ? collectionView_->indexPathForCell(cell) : std::nullopt;
  if (!ip) return nullptr;
  collectionView_->selectItemAtIndexPath(*ip, false, UICollectionViewScrollPositionNone);
  return cell;
}

void IMSketchCollectionController::onPress(UIGestureRecognizer& g) {
  // A long press reports further states as the finger moves and lifts; without this check one
  // press would try to open the popup several times.
  if (g.state() != UIGestureRecognizerStateBegan) return;
  if (auto cell = selectGestureCell(g)) showPopupForCell(cell);
}

void IMSketchCollectionController::onDoubleTap(UIGestureRecognizer& g) {
  // The state is tested first because selectGestureCell() changes the selection, which must not
  // happen for a tap that is not completed.
  if (g.state() == UIGestureRecognizerStateEnded && selectGestureCell(g)) editTapped();
}

// ---- folders ----

void IMSketchCollectionController::showFolderContents() {
  auto root = SketchSaveSlots::sharedSlots()->rootSlot();
  auto shown = folder_ ? folder_ : root;
  // `folder_` decides both the contents and the flag; null stands for the root. Callers set
  // `folder_` first and then call this.
  dataSource_->setFetchedResultsController(shown->childrenWithSort(sort_), folder_ != nullptr);
  collectionView_->reloadData();
}

// Switches between the root and a folder, then zooms between pictures of the old and new contents
// around `p`, given in this view's coordinates. The real switch is finished before the animation
// starts, so the grid is up to date throughout.
void IMSketchCollectionController::goToFolder(const std::shared_ptr<Slot>& f, CGPoint p) {
  // Has to be taken before the contents change, and shows the screen as it is now.
  auto before = view()->snapshotViewAfterScreenUpdates(false);
  auto root = SketchSaveSlots::sharedSlots()->rootSlot();
  // A null folder and the root both mean leaving, so `folder_` never holds the root itself.
  const bool entering = f && f != root;
  folder_ = entering ? f : nullptr;
  // The header with the folder's title is 24 points high in a folder and has no height at the
  // root.
  collectionView_->collectionViewLayout()->setHeaderReferenceSize(CGSizeMake(0, entering ? 24 : 0));
  collectionView_->setCollectionViewLayout(collectionView_->collectionViewLayout());
  showFolderContents();
  // The new cells have to be laid out before the second snapshot, which would otherwise miss them.
  collectionView_->layoutIfNeeded();
  auto after = view()->snapshotViewAfterScreenUpdates(true);
  // Without both pictures the zoom is skipped; the folder has already changed by then.
  if (!before || !after) return;
  view()->addSubview(before);
  view()->addSubview(after);
  const CGPoint c{CGRectGetMidX(view()->bounds()), CGRectGetMidY(view()->bounds())};
  // Entering enlarges the old picture to 1.5 while the new one grows from 1 / 1.5; leaving shrinks
  // the old one to 0.8 while the new one shrinks from 1.25.
  const CGFloat scale = entering ? 1.5 : 0.8;
  // A view's transform works around its centre `c`, so the two translations move the fixed point
  // to `p`. With c (200, 400), p (100, 300) and scale 1.5, the centre goes to (250, 450): its
  // distance from `p` grows from 100 to 150 on each axis, while `p` stays put.
  CGAffineTransform t = CGAffineTransformMakeTranslation(p.x - c.x, p.y - c.y);
  t = CGAffineTransformScale(t, scale, scale);
  t = CGAffineTransformTranslate(t, c.x - p.x, c.y - p.y);
  // Starting from the inverse makes the new picture move in step with the old one, as both then
  // scale by the same factor around the same point.
  after->setTransform(CGAffineTransformInvert(t));
  // The pictures cover the grid while they move. The blocks hold both of them, and the completion
  // removes them so that the live grid can be seen and touched again.
  UIView::animateWithDuration(
      0.25,
      [before, after, t] {
        before->setAlpha(0);
        before->setTransform(t);
        after->setTransform(CGAffineTransformIdentity);
      },
      [before, after](bool) {
        before->removeFromSuperview();
        after->removeFromSuperview();
      });
}
