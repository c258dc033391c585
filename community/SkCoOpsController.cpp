/*
 * Fills a grid of co-ops from the network and keeps its cells fitted to the width. Each appearance
 * leads to refresh(), which either empties the grid and shows the offline text or, if enough time
 * has passed, calls fetch(); the reply goes to takeReply(), which replaces sections_. The data
 * source methods read sections_ directly, with the introduction as section 0, so a change to it
 * must be followed by reloadData(). Width changes from loading, rotation and layout all meet in
 * updateItemSize().
 */
#include "community/SkCoOpsController.h"

#include <algorithm>
#include <cmath>

#include "community/CoOpCell.h"
#include "community/IMNetwork.h"
#include "community/SkCoOpPreview.h"
#include "community/SkSectionHeader.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"

namespace {

bool grid_on_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

std::shared_ptr<UICollectionViewFlowLayout> grid_layout() {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setScrollDirection(UICollectionViewScrollDirectionVertical);
  // This size is only a start: viewDidLoad() replaces it through updateItemSize(). The insets of
  // 10 on the left and right are the 20 that itemSizeForWidth() subtracts, so the two must change
  // together.
  layout->setItemSize(CGSizeMake(192, 216));
  layout->setSectionInset(UIEdgeInsetsMake(10, 10, 10, 10));
  // In a vertically scrolling flow layout only the height of 80 counts, as headers span the full
  // width.
  layout->setHeaderReferenceSize(CGSizeMake(40, 80));
  return layout;
}

}  // namespace

SkCoOpsController::SkCoOpsController()
    : UICollectionViewController(grid_layout()), noConnectionLabel_(std::make_shared<UILabel>()) {}

SkCoOpsController::~SkCoOpsController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// Picks the column count, then shares out what the insets and the gaps of 10 leave. A pad 768 wide
// gives ceil(4.39) = 5 columns and floor(708 / 5) = 141, so cells are 141 by 161. A phone 375 wide
// gives 3 columns and floor(335 / 3) = 111, so 111 by 131.
CGSize SkCoOpsController::itemSizeForWidth(CGFloat width) {
  double n = std::ceil(width / (grid_on_pad() ? 175 : 150));
  // A pad 1366 wide would get 8 columns, and is held at 7.
  n = std::clamp(n, 3.0, 7.0);
  // Rounding down keeps a row from growing wider than the view, which would push its last cell
  // onto the next row.
  const double w = std::floor((width - 20 - (n - 1) * 10) / n);
  return CGSizeMake(w, w + 20);
}

void SkCoOpsController::updateItemSize(CGFloat width) {
  // Recorded before layout is requested, so the viewDidLayoutSubviews() that follows finds the
  // same width and does not ask for another pass.
  sizedForWidth_ = width;
  collectionViewLayout()->setItemSize(itemSizeForWidth(width));
  collectionView()->setNeedsLayout();
}

void SkCoOpsController::viewDidLoad() {
  UICollectionViewController::viewDidLoad();
  // The notification centre keeps the block, so a strong pointer in it would keep the controller
  // alive and its destructor would never remove the observer.
  std::weak_ptr<SkCoOpsController> weak = std::static_pointer_cast<SkCoOpsController>(sharedController());
  NSNotificationCenter::defaultCenter()->addObserver(sharedController(), IMAppThemeChangedNotification, NSAny(),
                                                     [weak](const NSNotification&) {
                                                       if (auto self = weak.lock()) self->handleThemeChanged();
                                                     });
  setTitle(NSLocalizedString("Co-ops", ""));
  if (auto nav = navigationController()) nav->navigationBar()->setPrefersLargeTitles(true);
  navigationItem().setLargeTitleDisplayMode(UINavigationItemLargeTitleDisplayModeAlways);
  auto grid = collectionView();
  // Both registrations must precede the first reload, since the data source dequeues by these
  // identifiers.
  grid->registerCell(CoOpCell::kReuseIdentifier, [](const std::string&) { return CoOpCell::make(); });
  grid->registerSupplementaryView(UICollectionElementKindSectionHeader, SkSectionHeader::kReuseIdentifier,
                                  [](const std::string&) { return SkSectionHeader::make(); });
  updateItemSize(view()->bounds().size.width);
  handleThemeChanged();
}

void SkCoOpsController::viewDidAppear(bool animated) {
  UICollectionViewController::viewDidAppear(animated);
  refresh();
}

void SkCoOpsController::viewWillTransitionToSize(CGSize size) {
  UICollectionViewController::viewWillTransitionToSize(size);
  // The coming size is used here, because the view's own bounds may still be the old ones.
  updateItemSize(size.width);
}

// Views load at a placeholder size here: the grid follows the width the
// view is finally given as well.
void SkCoOpsController::viewDidLayoutSubviews() {
  UICollectionViewController::viewDidLayoutSubviews();
  const CGFloat width = view()->bounds().size.width;
  if (width != sizedForWidth_) updateItemSize(width);
}

void SkCoOpsController::handleThemeChanged() {
  if (auto nav = navigationController()) {
    // The attributes are read, changed and set back, so that the title's other settings survive
    // the new colour.
    UIBarTitleTextAttributes attributes = nav->navigationBar()->largeTitleTextAttributes();
    attributes.foregroundColor = IMStyle::color(kIMStyleTextColor);
    nav->navigationBar()->setLargeTitleTextAttributes(attributes);
  }
  collectionView()->reloadData();
  collectionView()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
}

