// The layer transform screen. Nudges and the settings popover work on the
// change since the start seen through the display transform, so a step is
// in screen points along the screen's axes whatever the zoom and turn.
#include "desktop/IMXformViewController.h"

#include <cmath>
#include <numbers>

#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "desktop/IMXformSettings.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKeyCommand.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"
#include "util/transform.h"

namespace {

constexpr CGFloat kXformToolbarHeight = 44;

// Applies a first, then b.
CATransform3D nudgeThen(const CATransform3D& a, const CATransform3D& b) { return CATransform3DConcat(a, b); }

struct Nudge {
  const char* input;
  unsigned flags;
  const char* title;
};
// Each row becomes a key command in keyCommands, but the distance is not read from here: keyPress
// works it out from the key and modifier, so a row with a new key also needs a branch there.
const Nudge kNudges[] = {
    {UIKeyInputLeftArrow, 0, "Nudge left 1px"},
    {UIKeyInputRightArrow, 0, "Nudge right 1px"},
    {UIKeyInputUpArrow, 0, "Nudge up 1px"},
    {UIKeyInputDownArrow, 0, "Nudge down 1px"},
    {UIKeyInputLeftArrow, UIKeyModifierShift, "Nudge left 10px"},
    {UIKeyInputRightArrow, UIKeyModifierShift, "Nudge right 10px"},
    {UIKeyInputUpArrow, UIKeyModifierShift, "Nudge up 10px"},
    {UIKeyInputDownArrow, UIKeyModifierShift, "Nudge down 10px"},
};

// Accepts null, which covers both clearing the canvas and a weak reference that has expired. Each
// +1 must be matched by one -1.
void pin(const std::shared_ptr<SketchView>& canvas, int32_t by) {
  if (canvas) canvas->setPinCount(canvas->pinCount() + by);
}

}  // namespace

// Gives back the pin taken by the last setSketchView; if the canvas is already gone there is
// nothing to undo.
IMXformViewController::~IMXformViewController() { pin(sketchView_.lock(), -1); }

std::shared_ptr<IMXformViewController> IMXformViewController::selfController() {
  return std::static_pointer_cast<IMXformViewController>(sharedController());
}

void IMXformViewController::setSketchView(const std::shared_ptr<SketchView>& canvas) {
  // The new canvas is pinned before the old one is released. If both are the same canvas, its
  // count goes from 1 to 2 and back to 1 instead of touching 0 on the way.
  pin(canvas, 1);
  pin(sketchView_.lock(), -1);
  sketchView_ = canvas;
}

void IMXformViewController::loadView() {
  UIViewController::loadView();
  auto root = view();
  auto window = UIApplication::sharedApplication() ? UIApplication::sharedApplication()->keyWindow() : nullptr;
  const CGRect bounds = window ? window->bounds() : root->bounds();
  root->setFrame(bounds);
  container_ = UIView::make(bounds);
  container_->setClipsToBounds(true);
  layerView_ = IMXformView::make();
  // Must happen before create runs in viewDidLoad, because the view puts its lines and handles
  // into its superview.
  container_->addSubview(layerView_);
  root->addSubview(container_);
  toolBarBottom_ = UIToolbar::make(
      CGRectMake(0, bounds.size.height - kXformToolbarHeight, bounds.size.width, kXformToolbarHeight));
  toolBarView_ = toolBarBottom_;
  // The controller owns the toolbar and the toolbar owns these closures, so a strong capture would
  // form a cycle and the destructor, which releases the pin, would never run.
  std::weak_ptr<IMXformViewController> weak = selfController();
  // Turns a title and a member function into a button whose tap does nothing once the controller
  // is gone.
  const auto item = [weak](const char* title, void (IMXformViewController::*action)()) {
    return UIBarButtonItem::itemWithTitle(title, UIBarButtonItemStylePlain, [weak, action](UIBarButtonItem&) {
      if (auto c = weak.lock()) ((*c).*action)();
    });
  };
  const auto space = [] { return UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr); };
  // Built separately from the others because its action needs the button itself, to which the
  // popover is anchored.
  auto gear = UIBarButtonItem::itemWithTitle("Settings", UIBarButtonItemStylePlain, [weak](UIBarButtonItem& sender) {
    if (auto c = weak.lock()) c->gearTapped(sender.shared_from_this());
  });
  toolBarBottom_->setItems({item("Flip H", &IMXformViewController::flipXTapped), space(),
                            item("Flip V", &IMXformViewController::flipYTapped), space(),
                            item("-45°", &IMXformViewController::rotateNegative45), space(),
                            item("+45°", &IMXformViewController::rotate45), space(),
                            item("Reset angle", &IMXformViewController::rotateReset), space(), gear});
  // Added after the container, so the toolbar lies in front of the canvas and its handles.
  root->addSubview(toolBarBottom_);
}

