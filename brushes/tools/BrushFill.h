#pragma once
// The fill tool (tool 3): fills the region around a tapped point. The
// canvas prepares CPU copies of the active layer and, with "Consider all
// layers", of all layers merged, then calls floodFill on its operation
// queue; the fill writes a byte mask into the stage's coverage buffer,
// which the canvas applies to the layer in the brush colour.
//
//   BrushFill fill;
//   uint8_t* mask = stageVector.lock();
//   bool under = fill.floodFill(mask, layerCtx, allCtx, CGPointMake(40, 30), false);
//   stageVector.unlock(fill.getFinalInvalidateRect());
//
// One fill runs at a time; the other operations belong to the main thread.
#include <memory>

#include "brushes/Brush.h"
#include "platform/cg/cg_context.h"

class BrushFillSettings;

class BrushFill : public Brush {
 public:
  BrushFill();

  std::shared_ptr<BrushSettingsBase> getSettings() override;
  std::shared_ptr<BrushFillSettings> settings() const { return _settings; }
  float getOpacity() override;
  CGRect getFinalInvalidateRect() override { return _finalInvalidateRect; }
  bool testsAgainstAllLayers() const;

  // Fills the region of the tested image (the test context with "Consider
  // all layers" on, else the layer context) connected to the point, whose
  // pixels lie within the settings' threshold (× 255) of the seed's colour:
  // mask bytes become 255, or 0 in erase mode. The point is moved to the
  // nearest pixel of the image. `mask` holds one byte per pixel of the
  // tested image, rows of its width. Sets the final invalidate rectangle to
  // the region's bounds grown by 2 pixels, within the image. Returns
  // whether the layer's pixel under the seed is fully transparent (the
  // canvas then paints the fill under the existing paint). A missing or
  // non-32-bit context fills nothing and returns false.
  bool floodFill(uint8_t* mask, const CGContextRef& layer, const CGContextRef& test, CGPoint at, bool eraseMode);

 private:
  CGRect _finalInvalidateRect = CGRectZero;
  std::shared_ptr<BrushFillSettings> _settings;
};
