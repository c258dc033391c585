/*
 * Turns a dock code, a pair of edge-relative coordinates and the last keyboard rectangle into the
 * panel's frame. A drag goes the other way: it sets the frame directly and derives the code and
 * coordinates from it. Inset, keyboard and window changes run through dock(), which has
 * frameForDockPosition() recompute the frame from the stored state, so that state must be updated
 * before dock() is called. commonInit() comes first, then setName(), which loads the saved state;
 * the destructor writes it back.
 */
#include "panels/IMDockPanel.h"

#include <algorithm>
#include <cmath>

#include "panels/IMPanelHost.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "util/screen.h"

namespace {

// With no inset provider set, the whole window counts as free.
UIEdgeInsets desktop_insets() {
  const auto& insets = IMPanelHost::desktopInsets();
  return insets ? insets() : UIEdgeInsets{0, 0, 0, 0};
}

std::string position_key(const std::string& name) { return "dock-pos-" + name; }
std::string code_key(const std::string& name) { return "dock-at-" + name; }

// A relative coordinate resolved against the window: ≥ 0 from the near
// edge, negative from the far one.
CGFloat from_relative(CGFloat rel, CGFloat window, CGFloat size) { return rel >= 0 ? rel : window + rel - size; }

// The signed distance kept from the nearer window edge.
CGFloat to_relative(CGFloat origin, CGFloat size, CGFloat window) {
  // The inverse of from_relative: in a window 1024 wide, a panel 48 wide at 956 has 20 left on its
  // right and becomes -20; 1024 - 20 - 48 gives 956 again.
  const CGFloat far = window - (origin + size);
  return origin < far ? origin : -far;
}

}  // namespace

std::shared_ptr<IMDockPanel> IMDockPanel::make(CGRect frame) {
  auto panel = std::make_shared<IMDockPanel>(frame);
  panel->commonInit();
  return panel;
}

IMDockPanel::IMDockPanel(CGRect frame) : UIView(frame) {}

