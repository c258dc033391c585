// View controllers: lifecycle order, containment, presentation, popovers,
// navigation and tab bars.
#include <functional>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIViewDump.h"
#include "tests/uikit/controller_fixture.h"

namespace {

// One string per log lets a failed comparison print the whole sequence; an empty log gives an
// empty string.
std::string joined(const CallLog& log) {
  std::string out;
  for (auto& s : log) out += (out.empty() ? "" : " ") + s;
  return out;
}

// --- Lifecycle order ---

TEST_F(ControllerTest, LifecycleCallsArriveInThePlatformsOrder) {
  // Builds the starting state, lets it settle, clears the log and then starts the one transition
  // under test. For a pop, B is first pushed without animation, so its loading and appearing are
  // logged before the clear and do not show in the expectation.
  auto pushScene = [this](bool animated, bool thenPop) {
    auto a = LoggingController::make("A", log_);
    auto b = LoggingController::make("B", log_);
    auto nav = UINavigationController::make(a);
    window_->setRootViewController(nav);
    if (thenPop) nav->pushViewController(b, false);
    wait(1);
    log_->clear();
    if (thenPop) nav->popViewControllerAnimated(animated);
    else nav->pushViewController(b, animated);
  };
  // Same pattern for modal presentation. The style is set before presenting because it decides
  // whether the presenter below gets appearance calls at all.
  auto presentScene = [this](bool animated, bool thenDismiss, UIModalPresentationStyle style) {
    auto a = LoggingController::make("A", log_);
    auto p = LoggingController::make("P", log_);
    p->setModalPresentationStyle(style);
    window_->setRootViewController(a);
    if (thenDismiss) a->presentViewController(p, false);
    wait(1);
    log_->clear();
    // The presented controller is asked to dismiss itself here, not its presenter.
    if (thenDismiss) p->dismissViewControllerAnimated(animated);
    else a->presentViewController(p, animated);
  };
  // The scenes are stored as functions, so none runs until the loop reaches it. The animated and
  // plain push expect the same string: animation may delay the calls but must not reorder them.
  // The pop and dismiss cases hold no load entries, because the view of the page coming back is
  // still loaded.
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* expected;
  } cases[] = {
      {"push", [&] { pushScene(false, false); },
       "B:load B:didLoad A:willDisappear B:willAppear B:willLayout B:didLayout A:didDisappear B:didAppear"},
      {"animated push", [&] { pushScene(true, false); },
       "B:load B:didLoad A:willDisappear B:willAppear B:willLayout B:didLayout A:didDisappear B:didAppear"},
      {"pop", [&] { pushScene(false, true); },
       "B:willDisappear A:willAppear A:willLayout A:didLayout B:didDisappear A:didAppear"},
      {"present full screen", [&] { presentScene(false, false, UIModalPresentationFullScreen); },
       "P:load P:didLoad A:willDisappear P:willAppear P:willLayout P:didLayout A:didDisappear P:didAppear"},
      {"dismiss full screen", [&] { presentScene(true, true, UIModalPresentationFullScreen); },
       "P:willDisappear A:willAppear A:willLayout A:didLayout P:didDisappear A:didAppear"},
      // A sheet leaves the presenter on screen: it hears nothing.
      {"present form sheet", [&] { presentScene(true, false, UIModalPresentationFormSheet); },
       "P:load P:didLoad P:willAppear P:willLayout P:didLayout P:didAppear"},
      {"dismiss form sheet", [&] { presentScene(false, true, UIModalPresentationFormSheet); },
       "P:willDisappear P:didDisappear"},
  };
  for (auto& c : cases) {
    log_->clear();
    c.run();
    // Gives animated transitions time to finish, so that the closing didDisappear and didAppear
    // are in the log before it is compared.
    wait(1);
    EXPECT_EQ(joined(*log_), c.expected) << c.name;
    // Takes this case's controllers off the window. What they log on the way out is dropped by the
    // clear at the start of the next case.
    window_->setRootViewController(nullptr);
  }
}

