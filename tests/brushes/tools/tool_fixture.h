#pragma once
// What the simple-tool tests share: a compositor canvas whose stage and
// vector queue the stroke parameters name, a driver that feeds a recorded
// stroke through the old-style protocol as the canvas does (interpolated
// samples at the tool's rate), and the stage's coverage read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessFrame.h"
#include "app/InputSamples.h"
#include "brushes/Brush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/br_stroke.h"
#include "gpu/gpu_metal.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMStageVector.h"
#include "tests/support/test_support.h"

namespace tools_test {

// A canvas of the given size with white paper below an empty ink layer.
class CanvasTest : public ::testing::Test {
 protected:
  explicit CanvasTest(CGSize canvas = CGSizeMake(512, 320)) : canvas_(canvas) {}
  void SetUp() override {
    MTLSetSynchronousExecution(true);
    im_cocoa_retain();
    comp = std::make_unique<IMCompositor>();
    comp->resize(canvas_, 256);
    stage = comp->stage();
    vec = std::shared_ptr<IMStageVector>(comp->stageVector(), [](IMStageVector*) {});
    paper = make_layer();
    ink = make_layer();
    std::vector<uint32_t> white(size_t(canvas_.width * canvas_.height), 0xffffffffu);
    paper->setBits(white.data(), CGRectMake(0, 0, canvas_.width, canvas_.height));
    params = std::make_shared<BrushStrokeParams>();
    params->setCanvasSize(canvas_);
    params->setCanvasScale(1);
    params->setStage(stage);
    params->setStageVector(vec);
    params->setColor(UIColor::colorWithRed(0.12, 0.22, 0.6, 1));
  }
  void TearDown() override {
    ink.reset();
    paper.reset();
    comp.reset();
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
    im_cocoa_release(this);
  }

  std::shared_ptr<IMLayer> make_layer() const {
    auto layer = std::make_shared<IMLayer>(canvas_, 256);
    layer->setVisible(true);
    layer->setOpacity(1);
    return layer;
  }

  // Feeds the samples as the canvas feeds an old-style tool: touchBegan,
  // strokeBegin at the first sample, then strokeMove at every interpolated
  // sample (with its pressure), then strokeEnd.
  void drive(Brush& brush, const std::vector<InputSample>& samples) {
    brush.touchBegan();
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_set_callback(stroke, &CanvasTest::onPlot, &brush);
    br_stroke_set_interp(stroke, int(brush.getMaxInterpolation()), brush.getInterpolationRate());
    brush.strokePressure(samples.front().pressure, 0);
    brush.strokeBegin(CGPointMake(samples.front().x, samples.front().y), samples.front().t);
    br_stroke_begin(stroke, point(samples.front()));
    for (size_t i = 1; i + 1 < samples.size(); ++i) br_stroke_add_point(stroke, point(samples[i]));
    br_stroke_end(stroke, point(samples.back()));
    brush.strokeEnd();
    br_stroke_free(stroke);
  }

  // Feeds the samples as the canvas feeds a new-style tool: position,
  // pressure and time of each go into `stroke`, the tool walks it after
  // every fourth, and the stroke ends.
  void drive_new(Brush& brush, br_stroke_s* stroke, const std::vector<InputSample>& samples) {
    brush.strokeNewBegin(stroke);
    for (size_t i = 0; i < samples.size(); ++i) {
      br_cp_s* cp = br_cp_new();
      cp->pos_x = samples[i].x, cp->pos_y = samples[i].y, cp->pressure = samples[i].pressure, cp->time = samples[i].t;
      if (i == 0) br_stroke_begin(stroke, cp);
      else br_stroke_add_point(stroke, cp);
      if (i % 4 == 0) brush.strokeNewUpdate(stroke);
    }
    brush.strokeNewEnd(stroke);
  }

  static std::vector<InputSample> demo_samples() {
    std::vector<InputSample> s;
    std::string error;
    EXPECT_TRUE(input_samples_load((inkmoor_test::sourceDir() / "resources/strokes/demo-stroke.jsonl").string(), &s,
                                   &error))
        << error;
    return s;
  }

  // Applies the stage to the ink layer and writes the frame to a PNG in the
  // test output folder; returns its path.
  std::string apply_and_save(Brush& brush, const std::string& name) {
    comp->applyBufferToLayer(*ink, params->blendMode(), params->color(), brush.getOpacity());
    comp->stage()->clear();
    IMLayer* layers[] = {paper.get(), ink.get()};
    const std::filesystem::path dir = std::filesystem::path(INKMOOR_BINARY_DIR) / "tests" / "brushes" / "tools";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    EXPECT_TRUE(headless_frame_save_png(*comp, 2, layers, params->color(), 1, 1, path));
    return path;
  }

  // The ink layer's pixels.
  std::vector<uint32_t> ink_pixels() const {
    std::vector<uint32_t> px(size_t(canvas_.width * canvas_.height));
    ink->getBitsInRect(CGRectMake(0, 0, canvas_.width, canvas_.height), px.data());
    return px;
  }

  // Pixels with paint outside `r` (integral, inclusive of partly covered
  // pixels).
  size_t painted_outside(const std::vector<uint32_t>& px, CGRect r) const {
    const CGRect ir = CGRectIntegral(r);
    size_t n = 0;
    for (int y = 0; y < int(canvas_.height); ++y)
      for (int x = 0; x < int(canvas_.width); ++x)
        if (px[size_t(y) * size_t(canvas_.width) + size_t(x)] != 0 &&
            !CGRectContainsPoint(ir, CGPointMake(x + 0.5, y + 0.5)))
          ++n;
    return n;
  }

  size_t painted(const std::vector<uint32_t>& px) const {
    size_t n = 0;
    for (uint32_t p : px) n += p != 0;
    return n;
  }

  std::unique_ptr<IMCompositor> comp;
  std::shared_ptr<IMStage> stage;
  std::shared_ptr<IMStageVector> vec;
  std::shared_ptr<IMLayer> paper, ink;
  std::shared_ptr<BrushStrokeParams> params;

 private:
  static br_cp_s* point(const InputSample& s) {
    br_cp_s* cp = br_cp_new();
    cp->pos_x = s.x;
    cp->pos_y = s.y;
    cp->pressure = s.pressure;
    cp->tilt_x = s.azimuth;
    cp->tilt_y = s.tilt;
    cp->time = s.t;
    return cp;
  }
  static void onPlot(void* user, br_plot_s* plot) {
    auto* brush = static_cast<Brush*>(user);
    for (int i = 0; i < plot->count; ++i) {
      // As the canvas does: the sample's tangent is the stroke's direction.
      if (plot->tangent && brush->strokeParams())
        brush->strokeParams()->setDirection(CGPointMake(plot->tangent[i].x, plot->tangent[i].y));
      brush->strokePressure(plot->pressure[i], plot->velocity ? plot->velocity[i] : 0);
      brush->strokeMove(CGPointMake(plot->x[i], plot->y[i]), plot->time[i]);
    }
    br_plot_free(plot);
  }

  CGSize canvas_;
};

}  // namespace tools_test
