#pragma once
// Views: a tree of rectangles with geometry (frame, bounds, centre,
// transform), hit-testing, coordinate conversion, layout and drawing. The
// toolkit is headless: a view tree is drawn by the renderer
// (platform/uikit/UIViewRenderer.h) into a bitmap or PNG file.
//
//   auto v = UIView::make(CGRectMake(5, 5, 10, 10));
//   v->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
//   window->addSubview(v);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIGeometry.h"
#include "platform/uikit/UIResponder.h"

class UIColor;
class UIWindow;
class UIGestureRecognizer;
class UIInteraction;
class UIDropDestination;
class NSLayoutConstraint;
class NSLayoutXAxisAnchor;
class NSLayoutYAxisAnchor;
class NSLayoutDimension;
class UILayoutGuide;
class CGContext;

// The size value meaning "no intrinsic size along this axis".
inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;

// Options of the block-based animations (only the ones callers pass).
enum UIViewAnimationOptions : unsigned {
  UIViewAnimationOptionLayoutSubviews = 1u << 0,
  UIViewAnimationOptionAllowUserInteraction = 1u << 1,
  UIViewAnimationOptionBeginFromCurrentState = 1u << 2,
  UIViewAnimationOptionCurveEaseInOut = 0u << 16,
  UIViewAnimationOptionCurveEaseIn = 1u << 16,
  UIViewAnimationOptionCurveEaseOut = 2u << 16,
  UIViewAnimationOptionCurveLinear = 3u << 16,
  UIViewAnimationOptionTransitionCrossDissolve = 5u << 20,
};

class UIView : public UIResponder {
 public:
  explicit UIView(CGRect frame = CGRectZero);
  ~UIView() override;
  static std::shared_ptr<UIView> make(CGRect frame = CGRectZero) { return std::make_shared<UIView>(frame); }
  std::string className() const override { return "UIView"; }
  std::shared_ptr<UIView> sharedView() { return std::static_pointer_cast<UIView>(shared_from_this()); }

  // --- Geometry (frame is derived from centre, bounds and transform) ---
  CGRect frame() const;
  virtual void setFrame(CGRect frame);
  CGRect bounds() const { return layer_->bounds(); }
  virtual void setBounds(CGRect bounds);
  CGPoint center() const { return layer_->position(); }
  void setCenter(CGPoint c) { layer_->setPosition(c); }
  CGAffineTransform transform() const { return layer_->affineTransform(); }
  virtual void setTransform(CGAffineTransform t) { layer_->setAffineTransform(t); }
  const std::shared_ptr<CALayer>& layer() const { return layer_; }

