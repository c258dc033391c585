#pragma once
// The view that shows the canvas on an external display. Its drawing
// surface is an IMExternalScreenLayer sized like the view's bounds; it
// remembers the orientation code it was last turned to (-1 before the
// first turn) so that the canvas turns it only when that changes.
#include <cstdint>
#include <memory>

#include "canvas/IMExternalScreenLayer.h"
#include "platform/uikit/UIView.h"

class IMExternalScreen : public UIView {
 public:
  explicit IMExternalScreen(CGRect frame);
  std::string className() const override { return "IMExternalScreen"; }

  const std::shared_ptr<IMExternalScreenLayer>& metalLayer() const { return _metalLayer; }
  int64_t orientation() const { return _orientation; }
  void setOrientation(int64_t orientation) { _orientation = orientation; }
  // Sizes the layer to the bounds and draws the whole canvas texture.
  void updateRect(CGRect rect, gpu_texture texture);

 private:
  std::shared_ptr<IMExternalScreenLayer> _metalLayer;
  int64_t _orientation = -1;
};
