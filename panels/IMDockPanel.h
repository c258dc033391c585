#pragma once
// A small panel floating over the drawing desktop that the user drags with
// one finger. It snaps to the desktop's edges (22 points), docks at a few
// fixed places (codes below), keeps clear of the desktop insets and of the
// on-screen keyboard, and remembers where it was under its name in the
// user defaults ("dock-pos-<name>" = [relX, relY], "dock-at-<name>" = code).
// A free position is kept relative to the nearer window edge: relX ≥ 0 is
// the distance of the left edge from the window's left, a negative relX
// minus that of the right edge from the window's right (relY likewise), so
// a panel dropped near the right edge stays there when the window resizes.
//
// Dock codes (W × H the key window, B the larger of the bottom inset and
// the keyboard's height inside the window, w × h the panel):
//   0 free (relX, relY)          1 full width above B      2 relX, above B
//   3 right corner above B       4 left inset, centred     5 right inset, centred
//   6 right inset, relY          other: the frame as it is
//
//   auto panel = IMDockPanel::make(CGRectMake(0, 0, 48, 248));
//   view->addSubview(panel);
//   panel->setName("colors");   // restores what was saved; saved again when the panel goes
//
// Subclasses call commonInit() once they are owned by a shared pointer.
// Main thread only.
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class NSNotification;
class UIGestureRecognizer;
class UIPanGestureRecognizer;

class IMDockPanel : public UIView {
 public:
  static constexpr CGFloat kSnapDistance = 22;
  static constexpr double kDockSeconds = 0.25;

  static std::shared_ptr<IMDockPanel> make(CGRect frame = CGRectZero);
  explicit IMDockPanel(CGRect frame = CGRectZero);
  // Stores the position (by name) and stops observing.
  ~IMDockPanel() override;
  std::string className() const override { return "IMDockPanel"; }

  // Keyboard avoidance on, the one-finger pan, the observers of the
  // desktop insets and the keyboard.
  void commonInit();

  const std::string& name() const { return name_; }
  // Stores the name and restores the position saved under it.
  void setName(const std::string& name);
  int dockPosition() const { return dockPosition_; }
  CGFloat relX() const { return relX_; }
  CGFloat relY() const { return relY_; }
  bool adjustsPositionForKeyboard() const { return adjustsPositionForKeyboard_; }
  void setAdjustsPositionForKeyboard(bool adjusts) { adjustsPositionForKeyboard_ = adjusts; }
  const std::shared_ptr<UIPanGestureRecognizer>& panGesture() const { return panGesture_; }
  CGRect kbRect() const { return kbRect_; }

  // Stores the code and moves to its frame, in 0.25 s when animated.
  void dock(int position, bool animated);
  // The frame of a dock code, kept so that a square of the panel's smaller
  // side stays in the window and, for codes other than 1 to 3, above the
  // keyboard.
  CGRect frameForDockPosition(int position) const;
  // One drag step: free, snapped to the edges, relX and relY updated.
  void handlePan(UIGestureRecognizer& gesture);
  // Called on every drag step with the finger's point in the superview;
  // a subclass that moved or resized the panel answers true and the drag
  // goes on from the new frame.
  virtual bool didDragTo(CGPoint point);
  virtual void savePosition();
  // With a saved position: its frame when the panel's centre falls on the
  // main screen; with a saved code: docked there.
  virtual void restorePosition();
  // Re-docks at the current code without animation (window resized).
  void updateForWindowSizeChanged();

  void onDesktopInsetsChanged(const NSNotification& note);
  void keyboardWillHide(const NSNotification& note);
  void keyboardDidHide(const NSNotification& note);
  void keyboardWillChangeFrame(const NSNotification& note);
  void keyboardDidChangeFrame(const NSNotification& note);

 private:
  // The height of the keyboard's part inside the key window.
  CGFloat keyboardHeight() const;
  void observe();
  void snap(CGRect* frame, CGSize window, UIEdgeInsets insets, CGFloat bottom);

  std::string name_;
  int dockPosition_ = 0;
  CGFloat relX_ = 0, relY_ = 0;
  CGRect frameStart_ = CGRectZero;
  CGRect kbRect_ = CGRectZero;
  bool adjustsPositionForKeyboard_ = true;
  std::shared_ptr<UIPanGestureRecognizer> panGesture_;
};