TEST_F(ControllerTest, AnimatedTransitionsEndAfterTheirDuration) {
  auto a = LoggingController::make("A", log_);
  auto b = LoggingController::make("B", log_);
  auto nav = UINavigationController::make(a);
  window_->setRootViewController(nav);
  log_->clear();
  nav->pushViewController(b, true);
  // While the animation runs, both "did" calls are still missing: A has not heard didDisappear,
  // nor B didAppear. Layout of the new page has already happened, so the animation moves a view
  // that is laid out.
  EXPECT_EQ(joined(*log_), "B:load B:didLoad A:willDisappear B:willAppear B:willLayout B:didLayout");
  EXPECT_TRUE(nav->isTransitioning());
  wait(UINavigationController::kDefaultTransitionDuration + 0.01);
  EXPECT_EQ(log_->back(), "B:didAppear");
  EXPECT_FALSE(nav->isTransitioning());
  // Reading through viewIfLoaded cannot load the view by accident. The pointer is followed here,
  // so A's view must still exist: leaving the hierarchy does not unload it.
  EXPECT_EQ(a->viewIfLoaded()->superview(), nullptr);  // the page below leaves the hierarchy
}

TEST_F(ControllerTest, MemoryWarningReachesEveryLoadedController) {
  auto a = LoggingController::make("A", log_);
  auto b = LoggingController::make("B", log_);
  // Asking for the view is what loads it. Neither controller is in a window, so the warning has to
  // reach them by some way other than the view hierarchy.
  a->view();
  b->view();
  log_->clear();
  UIViewController::sendMemoryWarningToAll();
  EXPECT_EQ(joined(*log_), "A:memoryWarning B:memoryWarning");
}

TEST_F(ControllerTest, ChildControllersFollowTheirParentsAppearance) {
  auto parent = LoggingController::make("P", log_);
  auto child = LoggingController::make("C", log_);
  // The usual containment order: link the child, add its view, then tell it that the move is
  // complete.
  parent->addChildViewController(child);
  parent->view()->addSubview(child->view());
  child->didMoveToParentViewController(parent);
  // Both views were loaded above and those entries go here, so the expected string starts with
  // appearance.
  log_->clear();
  window_->setRootViewController(parent);
  // Will-appear calls run from parent to child before layout begins; layout finishes for the
  // parent before the child starts, and the did-appear calls come last.
  EXPECT_EQ(joined(*log_), "P:willAppear C:willAppear P:willLayout P:didLayout C:willLayout C:didLayout "
                           "P:didAppear C:didAppear");
  // The two checks together give the way up for an unhandled event: from the child to the parent's
  // view, then to the parent itself.
  EXPECT_EQ(child->nextResponder(), parent->view());
  EXPECT_EQ(parent->view()->nextResponder(), parent);
  child->removeFromParentViewController();
  EXPECT_EQ(child->parentViewController(), nullptr);
  EXPECT_TRUE(parent->childViewControllers().empty());
}

// --- Presentation ---

TEST_F(ControllerTest, PopoverFromABarButtonRecordsItsAnchorAndSize) {
  auto root = LoggingController::make("A", log_);
  auto nav = UINavigationController::make(root);
  auto item = UIBarButtonItem::itemWithTitle("Brushes", UIBarButtonItemStylePlain, nullptr);
  root->navigationItem().setRightBarButtonItem(item);
  window_->setRootViewController(nav);
  window_->layoutIfNeeded();
  ASSERT_TRUE(item->view());
  // The null target converts to window coordinates. The item gets its view from the bar, hence the
  // layout and the assertion before this line.
  CGRect anchor = item->view()->convertRectToView(item->view()->bounds(), nullptr);

  auto content = LoggingController::make("Pop", log_);
  content->setModalPresentationStyle(UIModalPresentationPopover);
  content->setPreferredContentSize({200, 150});
  // The style goes first: in UIKit a controller that is not presented offers a popover controller
  // when its style is popover. It can then be set up before presentation.
  auto popover = content->popoverPresentationController();
  ASSERT_TRUE(popover);
  popover->setBarButtonItem(item);
  popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown);
  int completions = 0;
  root->presentViewController(content, true, [&] { ++completions; });
  wait(1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(popover->adaptivePresentationStyle(), UIModalPresentationPopover);
  // The direction is the way the arrow points. The button sits in the bar at the top, so the
  // popover hangs below it and the arrow points up. The content's top edge is therefore the
  // anchor's bottom plus the arrow's height.
  EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionUp);
  CGRect f = content->view()->frame();
  EXPECT_EQ(f.size.width, 200);
  EXPECT_EQ(f.size.height, 150);
  EXPECT_EQ(f.origin.y, CGRectGetMaxY(anchor) + UIPopoverPresentationController::kArrowHeight);
  EXPECT_FALSE(root->isAppeared() == false);  // the presenter stays on screen under a popover
  // The root asked, but the navigation controller that contains it does the presenting, and the
  // links on both sides name that container.
  EXPECT_EQ(nav->presentedViewController(), content);
  EXPECT_EQ(content->presentingViewController(), nav);

  int dismissals = 0;
  // The first completion waits for the animation to end. The second call finds a dismissal under
  // way and runs its block at once, so the count is 1 before the wait and 2 after it.
  content->dismissViewControllerAnimated(true, [&] { ++dismissals; });
  content->dismissViewControllerAnimated(true, [&] { ++dismissals; });  // already going: runs at once
  EXPECT_EQ(dismissals, 1);
  wait(1);
  EXPECT_EQ(dismissals, 2);
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_EQ(content->viewIfLoaded()->window(), nullptr);
}

