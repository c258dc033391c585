#pragma once
// The drawing surface of the external display: each update draws the whole
// canvas texture, scaled to the layer's size, into a fresh drawable and
// presents it, whatever region of the canvas changed.
#include "platform/cg/cg_geometry.h"
#include "platform/metal/CAMetalLayer.h"
#include "gpu/gpu_metal.h"

class IMExternalScreenLayer : public CAMetalLayer {
 public:
  // BGRA8, framebuffer only, on the engine's device.
  IMExternalScreenLayer();
  ~IMExternalScreenLayer();
  // The size the canvas is drawn at; the drawables follow it (whole pixels).
  CGSize size() const { return _size; }
  void resize(CGSize size);
  // Draws `texture` over the whole next drawable; the rectangle is not
  // used. Nothing when there is no drawable.
  void updateRect(CGRect rect, gpu_texture texture);

 private:
  CGSize _size = CGSizeZero;
};
