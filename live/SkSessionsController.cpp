/*
 * Runs the grid of live and saved sessions. Saved files are gathered once when the view loads;
 * live sessions are requested on appearing, on a timer while the screen stays up, and from the
 * refresh button. Each reply replaces the live list and reloads the grid, whose data source
 * methods read the two vectors directly. Picking a live session, or pressing the add button,
 * pushes a drawing screen.
 */
#include "live/SkSessionsController.h"

#include "community/IMNetwork.h"
#include "live/SkDocumentViewController.h"
#include "live/SkSavedSessionCell.h"
#include "live/SkSessionCell.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"

namespace {

std::shared_ptr<UICollectionViewFlowLayout> session_grid_layout() {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setItemSize(CGSizeMake(192, 216));
  layout->setSectionInset(UIEdgeInsetsMake(10, 10, 10, 10));
  return layout;
}

void push_screen(const std::shared_ptr<UINavigationController>& nav,
                 const std::shared_ptr<SkDocumentViewController>& screen) {
  if (!nav) return;
  // Must be set before the push, since UIKit reads it while pushing.
  screen->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(screen, true);
}

}  // namespace

SkSessionsController::SkSessionsController()
    : UICollectionViewController(session_grid_layout()), noSessionsLabel_(std::make_shared<UILabel>()) {
  noSessionsLabel_->setText(NSLocalizedString(
      "It looks like there are no live sessions right now. You can start your own by pressing + or check back later.",
      "No live sessions"));
  noSessionsLabel_->setNumberOfLines(0);
  noSessionsLabel_->setTextAlignment(NSTextAlignmentCenter);
}

SkSessionsController::~SkSessionsController() {
  // The run loop keeps a repeating timer alive until it is invalidated, so dropping the pointer
  // alone wouldn't stop it.
  if (refreshTimer_) refreshTimer_->invalidate();
}

void SkSessionsController::viewDidLoad() {
  UICollectionViewController::viewDidLoad();
  setTitle(NSLocalizedString("Live Sessions", "Live Sessions"));
  if (auto nav = navigationController()) nav->navigationBar()->setPrefersLargeTitles(true);
  navigationItem().setLargeTitleDisplayMode(UINavigationItemLargeTitleDisplayModeAlways);
  // The bar buttons live in this controller's navigation item, so their closures hold it weakly to
  // avoid a cycle.
  std::weak_ptr<SkSessionsController> weak = std::static_pointer_cast<SkSessionsController>(sharedController());
  navigationItem().setRightBarButtonItems(
      {UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemAdd,
                                                    [weak](UIBarButtonItem&) {
                                                      if (auto self = weak.lock()) self->handleAdd();
                                                    }),
       UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemRefresh, [weak](UIBarButtonItem&) {
         if (auto self = weak.lock()) self->handleRefresh();
       })});
  auto grid = collectionView();
  grid->setAllowsSelection(true);
  grid->setAllowsMultipleSelection(false);
  grid->setAlwaysBounceVertical(true);
  // Both cell kinds must be registered before the grid asks for cells, as cellForItemAtIndexPath
  // dequeues by these identifiers.
  grid->registerCell(SkSessionCell::kReuseIdentifier, [](const std::string&) { return SkSessionCell::make(); });
  grid->registerCell(SkSavedSessionCell::kReuseIdentifier,
                     [](const std::string&) { return SkSavedSessionCell::make(); });
  noSessionsLabel_->setTextColor(IMStyle::color(kIMStyleTextColor));
  noSessionsLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto root = view();
  root->addSubview(noSessionsLabel_);
  NSLayoutConstraint::activateConstraints({
      NSLayoutConstraint::constraintWithItem(noSessionsLabel_, NSLayoutAttributeCenterX, NSLayoutRelationEqual, root,
                                             NSLayoutAttributeCenterX, 1, 0),
      NSLayoutConstraint::constraintWithItem(noSessionsLabel_, NSLayoutAttributeCenterY, NSLayoutRelationEqual, root,
                                             NSLayoutAttributeCenterY, 1, 0),
  });
  collectSavedSessions();
}

// Appends without clearing, so a second call on the same controller would list each file twice.
// Files that appear in the folder after loading are not picked up.
void SkSessionsController::collectSavedSessions() {
  const auto dirs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  if (dirs.empty()) return;
  NSErrorPtr error;
  const auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(
      dirs[0], NSDirectoryEnumerationSkipsHiddenFiles, &error);
  for (const auto& name : names) {
    const std::string path = dirs[0] + "/" + name;
    im_log("File: %s", path.c_str());
    const auto dot = name.rfind('.');
    // Only the text after the last dot counts, and case matters. A name without a dot, or with a
    // further extension after the session one, is skipped.
    if (dot == std::string::npos || name.substr(dot + 1) != "inkmoorSession") continue;
    auto saved = std::make_shared<SkSavedSession>();
    saved->fileUrl = path;
    savedSessions_.push_back(saved);
  }
}

