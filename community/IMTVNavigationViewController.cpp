// Only the bottom of the stack is swapped on a turn: whatever the user
// pushed above it (a sketch page, the pager) stays.
#include "community/IMTVNavigationViewController.h"

#include "community/IMTVDataSource.h"
#include "community/IMTVThumbsViewController.h"
#include "community/IMWebViewController.h"
#include "community/InkmoorTV.h"
#include "panels/IMStyle.h"
#include "platform/photobrowser/PhotoPagerViewController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "util/screen.h"

namespace {

// Builds the TV's screens around one data source and keeps the right root under the stack. The
// factory wires both roots to the source before the feed is opened. Later, both rotation callbacks
// end in switchToOrientation, which picks the root, while popping the pager carries its position
// over to the grid and the source's selection. That selection is what the grid scrolls to when it
// is chosen again, so the place survives a change of screen.
bool tv_on_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

bool is_landscape_orientation(UIInterfaceOrientation o) {
  return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}

}  // namespace

std::shared_ptr<IMTVNavigationViewController> IMTVNavigationViewController::initWithRootViewController(
    const std::shared_ptr<UIViewController>&, const std::optional<std::string>& startUrl) {
  auto nav = std::make_shared<IMTVNavigationViewController>();
  // Null on phones; the code below has to allow for a missing viewer, and the grid then serves
  // both orientations.
  std::shared_ptr<InkmoorTV> viewer = tv_on_pad() ? InkmoorTV::make() : nullptr;
  auto grid = IMTVThumbsViewController::make();
  const bool landscape = is_landscape_orientation(UIApplication::sharedApplication()->statusBarOrientation());
  std::shared_ptr<UIViewController> root = viewer && landscape ? std::shared_ptr<UIViewController>(viewer) : grid;
  // The blank title belongs to the root, because a navigation bar takes the back button's text
  // from the screen underneath the pushed one.
  for (const std::shared_ptr<UIViewController>& c : {std::shared_ptr<UIViewController>(viewer), std::shared_ptr<UIViewController>(grid)})
    if (c) c->navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->setViewControllers({root}, false);
  nav->dataSource_ = IMTVDataSource::make();
  if (viewer) viewer->setDataSource(nav->dataSource_);
  grid->setImDataSource(nav->dataSource_);
  nav->landscapeController_ = viewer;
  nav->portraitController_ = grid;
  // The notification centre holds the block, so a strong capture would keep the controller alive
  // and its destructor, which ends the observation, would not run.
  std::weak_ptr<IMTVNavigationViewController> weak = nav;
  NSNotificationCenter::defaultCenter()->addObserver(nav, IMTVViewSketchPageNotification, NSAny(),
                                                     [weak](const NSNotification& n) {
                                                       if (auto me = weak.lock()) me->onViewSketchPage(n);
                                                     });
  // Opening the feed comes last, when both roots have the source and the observer is in place.
  nav->dataSource_->openFeed(startUrl);
  return nav;
}

IMTVNavigationViewController::~IMTVNavigationViewController() {
  // The raw address identifies the observer, since no shared_ptr to this object can be obtained
  // any more during destruction.
  NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const void*>(this));
}

void IMTVNavigationViewController::onViewSketchPage(const NSNotification& note) {
  // The note must carry an address; one with any other object is ignored.
  if (!note.object().isString()) return;
  auto page = IMWebViewController::make();
  page->setMiniMode(true);
  page->setStartPage(note.object().string());
  pushViewController(page, true);
}

std::shared_ptr<UIViewController> IMTVNavigationViewController::popViewControllerAnimated(bool animated) {
  // The pager has to be read before the base class pops it, as it is no longer the top controller
  // afterwards.
  auto pager = std::dynamic_pointer_cast<PhotoPagerViewController>(topViewController());
  auto grid = std::dynamic_pointer_cast<IMTVThumbsViewController>(portraitController_);
  if (pager && grid) {
    const long index = pager->currentIndex();
    grid->scrollToIndex(index);
    // A negative index would wrap to a huge value in the unsigned cast, so the old selection
    // stays.
    if (dataSource_ && index >= 0) dataSource_->setSelection(static_cast<uint64_t>(index));
  }
  return UINavigationController::popViewControllerAnimated(animated);
}

void IMTVNavigationViewController::switchToOrientation(UIInterfaceOrientation orientation) {
  const bool landscape = is_landscape_orientation(orientation);
  const CGSize screen = screen_size();
  // The grid is the default; the viewer needs a tablet, a landscape orientation and an existing
  // landscapeController_ all at once.
  std::shared_ptr<UIViewController> chosen = portraitController_;
  if (tv_on_pad() && landscape && landscapeController_) chosen = landscapeController_;
  // Runs even when the grid is already the root, so a turning phone also returns to the selected
  // sketch.
  if (chosen == portraitController_ && dataSource_)
    if (auto grid = std::dynamic_pointer_cast<IMTVThumbsViewController>(portraitController_))
      grid->scrollToIndex(static_cast<long>(dataSource_->selection()));
  std::vector<std::shared_ptr<UIViewController>> stack = viewControllers();
  if (stack.empty()) stack.push_back(chosen);
  // With the right root already in place the stack is not set again.
  if (stack.front() != chosen) {
    stack.front() = chosen;
    setViewControllers(stack, false);
  }
  // screen_size() is treated as the portrait size. For 768 by 1024, landscape swaps the sides to
  // 1024 by 768, and the frame becomes 1024 by 724, starting 44 points down.
  const CGFloat w = landscape ? screen.height : screen.width, h = landscape ? screen.width : screen.height;
  chosen->view()->setFrame(CGRectMake(0, 44, w, h - 44));
}

void IMTVNavigationViewController::viewWillTransitionToSize(CGSize size) {
  UINavigationController::viewWillTransitionToSize(size);
  // A size tells nothing about left or right, and either landscape value has the same effect here.
  // Equal sides count as landscape.
  switchToOrientation(size.width < size.height ? UIInterfaceOrientationPortrait : UIInterfaceOrientationLandscapeRight);
}

void IMTVNavigationViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double) {
  switchToOrientation(orientation);
}

void IMTVNavigationViewController::viewWillDisappear(bool animated) {
  UINavigationController::viewWillDisappear(animated);
  // The feed is stored whenever this controller is about to leave the screen.
  if (dataSource_) dataSource_->storeFeedDefaults();
}
