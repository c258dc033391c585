// The grid keeps the shared data source twice: strongly as its own, and as
// the photo browser's data source (held weakly there), so the thumbnails
// and the pager ask the same model.
#include "canvas/SketchViewHost.h"
#include "community/IMTVThumbsViewController.h"

#include "community/IMTVDataSource.h"
#include "community/IMTVFeedsTable.h"
#include "community/InkmoorTV.h"
#include "platform/foundation/ns_bundle.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "util/json_get.h"

namespace {

// Keeps a thumbnail grid in step with a feed model and lets the user change that feed.
// Notifications from the model lead to a new title and a reload, but only when the view can use
// them; viewWillAppear catches up on what was skipped. The chooser works the other way: its block
// writes the chosen title, key and feed into the model and then closes the chooser. A tapped
// thumbnail leaves as a notification carrying an address.
bool thumbs_on_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

}  // namespace

// Observers are added here and not in the constructor because a weak pointer to the grid exists
// only once a shared_ptr owns it. Each block locks that pointer first, so a note that comes after
// the grid is gone does nothing.
std::shared_ptr<IMTVThumbsViewController> IMTVThumbsViewController::make() {
  auto grid = std::make_shared<IMTVThumbsViewController>();
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<IMTVThumbsViewController> weak = grid;
  center->addObserver(grid, IMTVSketchesChangedNotification, NSAny(), [weak](const NSNotification& n) {
    if (auto me = weak.lock()) me->onSketchesChanged(&n);
  });
  center->addObserver(grid, IMTVSketchesExtendedNotification, NSAny(), [weak](const NSNotification& n) {
    if (auto me = weak.lock()) me->onSketchesExtended(&n);
  });
  center->addObserver(grid, IMTVSketchDataChangedNotification, NSAny(), [weak](const NSNotification& n) {
    if (auto me = weak.lock()) me->onSketchDataChanged(&n);
  });
  return grid;
}

IMTVThumbsViewController::~IMTVThumbsViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const void*>(this));
  // UIKit does not allow a popover to be released while it is still visible, so it is closed
  // first, without animation.
  if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(false);
}

std::shared_ptr<IMTVThumbsViewController> IMTVThumbsViewController::self() {
  return std::static_pointer_cast<IMTVThumbsViewController>(sharedController());
}

// Both references must change together, or the thumbnails would show one model while titles and
// taps use another.
void IMTVThumbsViewController::setImDataSource(const std::shared_ptr<IMTVDataSource>& source) {
  imDataSource_ = source;
  setPhotoDataSource(source);
}

void IMTVThumbsViewController::viewDidLoad() {
  SketchViewHost::logEvent("imtvPortrait");
  std::weak_ptr<IMTVThumbsViewController> weak = self();
  changeFeedItem_ = UIBarButtonItem::itemWithTitle(NSLocalizedString(thumbs_on_pad() ? "Change feed" : "Feed", ""),
                                                   UIBarButtonItemStylePlain, [weak](UIBarButtonItem&) {
                                                     if (auto me = weak.lock()) me->changeFeedTapped();
                                                   });
  navigationItem().setRightBarButtonItem(changeFeedItem_);
  view()->setBackgroundColor(IMStyle::color("$body-bg"));
}

void IMTVThumbsViewController::viewWillAppear(bool) {
  if (!imDataSource_) return;
  // The feed title may be something other than a string, in which case the bar's title is emptied.
  setTitle(imDataSource_->feedTitle().isString() ? imDataSource_->feedTitle().string() : "");
  reloadThumbsAndScrollToTop(false);
}

void IMTVThumbsViewController::viewWillDisappear(bool) {
  if (imDataSource_) imDataSource_->storeFeedDefaults();
}

void IMTVThumbsViewController::viewWillTransitionToSize(CGSize size) {
  // This local pointer keeps the navigation controller usable after this screen has left its
  // stack.
  auto nav = navigationController();
  // Only a pushed screen swaps itself; as the TV's root it is swapped by the TV.
  if (!thumbs_on_pad() || size.width <= size.height || !nav || nav->topViewController() != sharedController() ||
      nav->viewControllers().size() < 2)
    return;
  // The viewer gets the same data source, so it goes on with the feed already open.
  auto viewer = InkmoorTV::make();
  viewer->setDataSource(imDataSource_);
  viewer->setHidesBottomBarWhenPushed(true);
  // The stack may hold the last reference to this grid, so members are read before the pop and
  // only locals are used after it.
  nav->popViewControllerAnimated(false);
  nav->pushViewController(viewer, false);
}