void SkSessionsController::viewDidAppear(bool animated) {
  UICollectionViewController::viewDidAppear(animated);
  // Asks at once, since the timer first fires only after a full interval.
  requestList();
  // Stops an earlier timer first, so that two appearances in a row don't leave two timers sending
  // requests.
  if (refreshTimer_) refreshTimer_->invalidate();
  std::weak_ptr<SkSessionsController> weak = std::static_pointer_cast<SkSessionsController>(sharedController());
  // The closure is weak because the run loop holds the timer: a strong pointer would keep the
  // controller alive, and its destructor would never get to stop the timer.
  refreshTimer_ = NSTimer::scheduledTimerWithTimeInterval(kRefreshInterval, true, [weak](NSTimer&) {
    if (auto self = weak.lock()) self->requestList();
  });
}

void SkSessionsController::viewWillDisappear(bool animated) {
  UICollectionViewController::viewWillDisappear(animated);
  // No periodic requests go out while another screen covers this one; viewDidAppear starts a new
  // timer on return.
  if (refreshTimer_) refreshTimer_->invalidate();
  refreshTimer_.reset();
}

void SkSessionsController::handleRefresh() { requestList(); }

// A new drawing passes no room key or address, unlike joining from the list.
void SkSessionsController::handleAdd() { push_screen(navigationController(), SkDocumentViewController::make()); }

void SkSessionsController::requestList() {
  std::weak_ptr<SkSessionsController> weak = std::static_pointer_cast<SkSessionsController>(sharedController());
  // The reply may arrive after the screen is gone; the weak pointer then drops it.
  IMNetwork::postTo(IMNetwork::urlStringWithPath("/api/v2/sk/list"), NSAny(), [weak](const NSAny& reply) {
    if (auto self = weak.lock()) self->takeReply(reply);
  });
}

void SkSessionsController::takeReply(const NSAny& reply) {
  // The new list is stored before the reload, because the reload makes the grid ask for counts and
  // cells from it. A reply without an items array empties the live list.
  sessions_ = SkSession::listFromReply(reply);
  collectionView()->reloadData();
  // Depends on live sessions alone, so the label can show even when saved files are listed.
  noSessionsLabel_->setHidden(!sessions_.empty());
}

long SkSessionsController::numberOfSectionsInCollectionView(UICollectionView&) {
  // The saved section exists only when there is something in it: three saved files give two
  // sections, none gives one. This relies on the saved list staying put between reloads.
  return savedSessions_.empty() ? 1 : 2;
}

long SkSessionsController::numberOfItemsInSection(UICollectionView&, long section) {
  // The section test must be the same here, in the cell method and in selection, or counts and
  // cells would come from different lists.
  return static_cast<long>(isSavedSection(section) ? savedSessions_.size() : sessions_.size());
}

std::shared_ptr<UICollectionViewCell> SkSessionsController::cellForItemAtIndexPath(UICollectionView& grid,
                                                                                   NSIndexPath ip) {
  const auto item = static_cast<size_t>(ip.item());
  if (isSavedSection(ip.section)) {
    auto cell = grid.dequeueReusableCellWithReuseIdentifier(SkSavedSessionCell::kReuseIdentifier, ip);
    // The cell is filled only if it has the expected type and the index is still in the list;
    // otherwise it is returned as dequeued, since the grid needs a cell either way.
    if (auto saved = std::dynamic_pointer_cast<SkSavedSessionCell>(cell); saved && item < savedSessions_.size())
      saved->setSavedSession(savedSessions_[item]);
    return cell;
  }
  auto cell = grid.dequeueReusableCellWithReuseIdentifier(SkSessionCell::kReuseIdentifier, ip);
  if (auto live = std::dynamic_pointer_cast<SkSessionCell>(cell); live && item < sessions_.size())
    live->setSession(sessions_[item]);
  return cell;
}

// A saved session has no action: its file is never read back.
void SkSessionsController::didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) {
  const auto item = static_cast<size_t>(ip.item());
  // The index is checked again because a reply may have shortened the live list.
  if (isSavedSection(ip.section) || item >= sessions_.size()) return;
  const auto& session = sessions_[item];
  // Only a newer protocol is refused; an equal or older one goes on. A listing without a usable
  // version reads as 0 and so passes too.
  if (session->protocolVersion > kProtocolVersion) {
    IMAlertController::alertWithTitle("Incompatible protocol",
                                      "This session uses a newer version of the app which is incompatible with "
                                      "yours. You will need to update to the latest version first to join.");
    return;
  }
  // Joining hands over the three values as listed; a missing port, for example, arrives as 0.
  push_screen(navigationController(),
              SkDocumentViewController::make(session->roomKey, session->ipAddress, session->port));
}
