#pragma once
// What the stamp-brush tests share: stroke points, texture read-back, and
// fixtures that give a stage and stroke parameters on a canvas, with the
// GPU running synchronously.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/br_stroke.h"
#include "gpu/gpu_int.h"
#include "gpu/gpu_metal.h"
#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/im_raster_retain.h"

namespace stamp_test {

// A stroke point of full pressure.
inline br_cp_s* stroke_point(float x, float y, double time) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = x;
  cp->pos_y = y;
  cp->pressure = 1;
  cp->time = time;
  return cp;
}

// The bytes of a texture's first level.
inline std::vector<uint8_t> texture_bytes(gpu_texture tex) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  std::vector<uint8_t> px(size_t{d.dims_x} * d.dims_y * gpu_format_bytes_per_pixel(d.format));
  gpu_texture_read(tex, px.data());
  return px;
}

// Stroke parameters of a canvas (scale 1) drawing into a stage of 256-pixel
// tiles.
class StageTest : public ::testing::Test {
 protected:
  explicit StageTest(CGSize canvas) : canvas_(canvas) {}
  void SetUp() override {
    MTLSetSynchronousExecution(true);
    gpu_setup_desc desc;
    gpu_setup(&desc);
    im_prewarm();
    stage = std::make_shared<IMStage>(canvas_, 256);
    params = std::make_shared<BrushStrokeParams>();
    params->setCanvasSize(canvas_);
    params->setCanvasScale(1);
    params->setStage(stage);
  }
  void TearDown() override {
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
  }

  std::shared_ptr<IMStage> stage;
  std::shared_ptr<BrushStrokeParams> params;

 private:
  CGSize canvas_;
};

// The same through a compositor, whose stage strokes are applied from to a
// layer of the canvas's size; the stroke colour is (0.2, 0.4, 0.8).
class CompositorTest : public ::testing::Test {
 protected:
  explicit CompositorTest(CGSize canvas) : canvas_(canvas) {}
  void SetUp() override {
    MTLSetSynchronousExecution(true);
    im_raster_retain();
    comp = std::make_unique<IMCompositor>();
    comp->resize(canvas_, 256);
    stage = comp->stage();
    layer = std::make_shared<IMLayer>(canvas_, 256);
    params = std::make_shared<BrushStrokeParams>();
    params->setCanvasSize(canvas_);
    params->setCanvasScale(1);
    params->setStage(stage);
    params->setColor(UIColor::colorWithRed(0.2, 0.4, 0.8, 1));
  }
  void TearDown() override {
    layer.reset();
    comp.reset();
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
    im_cocoa_release(this);
  }

  // Applies the stroke in the stage to the layer and clears the stage.
  void apply(BrushAirbrush& brush) {
    comp->applyBufferToLayer(*layer, params->blendMode(), params->color(), brush.getOpacity());
    comp->stage()->clear();
  }

  std::unique_ptr<IMCompositor> comp;
  std::shared_ptr<IMStage> stage;
  std::shared_ptr<IMLayer> layer;
  std::shared_ptr<BrushStrokeParams> params;

 private:
  CGSize canvas_;
};

}  // namespace stamp_test
