// Building, presenting and closing a card page. A native popover remembers
// the controller it was shown from and is closed through it; a page shown
// any other way closes itself. Blocks run once the close has finished, and
// only while the controller still exists.
#include "panels/IMDeckController.h"

#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"

namespace {

// Null when the application, its key window or that window's root controller is missing, so each
// caller tests the result before presenting from it.
std::shared_ptr<UIViewController> keyWindowRoot() {
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  return window ? window->rootViewController() : nullptr;
}

// Runs a copy of the block: it may release the object that holds it.
void run(const std::function<void()>& block) {
  // Calling an empty std::function throws, and cancel, done, dismissed and completion blocks may
  // all be unset.
  if (!block) return;
  auto copy = block;
  copy();
}

}  // namespace

std::shared_ptr<IMDeckController> IMDeckController::initWithLayout(const std::string& layoutName, NSAny scope,
                                                                   uint64_t options) {
  // The constructor is private, so std::make_shared cannot reach it. The scope and options are
  // only stored here; loadView reads them later.
  auto controller = std::shared_ptr<IMDeckController>(new IMDeckController());
  controller->layoutName_ = layoutName;
  controller->scope_ = std::move(scope);
  controller->options_ = options;
  // The observer block holds the controller weakly, so the registration's block does not keep a
  // closed page alive.
  std::weak_ptr<IMDeckController> weak = controller;
  NSNotificationCenter::defaultCenter()->addObserver(controller, IMAppThemeChangedNotification, NSAny(),
                                                     [weak](const NSNotification&) {
                                                       if (auto c = weak.lock()) c->handleThemeChanged();
                                                     });
  return controller;
}

std::shared_ptr<IMDeck> IMDeckController::deck() {
  // Called for its side effect: loading the view runs loadView, which fills deck_.
  if (!deck_) view();
  return deck_;
}

std::shared_ptr<UIPopoverPresentationControllerDelegate> IMDeckController::asDelegate() {
  // Aliasing constructor: the pointer shares ownership with the controller but points at its
  // delegate base, so no second owner of the same object is created.
  return std::shared_ptr<UIPopoverPresentationControllerDelegate>(sharedController(), this);
}

void IMDeckController::loadView() {
  UIViewController::loadView();
  auto root = viewIfLoaded();
  // Options are bits that combine: 5 is 1 + 4, a scrolling page with a Done item and no Cancel
  // item.
  if (options_ & IMDeckOptionScrollView) {
    scrollView_ = UIScrollView::make(root->bounds());
    root->addSubview(scrollView_);
    IMDeck::pinToSafeArea(scrollView_, root);
  }
  // The scroll view must exist by now, because it replaces the root as the deck's parent view when
  // the option is set. This assignment also replaces a deck given through setDeck before the view
  // loaded.
  deck_ = IMDeck::initWithLayout(layoutName_,
                                 scope_, scrollView_ ? std::static_pointer_cast<UIView>(scrollView_) : root);
  scope_ = deck_->scope();  // a nil scope became the deck's own
  setEdgesForExtendedLayout(UIRectEdgeNone);
  // The controller owns its navigation item and, through it, the bar items, so a strong capture in
  // their handlers would form a cycle.
  std::weak_ptr<IMDeckController> weak = std::static_pointer_cast<IMDeckController>(sharedController());
  if (options_ & IMDeckOptionCancelButton) {
    navigationItem().setLeftBarButtonItem(UIBarButtonItem::itemWithBarButtonSystemItem(
        UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
          if (auto c = weak.lock()) c->cancelTapped();
        }));
  }
  if (options_ & IMDeckOptionDoneButton) {
    navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithBarButtonSystemItem(
        UIBarButtonSystemItemDone, [weak](UIBarButtonItem&) {
          if (auto c = weak.lock()) c->doneTapped();
        }));
  }
}

// On a phone a page wider than the screen is narrowed to it.
void IMDeckController::viewWillLayoutSubviews() {
  IMViewController::viewWillLayoutSubviews();
  if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad || !deck_) return;
  auto root = deck_->rootView();
  CGFloat width = viewIfLoaded()->bounds().size.width;
  // Only a root card that is too wide changes: at a screen width of 320, a 400 by 600 card becomes
  // 320 by 600 at the origin, while a 300 wide one keeps its frame.
  if (root && width < root->frame().size.width) root->setFrame(CGRectMake(0, 0, width, root->frame().size.height));
}

// Builds the page when needed and asks for a native popover of its size,
// with this controller answering for it.
std::shared_ptr<UIPopoverPresentationController> IMDeckController::nativePopoverOfPageSize() {
  // The deck has to be built first, since desiredSize is read from it below.
  deck();
  // Makes dismissWithCompletion close the page through the remembered parent.
  nativePopover_ = true;
  // UIKit supplies a popover presentation controller only for this style, so it is set before
  // popoverPresentationController is asked for.
  setModalPresentationStyle(UIModalPresentationPopover);
  setPreferredContentSize(deck_->desiredSize());
  auto popover = popoverPresentationController();
  popover->setDelegate(asDelegate());
  return popover;
}