void IMXformViewController::viewDidLoad() {
  setTitle(NSLocalizedString("Layer Transform", ""));
  std::weak_ptr<IMXformViewController> weak = selfController();
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto c = weak.lock()) c->cancelTapped();
      }));
  navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone, [weak](UIBarButtonItem&) {
        if (auto c = weak.lock()) c->doneTapped();
      }));
  layerView_->setXformDelegate(std::static_pointer_cast<IMXformViewDelegate>(selfController()));
  // Gives the layer view its frame and display transform first; create uses them to find the
  // visible area and to decide whether the content is off screen.
  applyOrientation();
  if (!layerView_->create(sketchView(), xformParams_)) {
    // Closed as Cancel would, once the presentation has settled.
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto c = weak.lock()) c->cancelTapped();
    });
    // Without a running transform the recognisers are left off, so nothing can act on a view that
    // has no pixels while the close is pending.
    return;
  }
  if (xformParams_["title"].isString()) setTitle(xformParams_["title"].string());
  IMStyle::styleToolbar(*toolBarBottom_);
  addRecognizers();
}

void IMXformViewController::addRecognizers() {
  std::weak_ptr<IMXformView> target = layerView_;
  // Adapts a member function of the layer view to a recogniser callback, holding the view weakly.
  const auto to = [target](void (IMXformView::*action)(UIGestureRecognizer&)) {
    return [target, action](UIGestureRecognizer& sender) {
      if (auto v = target.lock()) ((*v).*action)(sender);
    };
  };
  auto three = std::make_shared<UITapGestureRecognizer>(layerView_, to(&IMXformView::handleThreeFingerTap));
  three->setNumberOfTouchesRequired(3);
  auto four = std::make_shared<UITapGestureRecognizer>(layerView_, to(&IMXformView::handleFourFingerTap));
  four->setNumberOfTouchesRequired(4);
  auto pinch = std::make_shared<UIPinchGestureRecognizer>(layerView_, to(&IMXformView::handlePinch));
  // Touches keep flowing to the views during a pinch, so the recogniser can watch for a fast one
  // without interrupting the drag or scale under way.
  pinch->setCancelsTouchesInView(false);
  // The pinch waits until both multi-finger taps have failed, so one gesture does not trigger a
  // tap command and a pinch reset together.
  pinch->requireGestureRecognizerToFail(three);
  pinch->requireGestureRecognizerToFail(four);
  for (const std::shared_ptr<UIGestureRecognizer>& g : {std::shared_ptr<UIGestureRecognizer>(three),
                                                        std::shared_ptr<UIGestureRecognizer>(four),
                                                        std::shared_ptr<UIGestureRecognizer>(pinch)})
    view()->addGestureRecognizer(g);
}

void IMXformViewController::viewWillAppear(bool) {
  auto canvas = sketchView();
  // Takes over the backdrop of the canvas, so the area around it looks the same as before the
  // screen opened.
  if (canvas && canvas->superview()) container_->setBackgroundColor(canvas->superview()->backgroundColor());
  applyOrientation();
}

void IMXformViewController::viewDidAppear(bool) {
  applyOrientation();
  // UIKit offers key commands along the responder chain from the first responder, so the arrow
  // keys depend on this.
  becomeFirstResponder();
}

// Copies the canvas's current placement and is called again whenever that may have changed. It
// does nothing without a canvas, and the argument is ignored.
void IMXformViewController::applyOrientation(int) {
  auto canvas = sketchView();
  if (!canvas || !layerView_) return;
  const CGSize size = canvas->getCanvasSize();
  auto window = view()->window();
  const CGRect screen = window ? window->bounds() : view()->bounds();
  container_->setTransform(CGAffineTransformIdentity);
  container_->setFrame(CGRectMake(0, 0, screen.size.width, screen.size.height));
  // The frame is meaningful in UIKit only under an identity transform, so the old transform is
  // cleared before the frame is set and the new one goes on last.
  layerView_->setTransform(CGAffineTransformIdentity);
  // Centred where the canvas's centre is on screen (the screen's centre
  // when the canvas is not shown), then turned and zoomed like it.
  CGPoint centre = CGPointMake(screen.size.width / 2, screen.size.height / 2);
  // Converts through window coordinates, since the canvas and the container sit in different view
  // trees; that requires the canvas's parent to be in a window.
  if (auto parent = canvas->superview(); parent && parent->window())
    centre = container_->convertPointFromView(parent->convertPointToView(canvas->center(), nullptr), nullptr);
  // The frame is the canvas size around that centre: 1000 by 800 around (512, 384) starts at (12,
  // -16). The transform set next works about the centre, so it does not shift it.
  layerView_->setFrame(CGRectMake(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height));
  layerView_->setTransform(canvas->transform());
}