// A subclass's savePosition() is not reached from here, because its part of the object is already
// destroyed.
IMDockPanel::~IMDockPanel() {
  IMDockPanel::savePosition();
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void IMDockPanel::commonInit() {
  adjustsPositionForKeyboard_ = true;
  relX_ = relY_ = 0;
  // Weak, since the panel owns the recognizer and the recognizer its block: a strong pointer would
  // close a cycle, and the destructor that saves the position would not run.
  std::weak_ptr<IMDockPanel> weak = std::static_pointer_cast<IMDockPanel>(sharedView());
  panGesture_ = std::make_shared<UIPanGestureRecognizer>(sharedView(), [weak](UIGestureRecognizer& g) {
    if (auto panel = weak.lock()) panel->handlePan(g);
  });
  panGesture_->setMinimumNumberOfTouches(1);
  panGesture_->setMaximumNumberOfTouches(1);
  // Once the pan is recognized, the touch is cancelled for the views under it, so a drag does not
  // also press a control in the panel.
  panGesture_->setCancelsTouchesInView(true);
  addGestureRecognizer(panGesture_);
  observe();
}

void IMDockPanel::observe() {
  auto center = NSNotificationCenter::defaultCenter();
  auto self = std::static_pointer_cast<IMDockPanel>(sharedView());
  std::weak_ptr<IMDockPanel> weak = self;
  using Handler = void (IMDockPanel::*)(const NSNotification&);
  const std::pair<const char*, Handler> handlers[] = {
      {IMDesktopInsetsChangedNotification, &IMDockPanel::onDesktopInsetsChanged},
      {UIKeyboardWillHideNotification, &IMDockPanel::keyboardWillHide},
      {UIKeyboardDidHideNotification, &IMDockPanel::keyboardDidHide},
      {UIKeyboardWillChangeFrameNotification, &IMDockPanel::keyboardWillChangeFrame},
      {UIKeyboardDidChangeFrameNotification, &IMDockPanel::keyboardDidChangeFrame},
  };
  for (const auto& entry : handlers) {
    const Handler handler = entry.second;
    center->addObserver(self, entry.first, NSAny(), [weak, handler](const NSNotification& note) {
      if (auto panel = weak.lock()) (panel.get()->*handler)(note);
    });
  }
}

void IMDockPanel::setName(const std::string& name) {
  name_ = name;
  restorePosition();
}

CGFloat IMDockPanel::keyboardHeight() const {
  const CGSize window = key_window_size();
  // Counts just the visible part: a keyboard at y 600, 300 high, in a window 768 high gives 168.
  // Without overlap the intersection is the null rectangle.
  const CGRect inside = CGRectIntersection(kbRect_, CGRectMake(0, 0, window.width, window.height));
  return CGRectIsNull(inside) ? 0 : inside.size.height;
}

CGRect IMDockPanel::frameForDockPosition(int position) const {
  const CGSize window = key_window_size();
  const CGFloat W = window.width, H = window.height;
  const UIEdgeInsets insets = desktop_insets();
  const CGFloat B = std::max(insets.bottom, keyboardHeight());
  const CGRect current = frame();
  CGFloat w = bounds().size.width, h = bounds().size.height;
  // Centred between the top inset and B: with H 768, top 64, B 0 and h 248 this is 64 + 456 / 2 =
  // 292.
  const CGFloat centredY = insets.top + (H - insets.top - B - h) / 2;
  CGFloat x = 0, y = 0;
  switch (position) {
    case 0: x = from_relative(relX_, W, w), y = from_relative(relY_, H, h); break;
    case 1: x = 0, y = H - B - h, w = W; break;
    case 2: x = from_relative(relX_, W, w), y = H - B - h; break;
    case 3: x = W - w, y = H - B - h; break;
    case 4: x = insets.left, y = centredY; break;
    case 5: x = W - insets.right - w, y = centredY; break;
    case 6: x = W - insets.right - w, y = from_relative(relY_, H, h); break;
    default: return current;
  }
  const CGFloat m = std::min(w, h);
  if (x + m > W) {
    // When the window turns from landscape to portrait, H equals the former width, so d is the old
    // distance from the panel's left edge to the right window edge. With W 768, H 1024 and the
    // panel still at x 920, d is 104 and x becomes 664.
    const CGFloat d = H - current.origin.x;
    x = (!is_landscape() && d >= 0 && d < H / 2) ? W - d : W - w;
  }
  if (x < 0) x = insets.left;
  if (x + m > W) x = W - insets.right - m;
  if (y < 0) y = insets.top;
  if (y + m > H) y = H - B - m;
  CGRect result = CGRectMake(x, y, w, h);
  const CGRect keyboard = CGRectIntersection(kbRect_, CGRectMake(0, 0, W, H));
  // Codes 1 to 3 already stand on B, which includes the keyboard. The others move up by the
  // overlap: a bottom at 600 over a keyboard top at 500 lifts the panel by 100.
  if (position != 1 && position != 2 && position != 3 && !CGRectIsEmpty(keyboard) &&
      CGRectGetMaxY(result) > CGRectGetMinY(keyboard))
    result.origin.y -= CGRectGetMaxY(result) - CGRectGetMinY(keyboard);
  return result;
}

// Leaves relX_ and relY_ alone, so docking at 0 later returns to the free place they describe.
void IMDockPanel::dock(int position, bool animated) {
  dockPosition_ = position;
  const CGRect target = frameForDockPosition(position);
  if (!animated) {
    setFrame(target);
    return;
  }
  std::weak_ptr<IMDockPanel> weak = std::static_pointer_cast<IMDockPanel>(sharedView());
  UIView::animateWithDuration(kDockSeconds, [weak, target] {
    if (auto panel = weak.lock()) panel->setFrame(target);
  });
}

// Moves the frame to edges less than 22 points away; exactly 22 does not snap. The right edge is
// tested after the left, on the frame as already moved, so it wins when both are near. Left and
// top snaps keep code 0.
void IMDockPanel::snap(CGRect* f, CGSize window, UIEdgeInsets insets, CGFloat bottom) {
  bool rightSnapped = false;
  if (std::fabs(f->origin.x - insets.left) < kSnapDistance) f->origin.x = insets.left;
  if (std::fabs(CGRectGetMaxX(*f) - (window.width - insets.right)) < kSnapDistance) {
    f->origin.x = window.width - insets.right - f->size.width;
    dockPosition_ = 6;
    rightSnapped = true;
  }
  if (std::fabs(f->origin.y - insets.top) < kSnapDistance) f->origin.y = insets.top;
  if (std::fabs(CGRectGetMaxY(*f) - (window.height - bottom)) < kSnapDistance) {
    f->origin.y = window.height - bottom - f->size.height;
    // Replaces the 6 a right snap may have set, since the bottom codes take precedence: a panel as
    // wide as the window gets 1, one in the right corner 3.
    dockPosition_ = f->size.width == window.width ? 1 : rightSnapped ? 3 : 2;
  }
}

void IMDockPanel::handlePan(UIGestureRecognizer& gesture) {
  auto parent = superview();
  auto& pan = static_cast<UIPanGestureRecognizer&>(gesture);
  // Cleared on each step, so pulling the panel away from an edge also undoes the code that snap()
  // gave it there.
  dockPosition_ = 0;
  const CGPoint t = pan.translationInView(parent);
  if (pan.state() == UIGestureRecognizerStateBegan) frameStart_ = frame();
  // The translation counts from the start of the gesture, so the start frame is shifted back by
  // it: a subclass that put the panel at x 100 after a translation of 30 gets a start of 70, and
  // 70 + 30 is 100 again.
  if (didDragTo(pan.locationInView(parent))) frameStart_ = CGRectOffset(frame(), -t.x, -t.y);
  CGRect f = CGRectMake(frameStart_.origin.x + t.x, frameStart_.origin.y + t.y, frameStart_.size.width,
                        frameStart_.size.height);
  const CGSize window = key_window_size();
  const UIEdgeInsets insets = desktop_insets();
  // Snapping changes f and not frameStart_, so the panel comes loose as soon as the finger has
  // moved far enough.
  snap(&f, window, insets, std::max(insets.bottom, keyboardHeight()));
  setFrame(f);
  relX_ = to_relative(f.origin.x, f.size.width, window.width);
  relY_ = to_relative(f.origin.y, f.size.height, window.height);
}

bool IMDockPanel::didDragTo(CGPoint) { return false; }

void IMDockPanel::savePosition() {
  if (name_.empty()) return;
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject(NSAny::array({NSAny(double(relX_)), NSAny(double(relY_))}), position_key(name_));
  defaults->setInteger(dockPosition_, code_key(name_));
}

void IMDockPanel::restorePosition() {
  if (name_.empty()) return;
  auto defaults = NSUserDefaults::standardUserDefaults();
  const NSAny saved = defaults->arrayForKey(position_key(name_));
  if (saved.isArray() && saved.count() >= 2) {
    relX_ = CGFloat(saved[0].doubleValue());
    relY_ = CGFloat(saved[1].doubleValue());
    const CGSize window = key_window_size(), size = bounds().size;
    const CGFloat x = from_relative(relX_, window.width, size.width), y = from_relative(relY_, window.height, size.height);
    const CGPoint centre = CGPointMake(x + size.width / 2, y + size.height / 2);
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    // A centre off the screen keeps the present frame, but the coordinates stay loaded for the
    // docking below.
    if (centre.x >= 0 && centre.x < screen.width && centre.y >= 0 && centre.y < screen.height)
      setFrame(CGRectMake(x, y, size.width, size.height));
  }
  // Comes last because codes 0, 2 and 6 read relX_ or relY_. The key is tested first, as
  // integerForKey answers 0 for a missing one, which would look like the free code.
  if (!defaults->objectForKey(code_key(name_)).isNil()) dock(int(defaults->integerForKey(code_key(name_))), false);
}

void IMDockPanel::updateForWindowSizeChanged() { dock(dockPosition_, false); }

void IMDockPanel::onDesktopInsetsChanged(const NSNotification&) { dock(dockPosition_, true); }

void IMDockPanel::keyboardWillHide(const NSNotification&) {}

void IMDockPanel::keyboardDidHide(const NSNotification&) {
  if (!adjustsPositionForKeyboard_) return;
  // Cleared before docking, or the frame would still be computed around the keyboard.
  kbRect_ = CGRectZero;
  dock(dockPosition_, false);
}

void IMDockPanel::keyboardWillChangeFrame(const NSNotification& note) {
  if (!adjustsPositionForKeyboard_) return;
  kbRect_ = NSValue::CGRectValue(note.userInfo()[UIKeyboardFrameEndUserInfoKey]);
  dock(dockPosition_, UIDevice::currentDevice()->systemVersionValue() < 8);
}

void IMDockPanel::keyboardDidChangeFrame(const NSNotification& note) {
  (void)NSValue::CGRectValue(note.userInfo()[UIKeyboardFrameEndUserInfoKey]);
}