void IMTVThumbsViewController::onSketchesChanged(const NSNotification*) {
  // Before the view is loaded there is nothing to update; viewWillAppear sets the title and
  // reloads later.
  if (!imDataSource_ || !isViewLoaded()) return;
  setTitle(imDataSource_->feedTitle().isString() ? imDataSource_->feedTitle().string() : "");
  // Page 0 or 1 passes true and asks for a return to the top; page 2 and later pass false.
  reloadThumbsAndScrollToTop(imDataSource_->page() < 2);
}

void IMTVThumbsViewController::onSketchesExtended(const NSNotification*) {
  auto nav = navigationController();
  // A grid covered by another screen skips the reload, as viewWillAppear does it when the grid
  // returns.
  if (!nav || nav->visibleViewController() != sharedController() || !isViewLoaded()) return;
  reloadThumbsAndScrollToTop(false);
}

void IMTVThumbsViewController::didSelectThumbAtIndex(long index) {
  // Index -1 would become an enormous position in the unsigned cast below, so negative values stop
  // here.
  if (!imDataSource_ || index < 0) return;
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMTVViewSketchPageNotification, NSAny(imDataSource_->urlForSketchAtIndex(static_cast<uint64_t>(index))));
}

void IMTVThumbsViewController::closeTapped() {
  if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
}

void IMTVThumbsViewController::changeFeedTapped() {
  // Visibility is tested besides the pointer because choosing a feed dismisses the popover but
  // leaves popover_ set.
  if (popover_ && popover_->isPopoverVisible()) {
    popover_->dismissPopoverAnimated(false);
    popover_.reset();
    return;
  }
  if (!imDataSource_) return;
  auto chooser = IMTVFeedsTable::make();
  chooser->setFeed(imDataSource_->feed());
  // A missing count falls back to 0 and reads as "none"; a count of 3 gives true.
  chooser->setUserHasSketches(json_get_int(imDataSource_->userInfo(), "sketches", 0) != 0);
  chooser->setUserHasFriends(json_get_int(imDataSource_->userInfo(), "fanOf", 0) != 0);
  std::weak_ptr<IMTVThumbsViewController> weak = self();
  // The chooser stores this block, so capturing it strongly would make it own itself.
  std::weak_ptr<IMTVFeedsTable> weakChooser = chooser;
  chooser->setFeedChangedBlock([weak, weakChooser] {
    auto me = weak.lock();
    auto c = weakChooser.lock();
    if (!me || !c || !me->imDataSource_) return;
    // An empty title is stored as an empty NSAny, not as an empty string. Title and key are
    // written first, so they already match when setFeed runs.
    me->imDataSource_->setFeedTitle(c->title().empty() ? NSAny() : NSAny(c->title()));
    me->imDataSource_->setFeedKey(c->key());
    me->imDataSource_->setFeed(c->feed());
    if (thumbs_on_pad()) {
      if (me->popover_) me->popover_->dismissPopoverAnimated(true);
    } else if (auto nav = me->navigationController()) {
      // Popping to the grid removes the chooser that was pushed on phones.
      nav->popToViewController(me, true);
    }
  });
  if (!thumbs_on_pad()) {
    chooser->view()->setBackgroundColor(IMStyle::color("$body-bg"));
    if (auto nav = navigationController()) nav->pushViewController(chooser, true);
    return;
  }
  // The popover gets a navigation controller of its own, which gives the chooser a title bar.
  auto wrapper = UINavigationController::make(chooser);
  // Held in a member because the popover has to stay owned for as long as it shows.
  popover_ = std::make_shared<UIPopoverController>(wrapper);
  popover_->setPopoverContentSize(CGSizeMake(280, chooser->heightForPopover()));
  IMStyle::stylePopover(*popover_);
  IMStyle::styleNavigationBar(*wrapper->navigationBar());
  popover_->presentPopoverFromBarButtonItem(changeFeedItem_, UIPopoverArrowDirectionAny, true);
}
