#pragma once
// The layers panel's controller. It is handed the canvas whose layers it
// shows and edits (held weakly: the drawing screen owns the canvas and may
// drop it while the panel is closed).
#include <memory>
#include <string>

#include "platform/uikit/UIViewController.h"

class SketchView;

class IMLayerController : public UIViewController {
 public:
  static std::shared_ptr<IMLayerController> make() { return std::make_shared<IMLayerController>(); }
  std::string className() const override { return "IMLayerController"; }

  std::shared_ptr<SketchView> sketch() const { return sketch_.lock(); }
  void setSketch(const std::shared_ptr<SketchView>& sketch) { sketch_ = sketch; }

 private:
  std::weak_ptr<SketchView> sketch_;
};