TEST_F(ControllerTest, PresentingOverAPresentedControllerUsesTheTopMostOne) {
  auto root = LoggingController::make("A", log_);
  window_->setRootViewController(root);
  auto first = LoggingController::make("F", log_);
  // Form sheets leave the root on screen, and without animation the links can be checked right
  // after the calls.
  first->setModalPresentationStyle(UIModalPresentationFormSheet);
  auto second = LoggingController::make("S", log_);
  second->setModalPresentationStyle(UIModalPresentationFormSheet);
  root->presentViewController(first, false);
  root->presentViewController(second, false);  // asked of the root, lands on the top
  EXPECT_EQ(first->presentedViewController(), second);
  EXPECT_EQ(second->presentingViewController(), first);
  EXPECT_EQ(root->topPresentedViewController(), second);
  EXPECT_NE(UIViewControllerDump(root).find("presented UIViewController"), std::string::npos);
  // Dismissing from the root takes both away, the completion once.
  int completions = 0;
  // The completion belongs to the request, not to each controller removed: two go, it runs once.
  // Both links must be cleared, the one from root to first and the one from first to second.
  root->dismissViewControllerAnimated(false, [&] { ++completions; });
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(first->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, PresentingFromAControllerOutsideAWindowIsRefused) {
  auto loose = LoggingController::make("L", log_);
  auto p = LoggingController::make("P", log_);
  // The completion doubles as a signal: it must not run for a refused presentation. Neither
  // controller may keep a link to the other, or a later attempt would start from a false state.
  bool ran = false;
  loose->presentViewController(p, false, [&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(loose->presentedViewController(), nullptr);
  EXPECT_EQ(p->presentingViewController(), nullptr);
}

// Answers from plain members, so a test can change its reply between taps, and counts the
// questions and the dismissals separately.
class PopoverDelegate : public UIPopoverPresentationControllerDelegate {
 public:
  UIModalPresentationStyle adaptivePresentationStyleForPresentationController(UIPresentationController&) override {
    return adaptive;
  }
  bool popoverPresentationControllerShouldDismissPopover(UIPopoverPresentationController&) override {
    ++asked;
    return allow;
  }
  void popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController&) override { ++dismissed; }
  UIModalPresentationStyle adaptive = UIModalPresentationAutomatic;
  bool allow = true;
  int asked = 0, dismissed = 0;
};

TEST_F(ControllerTest, ATapOutsideDismissesAPopoverButPassthroughViewsGetTheirTouches) {
  auto root = LoggingController::make("A", log_);
  window_->setRootViewController(root);
  auto passthrough = UIButton::buttonWithType(UIButtonTypeCustom);
  // Placed far from the popover, which hangs from an anchor near the top left. The tap at (320,
  // 370) thus hits the button outside the content, and (200, 380) hits neither.
  passthrough->setFrame(CGRectMake(300, 350, 80, 40));
  int passthroughTaps = 0;
  passthrough->addTarget(nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { ++passthroughTaps; },
                         UIControlEventTouchUpInside);
  root->view()->addSubview(passthrough);

  auto content = LoggingController::make("Pop", log_);
  content->setModalPresentationStyle(UIModalPresentationPopover);
  content->setPreferredContentSize({100, 100});
  auto popover = content->popoverPresentationController();
  popover->setSourceView(root->view());
  popover->setSourceRect(CGRectMake(10, 50, 20, 20));
  popover->setPassthroughViews({std::static_pointer_cast<UIView>(passthrough)});
  auto delegate = std::make_shared<PopoverDelegate>();
  popover->setDelegate(delegate);
  root->presentViewController(content, false);
  EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionUp);

  // A passthrough view gets its touch as if no popover were up, and that touch does not count as a
  // tap outside: the popover stays.
  tap({320, 370});  // on the passthrough button
  EXPECT_EQ(passthroughTaps, 1);
  EXPECT_EQ(root->presentedViewController(), content);
  tap({CGRectGetMidX(content->view()->frame()), CGRectGetMidY(content->view()->frame())});  // inside: stays
  EXPECT_EQ(root->presentedViewController(), content);
  // With the delegate refusing, the tap is noticed and the question asked once, but nothing
  // closes. The same tap goes through once the delegate agrees.
  delegate->allow = false;
  tap({200, 380});
  EXPECT_EQ(delegate->asked, 1);
  EXPECT_EQ(root->presentedViewController(), content);
  delegate->allow = true;
  tap({200, 380});
  // The dismissal after a tap outside is given time to end before the presenter's link and the
  // delegate's notice are checked.
  wait(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(delegate->dismissed, 1);
}

TEST_F(ControllerTest, OnAPhonePopoversBecomeFullScreenUnlessTheDelegateSaysNone) {
  im_device_set_profile(im_device_phone());
  auto root = LoggingController::make("A", log_);
  window_->setRootViewController(root);
  // The first round leaves the delegate's answer at Automatic, and the phone turns the popover
  // into a full-screen page. The second answers None, meaning no adaptation, so the popover keeps
  // its style and its 100-point width.
  for (bool keep : {false, true}) {
    auto content = LoggingController::make("Pop", log_);
    content->setModalPresentationStyle(UIModalPresentationPopover);
    content->setPreferredContentSize({100, 80});
    auto popover = content->popoverPresentationController();
    popover->setSourceView(root->view());
    popover->setSourceRect(CGRectMake(200, 200, 10, 10));
    auto delegate = std::make_shared<PopoverDelegate>();
    if (keep) delegate->adaptive = UIModalPresentationNone;
    popover->setDelegate(delegate);
    root->presentViewController(content, false);
    if (keep) {
      EXPECT_EQ(popover->adaptivePresentationStyle(), UIModalPresentationPopover);
      EXPECT_EQ(content->view()->frame().size.width, 100);
    } else {
      EXPECT_EQ(popover->adaptivePresentationStyle(), UIModalPresentationFullScreen);
      EXPECT_TRUE(CGRectEqualToRect(content->view()->frame(), window_->bounds()));
    }
    // Without this the second round would present on top of the first popover's controller, since
    // a request to the root lands on the top-most one.
    root->dismissViewControllerAnimated(false);
  }
}

TEST_F(ControllerTest, PopoverArrowFollowsTheRoomAroundTheAnchor) {
  auto root = LoggingController::make("A", log_);
  window_->setRootViewController(root);
  // An anchor near the top leaves room below, so the popover goes there and the arrow points up;
  // one near the bottom gives the reverse. The last two rows permit just the sides: at the left
  // edge the content goes to the right and the arrow points left, and the other way round at the
  // right edge.
  struct Case {
    CGRect anchor;
    unsigned permitted;
    UIPopoverArrowDirection expected;
  } cases[] = {
      {CGRectMake(190, 20, 20, 20), UIPopoverArrowDirectionAny, UIPopoverArrowDirectionUp},
      {CGRectMake(190, 360, 20, 20), UIPopoverArrowDirectionAny, UIPopoverArrowDirectionDown},
      {CGRectMake(20, 190, 20, 20), UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight,
       UIPopoverArrowDirectionLeft},
      {CGRectMake(360, 190, 20, 20), UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight,
       UIPopoverArrowDirectionRight},
  };
  for (auto& c : cases) {
    auto content = LoggingController::make("Pop", log_);
    content->setModalPresentationStyle(UIModalPresentationPopover);
    content->setPreferredContentSize({150, 150});
    auto popover = content->popoverPresentationController();
    popover->setSourceView(root->view());
    popover->setSourceRect(c.anchor);
    popover->setPermittedArrowDirections(c.permitted);
    root->presentViewController(content, false);
    EXPECT_EQ(popover->arrowDirection(), c.expected);
    CGRect f = content->view()->frame();
    // The frame and the anchor are compared without conversion, which holds as long as the root
    // view and the popover's container share an origin.
    EXPECT_FALSE(CGRectIntersectsRect(f, c.anchor));
    EXPECT_TRUE(CGRectContainsRect(window_->bounds(), f));
    root->dismissViewControllerAnimated(false);
  }
}

// --- Navigation ---

class SlowAnimator : public UIViewControllerAnimatedTransitioning {
 public:
  double transitionDuration(const std::shared_ptr<UIViewControllerContextTransitioning>&) override { return 0.5; }
  void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& ctx) override {
    ++runs;
    container = ctx->containerView();
    ctx->toView()->setAlpha(0);
    // The animation's completion has to call completeTransition. The navigation controller learns
    // from it that the transition is over; without it, the incoming page would not get its
    // did-appear.
    UIView::animateWithDuration(0.5, [ctx] { ctx->toView()->setAlpha(1); },
                                [ctx](bool done) { ctx->completeTransition(done); });
  }
  void animationEnded(bool completed) override { ended = completed; }
  int runs = 0;
  bool ended = false;
  std::shared_ptr<UIView> container;
};

// Hands out the same animator for pushes and pops, so its run count covers both. It also keeps the
// operations and the pages shown, in the order they were reported.
class NavDelegate : public UINavigationControllerDelegate {
 public:
  std::shared_ptr<UIViewControllerAnimatedTransitioning> navigationControllerAnimationController(
      UINavigationController&, UINavigationControllerOperation op, const std::shared_ptr<UIViewController>&,
      const std::shared_ptr<UIViewController>&) override {
    ops.push_back(op);
    return animator;
  }
  void navigationControllerDidShowViewController(UINavigationController&, const std::shared_ptr<UIViewController>& vc,
                                                 bool) override {
    shown.push_back(vc);
  }
  std::shared_ptr<SlowAnimator> animator = std::make_shared<SlowAnimator>();
  std::vector<UINavigationControllerOperation> ops;
  std::vector<std::shared_ptr<UIViewController>> shown;
};

TEST_F(ControllerTest, ADelegatesAnimatorDrivesPushAndPop) {
  auto a = LoggingController::make("A", log_);
  auto b = LoggingController::make("B", log_);
  auto nav = UINavigationController::make(a);
  auto delegate = std::make_shared<NavDelegate>();
  nav->setDelegate(delegate);
  window_->setRootViewController(nav);
  nav->pushViewController(b, true);
  // The animator starts inside the push call, before time moves on, and works in the content view,
  // not in the controller's whole view with its bars.
  EXPECT_EQ(delegate->animator->runs, 1);
  EXPECT_EQ(delegate->animator->container, nav->contentView());
  // The fade lasts 0.5 seconds: at 0.4 the page has not appeared yet, at 0.6 the transition is
  // complete and the animator has heard so.
  wait(0.4);
  EXPECT_FALSE(b->isAppeared());
  wait(0.2);
  EXPECT_TRUE(b->isAppeared());
  EXPECT_TRUE(delegate->animator->ended);
  EXPECT_EQ(nav->topViewController(), b);
  EXPECT_EQ(nav->navigationBar()->backButton() != nullptr, true);
  // The back button pops (animated, through the animator again).
  auto back = nav->navigationBar()->backButton();
  CGRect bf = back->convertRectToView(back->bounds(), nullptr);
  // The tap goes to the button's centre in window coordinates, so it takes the same path as a
  // finger on the screen.
  tap({CGRectGetMidX(bf), CGRectGetMidY(bf)});
  wait(1);
  EXPECT_EQ(nav->topViewController(), a);
  EXPECT_EQ(b->parentViewController(), nullptr);
  // Asserted, not just expected, because the next line reads the second entry.
  ASSERT_EQ(delegate->ops.size(), 2u);
  EXPECT_EQ(delegate->ops[1], UINavigationControllerOperationPop);
  EXPECT_EQ(delegate->shown.back(), a);
  // Not animated: no animator.
  nav->pushViewController(LoggingController::make("C", log_), false);
  // Two runs in total, the push and the pop above; a push without animation does not use the
  // animator even though the delegate still offers one.
  EXPECT_EQ(delegate->animator->runs, 2);
}

// The page below names the way back: its back item as it stands (an empty
// title leaves the chevron alone), else its title, else "Back". The top
// page's own back item is for the page above it.
TEST_F(ControllerTest, TheBackButtonIsNamedByThePageBelow) {
  struct Case {
    const char* belowTitle;
    const char* belowBackItem;  // nullptr: none
    const char* topBackItem;
    const char* button;
  };
  // The first three rows show the fallback: no title gives "Back", a title gives its name, and an
  // empty back item silences even a title. In the fourth the item beats the title. The last gives
  // the item to the top page, where it must have no effect on the button.
  const Case cases[] = {{"", nullptr, nullptr, "‹ Back"},
                        {"Gallery", nullptr, nullptr, "‹ Gallery"},
                        {"Gallery", "", nullptr, "‹"},
                        {"Gallery", "All", nullptr, "‹ All"},
                        {"Gallery", nullptr, "", "‹ Gallery"}};
  auto item = [](const char* title) {
    // A null title makes no item at all, while an empty one makes an item with an empty title. The
    // rows depend on this difference.
    return title ? UIBarButtonItem::itemWithTitle(title, UIBarButtonItemStylePlain, nullptr) : nullptr;
  };
  for (const Case& c : cases) {
    auto below = UIViewController::make();
    below->navigationItem().setTitle(c.belowTitle);
    below->navigationItem().setBackBarButtonItem(item(c.belowBackItem));
    auto top = UIViewController::make();
    top->navigationItem().setBackBarButtonItem(item(c.topBackItem));
    auto nav = UINavigationController::make(below);
    window_->setRootViewController(nav);
    // With a single page on the stack there is nowhere to go back to, so the bar has no button.
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
    nav->pushViewController(top, false);
    auto button = std::dynamic_pointer_cast<UIButton>(nav->navigationBar()->backButton());
    // Also fails if the bar's back view is not a button, because the cast then gives null; the
    // title is read through this pointer next.
    ASSERT_NE(button, nullptr) << c.button;
    EXPECT_EQ(button->titleForState(UIControlStateNormal), c.button);
  }
}

TEST_F(ControllerTest, NavigationStackOperations) {
  auto a = LoggingController::make("A", log_), b = LoggingController::make("B", log_),
       c = LoggingController::make("C", log_);
  auto nav = UINavigationController::make(a);
  window_->setRootViewController(nav);
  nav->pushViewController(b, false);
  nav->pushViewController(c, false);
  nav->pushViewController(c, false);  // already there: ignored
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "C");
  // The removed pages come back in stack order, bottom first: B, then C. The root is not among
  // them.
  auto popped = nav->popToRootViewControllerAnimated(false);
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[0], b);
  EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays
  // Replacing the stack drops A, which is not in the new list, and releases it from its parent. B
  // and C return after having been popped, and the last in the list is the one shown.
  nav->setViewControllers({b, c}, false);
  EXPECT_EQ(a->parentViewController(), nullptr);
  EXPECT_EQ(nav->topViewController(), c);
  EXPECT_TRUE(c->isAppeared());
  EXPECT_FALSE(a->isAppeared());
  // Bar and toolbar frames: content sits between them.
  auto save = UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemSave, nullptr);
  c->setToolbarItems({UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr), save});
  // Leaves C and returns to it, so that C is shown anew after its toolbar items were set.
  nav->pushViewController(LoggingController::make("D", log_), false);
  nav->popViewControllerAnimated(false);
  nav->setToolbarHidden(false);
  window_->layoutIfNeeded();
  // The content starts under the safe area's top inset plus the bar's height and ends where the
  // toolbar begins, without a gap or an overlap.
  CGFloat top = window_->safeAreaInsets().top + UINavigationBar::kHeight;
  CGRect content = nav->contentView()->frame();
  EXPECT_EQ(content.origin.y, top);
  EXPECT_EQ(CGRectGetMaxY(content), nav->toolbar()->frame().origin.y);
  ASSERT_TRUE(save->view());
  EXPECT_GT(save->view()->frame().origin.x, 300);  // pushed right by the flexible space
}