void SkCoOpsController::refresh() {
  if (!IMNetwork::networkAvailable()) {
    showOffline();
    return;
  }
  noConnectionLabel_->removeFromSuperview();
  const double now = im_clock_now();
  // The initial value is minus infinity, so the first online appearance passes. After a fetch at
  // 1000 the next needs a time later than 1300. The time is noted when the request is sent, so
  // appearing again while the reply is pending sends no second one.
  if (now > dateLastFetch_ + kFetchInterval) {
    dateLastFetch_ = now;
    fetch();
  }
}

void SkCoOpsController::showOffline() {
  sections_.clear();
  collectionView()->reloadData();
  auto& label = noConnectionLabel_;
  label->setText(NSLocalizedString("You appear to be offline. Connect to the internet to access the online "
                                   "community features of Inkmoor.",
                                   ""));
  label->setTextColor(IMStyle::color(kIMStyleTextColor));
  // Zero means no limit on lines, so the long text can wrap as far as it needs.
  label->setNumberOfLines(0);
  label->setLineBreakMode(NSLineBreakByWordWrapping);
  // A label already in place has its constraints, and adding them again would duplicate them.
  // Removing it in refresh() drops those tied to the root view, so they are made anew the next
  // time.
  if (label->superview()) return;
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto root = view();
  root->addSubview(label);
  NSLayoutConstraint::activateConstraints({
      NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeCenterX, NSLayoutRelationEqual, root,
                                             NSLayoutAttributeCenterX, 1, 0),
      NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeCenterY, NSLayoutRelationEqual, root,
                                             NSLayoutAttributeCenterY, 1, 0),
      NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeHeight, NSLayoutRelationGreaterThanOrEqual,
                                             nullptr, NSLayoutAttributeNotAnAttribute, 1, 0),
  });
}

void SkCoOpsController::fetch() {
  std::weak_ptr<SkCoOpsController> weak = std::static_pointer_cast<SkCoOpsController>(sharedController());
  IMNetwork::fetchJson(IMNetwork::urlStringWithPath("/api/v2/cached/co-ops"), [weak](const NSAny& reply) {
    if (auto self = weak.lock()) self->takeReply(reply);
  });
}

void SkCoOpsController::takeReply(const NSAny& reply) {
  auto sections = co_op_sections_from_reply(reply);
  if (!sections) return;  // no reply, or no list in it: keep what is shown
  // The introduction is a section without items, so only its header shows. If the reply holds an
  // empty list, it is all that remains on screen.
  auto intro = std::make_shared<CoOpSection>();
  intro->title = NSLocalizedString(
      "Download any co-op and pick up where another artist left off. When you finish and upload your sketch "
      "based on the co-op it will be automatically included in the original's co-op gallery.",
      "");
  sections_ = {intro};
  sections_.insert(sections_.end(), sections->begin(), sections->end());
  collectionView()->reloadData();
}

long SkCoOpsController::numberOfSectionsInCollectionView(UICollectionView&) {
  return static_cast<long>(sections_.size());
}

long SkCoOpsController::numberOfItemsInSection(UICollectionView&, long section) {
  // An index outside the list counts as empty, whereas the cell and header methods below index
  // without a check and rely on paths from the last reload.
  if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
  return static_cast<long>(sections_[section]->items.size());
}

std::shared_ptr<UICollectionViewCell> SkCoOpsController::cellForItemAtIndexPath(UICollectionView& grid,
                                                                               NSIndexPath ip) {
  auto cell = grid.dequeueReusableCellWithReuseIdentifier(CoOpCell::kReuseIdentifier, ip);
  if (auto coop = std::dynamic_pointer_cast<CoOpCell>(cell)) coop->setInfo(sections_[ip.section]->items[ip.item()]);
  return cell;
}

std::shared_ptr<UICollectionReusableView> SkCoOpsController::viewForSupplementaryElementOfKind(
    UICollectionView& grid, const std::string& kind, NSIndexPath ip) {
  auto view = grid.dequeueReusableSupplementaryViewOfKind(kind, SkSectionHeader::kReuseIdentifier, ip);
  auto header = std::dynamic_pointer_cast<SkSectionHeader>(view);
  // The grid needs a view in any case, so an unexpected type gives an empty one and not null.
  if (!header) return std::make_shared<UICollectionReusableView>("");
  header->label()->setText(sections_[ip.section]->title);
  // Headers are reused between sections, so the position is set both ways each time.
  header->setTop(ip.section == 0);
  return header;
}

void SkCoOpsController::didSelectItemAtIndexPath(UICollectionView& grid, NSIndexPath ip) {
  // The co-op is taken from the cell on screen, not from sections_; without a cell, or with one
  // that holds no info, the tap does nothing.
  auto cell = std::dynamic_pointer_cast<CoOpCell>(grid.cellForItemAtIndexPath(ip));
  if (!cell || !cell->info()) return;
  auto nav = UINavigationController::make(SkCoOpPreview::make(*cell->info()));
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  presentViewController(nav, true);
}