  // --- Appearance ---
  CGFloat alpha() const { return layer_->opacity(); }
  void setAlpha(CGFloat a) { layer_->setOpacity(static_cast<float>(a)); }
  bool isHidden() const { return layer_->isHidden(); }
  // A change tells the superview (stack views arrange again).
  virtual void setHidden(bool hidden);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  const std::shared_ptr<UIColor>& backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(std::shared_ptr<UIColor> color);
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool c) { layer_->setMasksToBounds(c); }
  // The view's own tint, else its superview's, else the system blue.
  std::shared_ptr<UIColor> tintColor() const;
  void setTintColor(std::shared_ptr<UIColor> color) { tintColor_ = std::move(color); }
  UIViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(UIViewContentMode m) { contentMode_ = m; }
  CGFloat contentScaleFactor() const { return contentScale_; }
  void setContentScaleFactor(CGFloat s) { contentScale_ = s; }
  UIUserInterfaceStyle overrideUserInterfaceStyle() const { return interfaceStyle_; }
  void setOverrideUserInterfaceStyle(UIUserInterfaceStyle s) { interfaceStyle_ = s; }

  // --- Interaction ---
  bool isUserInteractionEnabled() const { return userInteraction_; }
  void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
  bool isMultipleTouchEnabled() const { return multipleTouch_; }
  void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }
  // The first view with `tag`, depth-first from this one.
  std::shared_ptr<UIView> viewWithTag(long tag);

  // --- Hierarchy ---
  std::shared_ptr<UIView> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  // The window at the root of this view's tree, if the root is a window.
  virtual std::shared_ptr<UIWindow> window() const;
  void addSubview(const std::shared_ptr<UIView>& view);
  void insertSubview(const std::shared_ptr<UIView>& view, size_t index);
  void insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
  void insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const std::shared_ptr<UIView>& view);
  void sendSubviewToBack(const std::shared_ptr<UIView>& view);
  void exchangeSubviewAtIndex(size_t a, size_t b);
  bool isDescendantOfView(const std::shared_ptr<UIView>& view) const;
  // Makes the first responder resign when it is this view or inside it
  // (the keyboard goes down); whether none is left there.
  bool endEditing(bool force);
  // Hooks called around hierarchy changes.
  virtual void didAddSubview(const std::shared_ptr<UIView>&) {}
  virtual void willRemoveSubview(const std::shared_ptr<UIView>&) {}
  virtual void willMoveToSuperview(const std::shared_ptr<UIView>&) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(const std::shared_ptr<UIWindow>&) {}
  virtual void didMoveToWindow() {}
  // Called after a subview was hidden or shown.
  virtual void subviewDidChangeHidden(UIView&) {}

  // What a dump of the view tree shows of this view (see UIViewDump.h).
  virtual std::string dumpText() const { return ""; }
  virtual std::string dumpValue() const { return ""; }

  // --- Responder chain: the owning controller when there is one, else the superview ---
  std::shared_ptr<UIResponder> nextResponder() const override;
  // A controller that owns this view as its root view (set by the controller).
  void setOwningResponder(const std::weak_ptr<UIResponder>& owner) { owner_ = owner; }
  std::shared_ptr<UIResponder> owningResponder() const { return owner_.lock(); }

  // --- Coordinate conversion (a null view means the window, or the root's space) ---
  CGPoint convertPointToView(CGPoint p, const std::shared_ptr<UIView>& view) const;
  CGPoint convertPointFromView(CGPoint p, const std::shared_ptr<UIView>& view) const;
  CGRect convertRectToView(CGRect r, const std::shared_ptr<UIView>& view) const;
  CGRect convertRectFromView(CGRect r, const std::shared_ptr<UIView>& view) const;
  // The mapping from this view's bounds space to its root's superview space.
  CGAffineTransform transformToRoot() const;

  // --- Hit-testing ---
  virtual bool pointInside(CGPoint p, const std::shared_ptr<UIEvent>& event) const;
  // The deepest visible, interactive view containing `p` (in this view's space).
  virtual std::shared_ptr<UIView> hitTest(CGPoint p, const std::shared_ptr<UIEvent>& event);

  // --- Layout ---
  virtual void layoutSubviews();
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return needsLayout_; }
  virtual CGSize sizeThatFits(CGSize size) const;
  void sizeToFit();
  virtual CGSize intrinsicContentSize() const { return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric}; }
  void invalidateIntrinsicContentSize() { setNeedsLayoutOfSuperview(); }
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
  UIEdgeInsets layoutMargins() const { return layoutMargins_; }
  void setLayoutMargins(UIEdgeInsets m) { layoutMargins_ = m; }
  // The window's safe area (from the screen's device profile) as it
  // overlaps this view, narrowed by the extra insets of this view and its
  // ancestors.
  virtual UIEdgeInsets safeAreaInsets() const;
  // Extra insets of the safe area inside this view: what a container's bars
  // cover of a child laid out under them.
  UIEdgeInsets additionalSafeAreaInsets() const { return additionalSafeArea_; }
  void setAdditionalSafeAreaInsets(UIEdgeInsets insets);

  // --- Constraints (a small set: pins, sizes, centring; see NSLayoutConstraint.h) ---
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool t) { translatesMask_ = t; }
  const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const { return constraints_; }
  void addConstraint(const std::shared_ptr<NSLayoutConstraint>& c);
  void addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& cs);
  void removeConstraint(const std::shared_ptr<NSLayoutConstraint>& c);
  std::shared_ptr<NSLayoutXAxisAnchor> leadingAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> trailingAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> leftAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> rightAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> centerXAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> topAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> bottomAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> centerYAnchor();
  std::shared_ptr<NSLayoutDimension> widthAnchor();
  std::shared_ptr<NSLayoutDimension> heightAnchor();
  const std::shared_ptr<UILayoutGuide>& safeAreaLayoutGuide();

  // --- Drawing ---
  // Draws the view's own content in its bounds space (the renderer has set
  // up the current context; UIGraphicsGetCurrentContext() returns it).
  virtual void drawRect(CGRect rect);
  // Whether the class draws in drawRect (the renderer calls it only then).
  virtual bool drawsContent() const { return false; }
  virtual void setNeedsDisplay() { needsDisplay_ = true; }
  virtual void setNeedsDisplayInRect(CGRect) { needsDisplay_ = true; }
  bool needsDisplay() const { return needsDisplay_; }
  void clearNeedsDisplay() { needsDisplay_ = false; }
  // Kept for views that draw themselves; the renderer always starts from
  // what lies below the view.
  bool clearsContextBeforeDrawing() const { return clearsContext_; }
  void setClearsContextBeforeDrawing(bool clears) { clearsContext_ = clears; }
  // Called for a view's layer before drawing; views draw the layer's look.
  virtual void layoutSublayersOfLayer(const std::shared_ptr<CALayer>&) {}

  // --- Gesture recognizers ---
  const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g);
  void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g);
  // Asked, for a recognizer about to recognize, by each view its touches
  // went down in (those of an ancestor's recognizer too): false makes it
  // fail, so a view can keep an enclosing scroll view from taking its
  // touches.
  virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }

  // --- Interactions (context menus, the pencil's double tap) ---
  const std::vector<std::shared_ptr<UIInteraction>>& interactions() const { return interactions_; }
  // Takes the interaction from the view it was on first.
  void addInteraction(const std::shared_ptr<UIInteraction>& interaction);
  void removeInteraction(const std::shared_ptr<UIInteraction>& interaction);
  // What this view does with drops, if anything (see UIDragDropSystem.h).
  virtual std::shared_ptr<UIDropDestination> dropDestination() { return nullptr; }

  // --- Animations (model values change at once; see UIViewAnimation.cpp) ---
  static void animateWithDuration(double duration, const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = nullptr);
  static void animateWithDuration(double duration, double delay, unsigned options,
                                  const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion);
  static void transitionWithView(const std::shared_ptr<UIView>& view, double duration, unsigned options,
                                 const std::function<void()>& animations,
                                 std::function<void(bool finished)> completion);
  static void performWithoutAnimation(const std::function<void()>& actions);
  static void beginAnimations(const std::string& animationID);
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationDidStopBlock(std::function<void(bool finished)> block);
  static void commitAnimations();
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);
  // Test switch: completions run at once instead of after the duration on
  // the process clock.
  static void setAnimationsCompleteImmediately(bool immediately);
  static bool animationsCompleteImmediately();

  // A copy of this view's current look as a plain view holding an image.
  std::shared_ptr<UIView> snapshotViewAfterScreenUpdates(bool afterUpdates);
  // Draws the view tree into the current image context, scaled into `rect`.
  bool drawViewHierarchyInRect(CGRect rect, bool afterScreenUpdates);

 protected:
  // Resizes subviews after this view's size changed from `oldSize`.
  void resizeSubviewsWithOldSize(CGSize oldSize);
  // Places subviews whose constraints are active.
  void applyConstraints();
  void setNeedsLayoutOfSuperview();

 private:
  void attachSubview(const std::shared_ptr<UIView>& view, size_t index);
  void detachFromSuperview();
  void notifyWindowChange(const std::shared_ptr<UIWindow>& newWindow, bool did);
  void autoresize(CGSize oldSize, CGSize newSize);
  // Queues one layout pass of the tree at `root` for the next run-loop turn.
  static void scheduleLayoutPass(const std::shared_ptr<UIView>& root);
  // Resizes subviews and asks for layout when the size differs from `oldSize`.
  void sizeMayHaveChanged(CGSize oldSize);

  std::shared_ptr<CALayer> layer_;
  bool opaque_ = true;
  std::shared_ptr<UIColor> backgroundColor_;
  std::shared_ptr<UIColor> tintColor_;
  UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
  CGFloat contentScale_ = 1;
  UIUserInterfaceStyle interfaceStyle_ = UIUserInterfaceStyleUnspecified;
  bool userInteraction_ = true;
  bool multipleTouch_ = false;
  bool exclusiveTouch_ = false;
  long tag_ = 0;
  std::weak_ptr<UIView> superview_;
  UIView* parent_ = nullptr;  // the same superview, for walks that take no reference
  std::vector<std::shared_ptr<UIView>> subviews_;
  std::weak_ptr<UIResponder> owner_;
  bool needsLayout_ = true;
  bool layoutPassPending_ = false;  // a root queued for the next layout pass
  bool needsDisplay_ = true;
  bool clearsContext_ = true;
  unsigned autoresizingMask_ = UIViewAutoresizingNone;
  bool autoresizesSubviews_ = true;
  UIEdgeInsets layoutMargins_{8, 8, 8, 8};
  UIEdgeInsets additionalSafeArea_{0, 0, 0, 0};
  bool translatesMask_ = true;
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
  std::shared_ptr<UILayoutGuide> safeAreaGuide_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
  std::vector<std::shared_ptr<UIInteraction>> interactions_;

  friend class UIWindow;
};