TEST_F(ControllerTest, AReplacedTitleViewLeavesTheBar) {
  auto a = LoggingController::make("A", log_);
  auto nav = UINavigationController::make(a);
  window_->setRootViewController(nav);
  auto first = UIView::make(CGRectMake(0, 0, 100, 44));
  auto second = UIView::make(CGRectMake(0, 0, 120, 44));
  // The page is already on the bar, so each assignment must reach the bar at once; there is no
  // layout call in between to help.
  a->navigationItem().setTitleView(first);
  a->navigationItem().setTitleView(second);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(second->superview(), nav->navigationBar());
  a->navigationItem().setTitleView(nullptr);
  EXPECT_EQ(second->superview(), nullptr);
  EXPECT_TRUE(nav->navigationBar()->titleLabel());
}

TEST_F(ControllerTest, TabBarSwitchesControllersAndAsksItsDelegate) {
  // Refuses a controller by its title, which is the name given to the logging controller, and
  // records the titles of those selected.
  class Delegate : public UITabBarControllerDelegate {
   public:
    bool tabBarControllerShouldSelectViewController(UITabBarController&,
                                                    const std::shared_ptr<UIViewController>& c) override {
      return c->title() != "Locked";
    }
    void tabBarControllerDidSelectViewController(UITabBarController&,
                                                 const std::shared_ptr<UIViewController>& c) override {
      selected.push_back(c->title());
    }
    std::vector<std::string> selected;
  };
  auto one = LoggingController::make("One", log_), two = LoggingController::make("Two", log_),
       locked = LoggingController::make("Locked", log_);
  auto tabs = UITabBarController::make();
  tabs->setViewControllers({one, two, locked});
  auto delegate = std::make_shared<Delegate>();
  tabs->setDelegate(delegate);
  window_->setRootViewController(tabs);
  window_->layoutIfNeeded();
  // The first controller is selected without being asked for.
  EXPECT_TRUE(one->isAppeared());
  log_->clear();
  // Looks the button up on each call and returns its centre in window coordinates, where taps are
  // given.
  auto button = [&](size_t i) {
    auto b = tabs->tabBar()->buttons()[i];
    CGRect f = b->convertRectToView(b->bounds(), nullptr);
    return CGPoint{CGRectGetMidX(f), CGRectGetMidY(f)};
  };
  tap(button(1));
  // The second controller's view loads when its tab is first chosen, not when the list is set.
  // From there the calls follow the same order as a push.
  EXPECT_EQ(joined(*log_), "Two:load Two:didLoad One:willDisappear Two:willAppear Two:willLayout Two:didLayout "
                           "One:didDisappear Two:didAppear");
  tap(button(2));
  // The refused tap leaves the index at 1, and the delegate hears no did-select for it: "Two"
  // stays the sole entry.
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  EXPECT_EQ(delegate->selected, std::vector<std::string>{"Two"});
  // A pushed page that hides the bottom bar hides the tab bar.
  auto nav = UINavigationController::make(LoggingController::make("Root", log_));
  tabs->setViewControllers({nav, one});
  tabs->setSelectedIndex(0);
  window_->layoutIfNeeded();
  // Children lie under the bar, which is part of their safe area's inset.
  const CGRect bar = tabs->tabBar()->frame();
  // Equal bottom edges show that the child reaches under the bar instead of stopping above it. Its
  // bottom inset equals the bar's full height, so content that keeps to the safe area still clears
  // the bar.
  EXPECT_EQ(CGRectGetMaxY(nav->view()->frame()), CGRectGetMaxY(bar));
  EXPECT_EQ(nav->view()->safeAreaInsets().bottom, bar.size.height);
  auto page = LoggingController::make("Page", log_);
  page->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(page, false);
  window_->layoutIfNeeded();
  EXPECT_TRUE(tabs->isTabBarHidden());
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  // With the bar hidden, its height must leave the child's safe area again; what remains is the
  // inset of the tab controller's own view.
  EXPECT_EQ(nav->view()->safeAreaInsets().bottom, tabs->view()->safeAreaInsets().bottom);
}

}  // namespace