void IMDeckController::presentFromBarButton(const std::shared_ptr<UIBarButtonItem>& item,
                                            const std::shared_ptr<UIViewController>& parent,
                                            const std::vector<std::shared_ptr<UIView>>& passthroughs,
                                            unsigned directions) {
  presentingButton_ = item;
  auto popover = nativePopoverOfPageSize();
  popover->setBarButtonItem(item);
  popover->setPassthroughViews(passthroughs);
  popover->setPermittedArrowDirections(directions);
  auto root = keyWindowRoot();
  // The parent is kept for closing only; the key window's root does the presenting.
  nativePopoverParentVc_ = parent ? parent : root;
  if (root) root->presentViewController(sharedController(), true);
}

void IMDeckController::presentFromView(const std::shared_ptr<UIView>& view) {
  auto popover = nativePopoverOfPageSize();
  popover->setSourceView(view);
  popover->setSourceRect(view->bounds());
  popover->setPermittedArrowDirections(UIPopoverArrowDirectionAny);
  std::shared_ptr<UIViewController> parent;
  // Climbs the responder chain from the view through its superviews. The cast gives null for
  // anything but a controller, so the loop stops at the nearest one, or at the chain's end with no
  // parent.
  for (auto r = view->nextResponder(); r && !parent; r = r->nextResponder()) {
    parent = std::dynamic_pointer_cast<UIViewController>(r);
  }
  nativePopoverParentVc_ = parent ? parent : keyWindowRoot();
  if (nativePopoverParentVc_) nativePopoverParentVc_->presentViewController(sharedController(), true);
}

// The page's own window does not exist before it is shown, so the sheet is
// presented by what is on top of the key window.
void IMDeckController::presentModal() {
  // nativePopover_ is not set on this path, so a sheet is later closed through its
  // presentingViewController.
  deck();
  setModalPresentationStyle(UIModalPresentationFormSheet);
  setPreferredContentSize(deck_->desiredSize());
  auto root = keyWindowRoot();
  if (auto top = root ? root->topPresentedViewController() : nullptr) top->presentViewController(sharedController(), true);
}

void IMDeckController::dismissWithCompletion(Block completion) {
  // Captures the completion by value, because it runs after the closing animation, when this call
  // has long returned.
  auto done = [completion] { run(completion); };
  if (nativePopover_) {
    // The popover state is cleared before the close starts, so a completion that presents the page
    // again does not have its new state wiped. The local pointer keeps the parent alive for the
    // call.
    auto parent = std::move(nativePopoverParentVc_);
    nativePopoverParentVc_ = nullptr;
    nativePopover_ = false;
    if (parent) return parent->dismissViewControllerAnimated(true, done);
  } else if (presentingViewController()) {
    return dismissViewControllerAnimated(true, done);
  }
  // Reached when there is nothing to close through; the completion then runs before this method
  // returns.
  done();
}

void IMDeckController::handleCommand(const std::string& action, Block block) {
  std::weak_ptr<IMDeckController> weak = std::static_pointer_cast<IMDeckController>(sharedController());
  // Asking for the deck builds the page if needed. The deck keeps one block per action, so a
  // second call for the same action replaces the first, and a registered action does not reach the
  // generic block. The capture is weak because the controller owns the deck that stores it.
  deck()->registerBlock(
      [weak, block] {
        if (auto c = weak.lock()) c->dismissWithCompletion(block);
      },
      action);
}

void IMDeckController::handleCommandsWithBlock(CommandBlock block) {
  std::weak_ptr<IMDeckController> weak = std::static_pointer_cast<IMDeckController>(sharedController());
  deck()->setGenericActionBlock([weak, block](const std::string& action) {
    // The action text is copied, since the reference may be gone once the close has finished.
    if (auto c = weak.lock()) c->dismissWithCompletion([block, action] {
        if (block) block(action);
      });
  });
}

void IMDeckController::handleThemeChanged() {
  // Sheets and pages not shown as popovers have no popover chrome to restyle.
  if (modalPresentationStyle() != UIModalPresentationPopover) return;
  if (auto popover = popoverPresentationController()) IMStyle::stylePopoverController(*popover);
}

void IMDeckController::cancelTapped() {
  std::weak_ptr<IMDeckController> weak = std::static_pointer_cast<IMDeckController>(sharedController());
  // The block is looked up when the close finishes, so one set during the animation is the one
  // that runs.
  dismissViewControllerAnimated(true, [weak] {
    if (auto c = weak.lock()) run(c->cancelBlock_);
  });
}

void IMDeckController::doneTapped() {
  std::weak_ptr<IMDeckController> weak = std::static_pointer_cast<IMDeckController>(sharedController());
  // As for Cancel, doneBlock_ is read at completion, and nothing runs if the controller has gone
  // by then.
  dismissViewControllerAnimated(true, [weak] {
    if (auto c = weak.lock()) run(c->doneBlock_);
  });
}

UIModalPresentationStyle IMDeckController::adaptivePresentationStyleForPresentationController(
    UIPresentationController&) {
  // In a compact width UIKit would otherwise turn the popover into a full-screen page.
  return UIModalPresentationNone;
}

void IMDeckController::prepareForPopoverPresentation(UIPopoverPresentationController& popover) {
  popover.setPermittedArrowDirections(UIPopoverArrowDirectionAny);
  // Styles the popover before it appears; handleThemeChanged repeats this when the theme changes.
  IMStyle::stylePopoverController(popover);
}

void IMDeckController::popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController&) {
  // UIKit reports only dismissals made by the user here, so closing through dismissWithCompletion
  // clears this state itself and does not run dismissed_. The state is reset first, so the block
  // may present the page again.
  nativePopoverParentVc_ = nullptr;
  nativePopover_ = false;
  run(dismissed_);
}
