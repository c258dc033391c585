#pragma once
// The text tool's box on the canvas: a thin grey outline over the text as
// the layer draws it, holding the text view that shows the live text while
// the user types. One finger moves the box, two move, scale and turn it
// (snapping square to the canvas within 5 degrees); a quick tap starts
// typing at the tap. The view's centre sits at the desktop's origin, so its
// transform alone maps box coordinates (origin at the box centre) into the
// desktop view, and the two-touch tracker works about that origin.
#include <functional>
#include <memory>

#include "desktop/tr_mpz.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"

class IMTextController;
class UITextView;

class IMTextView : public UIView, public UIGestureRecognizerDelegate {
 public:
  // A tap lasts at most this long and moves at most this far.
  static constexpr double kTapSeconds = 0.5;
  static constexpr CGFloat kTapDistance = 10;
  // Two-finger turns snap to the canvas's right angles within this.
  static constexpr float kSnapDegrees = 5;

  IMTextView();
  // A box with its tap recogniser.
  static std::shared_ptr<IMTextView> make();
  std::string className() const override { return "IMTextView"; }

  std::shared_ptr<IMTextController> controller() const { return controller_.lock(); }
  void setController(std::weak_ptr<IMTextController> controller) { controller_ = std::move(controller); }
  // Runs after every gesture step.
  void setXformBlock(std::function<void()> block) { xformBlock_ = std::move(block); }
  const std::shared_ptr<UITextView>& textView() const { return textView_; }
  // Whether the tracker holds a touch.
  bool touchesActive() const { return mpz_active(&mpz_); }
  bool moved() const { return moved_; }

  // Shows the live text and hides the layer's; the text view's answer.
  bool becomeFirstResponder() override;
  void doneEditing();
  void onTap(UIGestureRecognizer& sender);

  void setBounds(CGRect bounds) override;
  void setFrame(CGRect frame) override;
  // Keeps the outline one screen point wide.
  void setTransform(CGAffineTransform t) override;
  bool pointInside(CGPoint p, const std::shared_ptr<UIEvent>& event) const override;
  bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  // The gesture's transform, its turn snapped square to the canvas when
  // two of the event's touches are on the box.
  CGAffineTransform snapped(CGAffineTransform x, const std::shared_ptr<UIEvent>& event);
  void touchesGone(const UITouchSet& touches);

  mpz_s mpz_{};
  bool moved_ = false;
  float touchTime_ = 0;
  std::weak_ptr<IMTextController> controller_;
  std::function<void()> xformBlock_;
  std::shared_ptr<UITextView> textView_;
};
