#pragma once
// The "curve" card: edits a response curve (0..1 → 0..1, a brush engine
// `curve_s`) kept in the scope as a curve dictionary under one key, named
// by "curve" as "{{key}}". It draws a ruled graph inset 20 points from its
// edges with the curve, its filled area and round handles; a touch on empty
// graph adds a point, a touch near a handle drags it, a point dropped near
// an edge lands on it, and one dragged off the card is gone (it comes back
// where the finger re-enters). The curve is written back when the finger
// lifts; a cancelled touch restores the scope's curve.
//
// The card reads its key when built, on cancelled touches and when the
// page is rebuilt, not at every digest. A "curve" that is not "{{key}}"
// leaves the card read-only: it shows an empty graph and touches add,
// draw and write nothing.
#include <memory>
#include <string>

#include "brushes/curve.h"
#include "panels/IMCard.h"

class IMCardCurve : public IMCard {
 public:
  static constexpr CGFloat kInset = 20;         // graph inset, snap reach, edge band for gestures
  static constexpr CGFloat kHandleDiameter = 20;
  static constexpr CGFloat kHitDistance = 20;   // a handle is grabbed closer than this

  ~IMCardCurve() override;
  std::string className() const override { return "IMCardCurve"; }
  std::string cardType() const override { return "curve"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  // Base refresh, then the curve and the axis titles from the scope.
  void update() override;
  // Writes the curve (or the null object without points) back.
  void updateScope();
  void dumpInto(NSAny& entry) const override;

  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;
  void drawGraph(CGRect graph);
  CGPoint curvePointToScreen(CGPoint p) const;
  CGPoint curvePointFromScreen(CGPoint p) const;
  // The first handle closer than 20 points to the view point, or −1.
  int hitTest(CGPoint p) const;
  using UIView::hitTest;
  // Coordinates within 20 points of the graph's edges land on them.
  CGPoint snap(CGPoint p) const;
  CGRect graphRect() const { return CGRectInset(bounds(), kInset, kInset); }

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  // An enclosing pan may begin only in the 20-point band along the edges.
  bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

  const std::string& curveExpression() const { return curveExpression_; }
  const std::string& curveName() const { return curveName_; }
  // Null until the scope holds a curve or a touch makes one.
  curve_s* curve() const { return curve_; }
  const std::string& axisLabelX() const { return axisLabelX_; }
  const std::string& axisLabelY() const { return axisLabelY_; }
  // −1 no drag, 0.. the dragged point, −2 the point went off the card.
  int draggingPointIndex() const { return draggingPointIndex_; }
  // Whether "curve" names a key the card can read and write.
  bool editable() const { return !curveName_.empty(); }

 private:
  void setCurve(curve_s* curve);
  CGPoint touchLocation(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  void moveDrag(CGPoint location);
  void drawAxisTitles();

  std::string curveExpression_;
  std::string curveName_;
  curve_s* curve_ = nullptr;
  std::string axisLabelX_, axisLabelY_;
  int draggingPointIndex_ = -1;
};
