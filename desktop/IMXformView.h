#pragma once
// The layer transform tool's surface: the pixels of the active layer (or
// of its selected part, or an image being placed) shown live through a
// free 2-D or perspective transform over the other layers, moved, scaled,
// turned, flipped and distorted with touches, eight handles and commands.
// It never changes the layer: the controller hands its transform and
// pixels to the canvas on Done. Its bounds are canvas pixels; it carries
// the canvas's display transform, and its handles, outline and snap lines
// are siblings in its superview (the container).
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "desktop/TransformHandle.h"
#include "platform/cg/ca_transform3d.h"
#include "platform/foundation/ns_any.h"
#include "platform/uikit/MTKView.h"

class IMCompositor;
class IMDashedLineView;
class IMGraphicsBuffer;
class IMLayer;
class SketchView;
class UITouch;

class IMXformViewDelegate {
 public:
  virtual ~IMXformViewDelegate() = default;
  virtual void transformBegin() = 0;
  virtual void transformEnd() = 0;
};

class IMXformView : public MTKView, public TransformHandleDelegate {
 public:
  static constexpr int kHandleCount = 8;
  // Scale limits relative to the starting scale, snap reach in screen
  // points, snap angle in degrees, handle size in points.
  static constexpr double kSnapReach = 16;
  static constexpr double kHandleSize = 36;

  explicit IMXformView(CGRect frame = CGRectZero);
  ~IMXformView() override;
  static std::shared_ptr<IMXformView> make(CGRect frame = CGRectZero);
  std::string className() const override { return "IMXformView"; }

  // Sets the view up for the canvas's active layer; false when a placed
  // image yields no pixels (no image, no size, or no GPU copy).
  bool create(const std::shared_ptr<SketchView>& canvas, const NSAny& params);

  // ---- commands ----
  void flipX();
  void flipY();
  void rotate45();
  void rotateNegative45();
  void rotateReset();
  void resetTransform();
  // A pure rotation by the current angle (no redraw).
  void scaleReset();
  CGAffineTransform getTransform() const;
  const CATransform3D& getTransform3D() const { return xform_; }
  // The change made since the start: original⁻¹ · xform.
  CATransform3D getRelativeTransform3D() const;
  void setRelativeTransform3D(const CATransform3D& relative);
  const CATransform3D& originalTransform() const { return xformOriginal_; }
  const std::shared_ptr<IMGraphicsBuffer>& getXformLayer() const { return xformLayer_; }
  const std::shared_ptr<IMLayer>& unselectedBits() const { return unselectedLayer_; }
  bool tiled() const { return tiling_; }
  void setTiled(bool tiled);
  int32_t filter() const { return filter_; }
  void setFilter(int32_t filter);
  bool snap() const { return snap_; }
  void setSnap(bool snap) { snap_ = snap; }
  bool transformIsAffine() const;
  void tearDown();
  std::weak_ptr<IMXformViewDelegate> xformDelegate() const { return xformDelegate_; }
  void setXformDelegate(std::weak_ptr<IMXformViewDelegate> delegate) { xformDelegate_ = std::move(delegate); }

  // ---- gesture targets (the controller attaches the recognisers) ----
  void handleThreeFingerTap(UIGestureRecognizer& sender);
  void handleFourFingerTap(UIGestureRecognizer& sender);
  void handlePinch(UIGestureRecognizer& sender);

  // ---- touch steps ----
  CATransform3D incrementalTransformWithTouches(const UITouchSet& touches) const;
  void cacheBeginPointForTouches(const UITouchSet& touches);
  void removeTouchesFromCache(const UITouchSet& touches);
  void removeAllTouchesFromCache();
  void updateOriginalTransformForTouches(const UITouchSet& touches);
  void setConstrainedTransform(const CATransform3D& candidate);
  void placeHandles(uint32_t mask);
  void placeLines();
  CGPoint snapPoint(CGPoint p);
  void snapLinesShow(uint32_t bits);
  void snapLinesClear() { snapLinesShow(0); }
  void startInteractive();
  void stopInteractive();
  CGPoint convertToSuper(CGPoint p) const;

  // ---- state read by the controller and tests ----
  bool interacting() const { return interacting_; }
  bool handleActive() const { return handleActive_; }
  bool distortMode() const { return distortMode_; }
  const std::array<std::shared_ptr<TransformHandle>, kHandleCount>& handles() const { return handles_; }
  const std::vector<std::shared_ptr<IMDashedLineView>>& snapLines() const { return snapLines_; }
  const std::vector<std::shared_ptr<IMDashedLineView>>& lines() const { return lines_; }
  CGSize canvasSize() const { return canvasSize_; }
  CGRect scissorRect() const { return scissorRect_; }
  const std::string& snapKey() const { return snapKey_; }

  // ---- overrides ----
  void setTransform(CGAffineTransform t) override;
  void drawRect(CGRect rect) override;
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

  // ---- TransformHandleDelegate ----
  bool transformHandleBegin(size_t index) override;
  void transformHandleMoved(size_t index) override;
  void transformHandleEnd() override;
  void transformHandleLongPress(size_t index) override;

 private:
  std::shared_ptr<IMXformView> self();
  bool takePixels(const std::shared_ptr<SketchView>& canvas, const NSAny& params, CGPoint* origin,
                  std::shared_ptr<IMLayer>* source);
  void makeLines();
  void startTransform(CGPoint origin, const IMLayer& source, bool placing, int orientation);
  void setCommandTransform(const CATransform3D& t);
  // The display scale of this view (screen points per canvas pixel).
  double viewScale() const;
  // The snap reach in canvas pixels.
  double reach() const { return kSnapReach / viewScale(); }
  CGPoint sourceCorner(int i) const;
  CGPoint cornerInView(int i) const;
  void fadeHandles(uint32_t mask, CGFloat alpha);
  void placeLine(IMDashedLineView& line, CGPoint a, CGPoint b);

  CATransform3D touchStartTransform_ = CATransform3DIdentity;
  std::map<const UITouch*, CGPoint> touchBeginPoints_;
  uint32_t activeLayer_ = 0;
  CGSize canvasSize_{0, 0};
  IMCompositor* compositor_ = nullptr;
  bool distortMode_ = false;
  bool handleActive_ = false;
  std::array<std::shared_ptr<TransformHandle>, kHandleCount> handles_;
  std::array<CGPoint, kHandleCount> handleStartPos_{};
  bool interacting_ = false;
  std::vector<std::shared_ptr<IMDashedLineView>> lines_;
  CGRect scissorRect_{};
  std::shared_ptr<SketchView> sketchView_;
  std::string snapKey_ = "xform-snap";
  std::vector<std::shared_ptr<IMDashedLineView>> snapLines_;
  bool tiling_ = false;
  std::shared_ptr<IMLayer> unselectedLayer_;
  std::shared_ptr<IMGraphicsBuffer> xformLayer_;
  CATransform3D xform_ = CATransform3DIdentity;
  CATransform3D xformOriginal_ = CATransform3DIdentity;
  bool snap_ = false;
  int32_t filter_ = 1;
  std::weak_ptr<IMXformViewDelegate> xformDelegate_;
  bool created_ = false;
};