void IMXformViewController::transformBegin() {
  applyOrientation();
  // At alpha 0 UIKit also stops sending touches to the toolbar, so a drag can pass over it.
  // transformEnd has to follow every begin, or the bars stay hidden.
  toolBarBottom_->setAlpha(0);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void IMXformViewController::transformEnd() {
  toolBarBottom_->setAlpha(1);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
}

// ---- Done and Cancel ----

void IMXformViewController::doneTapped() {
  auto canvas = sketchView();
  // A second tap while the screen is closing ends here, so the transform is applied to the layer
  // only once.
  if (closed_ || !canvas) return close(false);
  // The background is handed over only when an image was placed, parameters were given or a
  // selection is active; in the plain case the canvas gets null, because the whole layer moved.
  const bool background = !xformParams_.isNilOrNull() || (canvas->selection() && canvas->selection()->active());
  canvas->applyLayerTransform(layerView_->getTransform3D(), layerView_->getXformLayer(),
                              background ? layerView_->unselectedBits().get() : nullptr, canvas->activeLayer(),
                              layerView_->tiled(), layerView_->filter());
  // Optional, and run after the transform has been applied, so the callback finds the canvas
  // already updated.
  if (auto done = xformParams_["done_cb"].objectAs<SketchViewBlock>(); done && *done) (*done)();
  if (auto app = UIApplication::sharedApplication()) app->setStatusBarHidden(false);
  close(true);
}

void IMXformViewController::cancelTapped() { close(false); }

void IMXformViewController::close(bool) {
  // Set before anything else, so a Done that arrives during the dismissal is caught by the test in
  // doneTapped.
  closed_ = true;
  dismissSettings();
  // A weak copy of its own lets the completion run even if this controller has been destroyed by
  // then.
  std::weak_ptr<SketchView> canvas = sketchView_;
  dismissViewControllerAnimated(false, [canvas] {
    // The preview drew over the canvas texture: show the layers again.
    if (auto c = canvas.lock()) c->setNeedsDisplay();
  });
}

// ---- nudges ----

std::vector<std::shared_ptr<UIKeyCommand>> IMXformViewController::keyCommands() const {
  // The handlers hold the controller weakly, so a command kept elsewhere cannot keep it alive. The
  // const_cast is needed only because sharedController is not const.
  std::weak_ptr<IMXformViewController> weak =
      std::static_pointer_cast<IMXformViewController>(const_cast<IMXformViewController*>(this)->sharedController());
  std::vector<std::shared_ptr<UIKeyCommand>> out;
  for (const Nudge& n : kNudges) {
    out.push_back(UIKeyCommand::keyCommandWithInput(n.input, n.flags, [weak](UIKeyCommand& command) {
      if (auto c = weak.lock()) c->keyPress(command);
    }, n.title));
  }
  return out;
}

void IMXformViewController::keyPress(const UIKeyCommand& command) {
  // Any combination that includes Shift counts as the large step. Screen y grows downwards, so the
  // up arrow is the negative one.
  const double step = (command.modifierFlags() & UIKeyModifierShift) ? 10 : 1;
  const std::string& input = command.input();
  if (input == UIKeyInputLeftArrow) nudge(-step, 0);
  else if (input == UIKeyInputRightArrow) nudge(step, 0);
  else if (input == UIKeyInputUpArrow) nudge(0, -step);
  else if (input == UIKeyInputDownArrow) nudge(0, step);
}

// Carries the change into screen space, adds the step there and carries it back. At zoom 2 with no
// change yet, the split gives offset 0 and scale 2; a step of 10 makes the offset 10, and undoing
// the zoom leaves a move of 5 canvas pixels at scale 1.
void IMXformViewController::nudge(double dx, double dy) {
  const CATransform3D D = CATransform3DMakeAffineTransform(layerView_->transform());
  const CATransform3D M = nudgeThen(layerView_->getRelativeTransform3D(), D);
  float tr[2], sc[2], theta = 0, shear = 0;
  // A transform that cannot be split into move, scale and turn is left as it is, and the key press
  // has no effect.
  if (!transform_decompose(M, tr, sc, &theta, &shear)) return;
  const CATransform3D moved = transform_make(tr[0] + float(dx), tr[1] + float(dy), sc[0], sc[1], theta);
  layerView_->setRelativeTransform3D(nudgeThen(moved, CATransform3DInvert(D)));
}

// ---- settings ----

void IMXformViewController::gearTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  auto settings = IMXformSettings::make();
  settings->setTiled(layerView_->tiled());
  settings->setSnap(layerView_->snap());
  settings->setFilter(layerView_->filter());
  const CATransform3D D = CATransform3DMakeAffineTransform(container_->transform());
  const CATransform3D M = nudgeThen(layerView_->getRelativeTransform3D(), D);
  float tr[2], sc[2], theta = 0, shear = 0;
  // Converts to the popover's units: an offset of -12 is shown as y 12, a scale of 1.5 as 150, and
  // a quarter of pi as 45 degrees. If the split fails, the fields keep their neutral defaults.
  if (transform_decompose(M, tr, sc, &theta, &shear)) {
    settings->setX(tr[0]);
    settings->setY(-tr[1]);
    settings->setAngle(float(theta / std::numbers::pi * 180));
    settings->setWidth(sc[0] * 100);
    settings->setHeight(sc[1] * 100);
  }
  std::weak_ptr<IMXformView> view = layerView_;
  // Rebuilds the whole transform from all five numbers on each edit, reversing the conversions
  // above: x 10, y 20 and width 150 give a move of (10, -20) and a horizontal scale of 1.5. D is
  // captured by value, so the block undoes the same transform the fields were read through.
  settings->setChangeBlock([view, D](IMXformSettings& s) {
    auto v = view.lock();
    if (!v) return;
    const CATransform3D T = transform_make(s.x(), -s.y(), s.width() / 100, s.height() / 100,
                                           float(s.angle() / 180 * std::numbers::pi));
    v->setRelativeTransform3D(nudgeThen(T, CATransform3DInvert(D)));
  });
  settings->setTiledChangedBlock([view](IMXformSettings& s) {
    if (auto v = view.lock()) v->setTiled(s.tiled());
  });
  settings->setSnapChangedBlock([view](IMXformSettings& s) {
    if (auto v = view.lock()) v->setSnap(s.snap());
  });
  settings->setFilterChangedBlock([view](IMXformSettings& s) {
    if (auto v = view.lock()) v->setFilter(s.filter());
  });
  settings->setModalPresentationStyle(UIModalPresentationPopover);
  settings->setPreferredContentSize(CGSizeMake(IMXformSettings::kWidth, IMXformSettings::kHeight));
  // UIKit needs an anchor for a popover, here the tapped button. The downward arrow places it
  // above the bottom toolbar.
  if (auto popover = settings->popoverPresentationController()) {
    popover->setBarButtonItem(sender);
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionDown);
    popover->setDelegate(std::static_pointer_cast<UIPopoverPresentationControllerDelegate>(selfController()));
    IMStyle::stylePopoverController(*popover);
  }
  // Kept so that close can take the popover down along with the screen.
  settings_ = settings;
  presentViewController(settings, true);
}

void IMXformViewController::dismissSettings() {
  if (!settings_) return;
  // Moving the pointer out empties settings_ first, so a repeated call returns at once. The
  // popover may already have been dismissed by a tap outside it, hence the check for a presenter.
  auto settings = std::move(settings_);
  if (settings->presentingViewController()) settings->dismissViewControllerAnimated(true);
}

// ---- platform ----

unsigned IMXformViewController::supportedInterfaceOrientations() const {
  // UIKit orientation masks: 30 is 2 + 4 + 8 + 16, all four directions, for the iPad; 6 is 2 + 4,
  // the two portrait ones.
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? 30 : 6;
}

const std::shared_ptr<UIView>& IMXformViewController::rotatingFooterView() const { return toolBarView_; }

// Touches that land beside the canvas arrive here through the responder chain and are passed on,
// so a gesture can start outside it. All four phases are forwarded, so the view sees the end of
// each touch it saw begin.
void IMXformViewController::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  layerView_->touchesBegan(touches, event);
}
void IMXformViewController::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  layerView_->touchesMoved(touches, event);
}
void IMXformViewController::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  layerView_->touchesEnded(touches, event);
}
void IMXformViewController::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  layerView_->touchesCancelled(touches, event);
}
