#pragma once
// Dragging: began once the centroid of between `minimumNumberOfTouches`
// and `maximumNumberOfTouches` fingers moved more than 10 points, changed
// on every move, ended when fewer than the minimum remain. Translation is
// measured from where the fingers went down (rebased when fingers are
// added or lifted) and can be reset with setTranslation.
#include <limits>

#include "platform/uikit/UIGeometry.h"
#include "platform/uikit/UIGestureRecognizer.h"

class UIPanGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  std::string className() const override { return "UIPanGestureRecognizer"; }
  static constexpr CGFloat kHysteresis = 10;

  size_t minimumNumberOfTouches() const { return min_; }
  void setMinimumNumberOfTouches(size_t n) { min_ = n; }
  size_t maximumNumberOfTouches() const { return max_; }
  void setMaximumNumberOfTouches(size_t n) { max_ = n; }
  CGPoint translationInView(const std::shared_ptr<UIView>& view) const;
  void setTranslation(CGPoint translation, const std::shared_ptr<UIView>& view);
  // Points per second in `view`'s space, from the last two moves.
  CGPoint velocityInView(const std::shared_ptr<UIView>& view) const;

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void reset() override;

 protected:
  // Whether a pan may start from the touches' first location (window space).
  virtual bool acceptsStart(CGPoint) const { return true; }

 private:
  CGPoint centroidWithout(const UITouchSet& leaving) const;
  CGPoint windowToViewVector(CGPoint v, const std::shared_ptr<UIView>& view) const;
  CGPoint viewToWindowVector(CGPoint v, const std::shared_ptr<UIView>& view) const;

  size_t min_ = 1;
  size_t max_ = std::numeric_limits<size_t>::max();
  CGPoint origin_{0, 0};  // centroid the translation is measured from (window)
  CGPoint offset_{0, 0};  // translation carried over from before a rebase
  CGPoint current_{0, 0};
  CGPoint velocity_{0, 0};
  double lastTime_ = 0;
};

// A pan that starts only within 20 points of one of `edges` of the window.
class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
 public:
  using UIPanGestureRecognizer::UIPanGestureRecognizer;
  std::string className() const override { return "UIScreenEdgePanGestureRecognizer"; }
  unsigned edges() const { return edges_; }
  void setEdges(unsigned e) { edges_ = e; }

 protected:
  bool acceptsStart(CGPoint windowPoint) const override;

 private:
  unsigned edges_ = UIRectEdgeNone;
};
