#pragma once
// The layer transform tool's full screen: the transform view laid exactly
// over the canvas, Cancel and Done in the navigation bar, the commands in a
// bottom toolbar, arrow-key nudges and touches anywhere outside the bars
// passed on to the transform view. Done bakes the result into the active
// layer through the canvas as one undo step; Cancel leaves it untouched.
// While it holds the canvas, the canvas is pinned (kept through memory
// warnings).
#include <memory>

#include "desktop/IMXformView.h"
#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIViewController.h"

class IMXformSettings;
class SketchView;
class UIToolbar;

class IMXformViewController : public UIViewController,
                              public IMXformViewDelegate,
                              public UIPopoverPresentationControllerDelegate {
 public:
  static std::shared_ptr<IMXformViewController> make() { return std::make_shared<IMXformViewController>(); }
  ~IMXformViewController() override;
  std::string className() const override { return "IMXformViewController"; }

  const std::shared_ptr<IMXformView>& layerView() const { return layerView_; }
  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  // Pins the new canvas and unpins the previous one.
  void setSketchView(const std::shared_ptr<SketchView>& canvas);
  const std::shared_ptr<UIToolbar>& toolBarBottom() const { return toolBarBottom_; }
  const NSAny& xformParams() const { return xformParams_; }
  void setXformParams(NSAny params) { xformParams_ = std::move(params); }

  // ---- actions ----
  void cancelTapped();
  void doneTapped();
  void flipXTapped() { layerView_->flipX(); }
  void flipYTapped() { layerView_->flipY(); }
  void rotate45() { layerView_->rotate45(); }
  void rotateNegative45() { layerView_->rotateNegative45(); }
  void rotateReset() { layerView_->rotateReset(); }
  void gearTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void dismissSettings();
  const std::shared_ptr<IMXformSettings>& settings() const { return settings_; }

  // ---- keys ----
  std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() const override;
  void keyPress(const UIKeyCommand& command);
  // Moves the content by (dx, dy) screen points along the screen's axes,
  // keeping scale and rotation and dropping shear and perspective.
  void nudge(double dx, double dy);

  // ---- IMXformViewDelegate ----
  void transformBegin() override;
  void transformEnd() override;

  // Keeps the transform view exactly over the canvas.
  void applyOrientation(int orientation = 0);

  // ---- platform ----
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  // The interface turned: the view follows the canvas again.
  void viewWillTransitionToSize(CGSize) override { applyOrientation(); }
  bool canBecomeFirstResponder() const override { return true; }
  bool prefersStatusBarHidden() const override { return true; }
  // All four orientations on a tablet (mask 30), upright and upside down elsewhere (6).
  unsigned supportedInterfaceOrientations() const override;
  const std::shared_ptr<UIView>& rotatingFooterView() const;
  UIModalPresentationStyle adaptivePresentationStyleForPresentationController(UIPresentationController&) override {
    return UIModalPresentationNone;
  }
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  std::shared_ptr<IMXformViewController> selfController();
  void close(bool applied);
  void addRecognizers();
  std::shared_ptr<UIView> container_;
  std::shared_ptr<IMXformView> layerView_;
  std::weak_ptr<SketchView> sketchView_;
  std::shared_ptr<UIToolbar> toolBarBottom_;
  std::shared_ptr<UIView> toolBarView_;
  NSAny xformParams_;
  std::shared_ptr<IMXformSettings> settings_;
  bool closed_ = false;
};
