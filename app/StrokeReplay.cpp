#include "app/StrokeReplay.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/HeadlessFrame.h"
#include "app/InputSamples.h"
#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "gpu/im_cocoa.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "raster/im_raster_retain.h"

namespace {

constexpr double kReplayWidth = 512, kReplayHeight = 320;
constexpr uint32_t kReplayTile = 256;

br_cp_s* control_point(const InputSample& s) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = s.x;
  cp->pos_y = s.y;
  cp->pressure = s.pressure;
  cp->tilt_x = s.azimuth;
  cp->tilt_y = s.tilt;
  cp->time = s.t;
  return cp;
}

std::unique_ptr<IMLayer> make_replay_layer() {
  auto layer = std::make_unique<IMLayer>(CGSizeMake(kReplayWidth, kReplayHeight), kReplayTile);
  layer->setVisible(true);
  layer->setOpacity(1);
  return layer;
}

void paint_paper(IMLayer& layer) {
  std::vector<uint32_t> px(size_t(kReplayWidth * kReplayHeight), 0xffffffffu);
  layer.setBits(px.data(), CGRectMake(0, 0, kReplayWidth, kReplayHeight));
}

}  // namespace

int stroke_replay_feed(BrushAirbrush& brush, const std::vector<InputSample>& samples, int perUpdate) {
  if (samples.empty()) return 0;
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, control_point(samples.front()));
  brush.strokeNewBegin(stroke);
  int updates = 0;
  for (size_t i = 1; i + 1 < samples.size(); ++i) {
    br_stroke_add_point(stroke, control_point(samples[i]));
    if (i % size_t(std::max(perUpdate, 1)) == 0 && !CGRectIsEmpty(brush.strokeNewUpdate(stroke))) ++updates;
  }
  br_stroke_end(stroke, control_point(samples.back()));
  brush.strokeNewEnd(stroke);
  br_stroke_free(stroke);
  return updates;
}

std::string stroke_replay_default_samples() {
  return NSBundle::mainBundle()->pathForResource("demo-stroke", "jsonl", "strokes");
}

std::string stroke_replay_default_png() { return headless_frame_documents_path("stroke-replay.png"); }

StrokeReplayResult stroke_replay_run(const std::string& samplesPath, const std::string& pngPath) {
  StrokeReplayResult result;
  result.pngPath = pngPath;
  std::vector<InputSample> samples;
  if (!input_samples_load(samplesPath, &samples, &result.error)) return result;
  if (samples.empty()) {
    result.error = "input samples: no samples in " + samplesPath;
    return result;
  }
  im_raster_retain();
  {
    IMCompositor comp;
    comp.resize(CGSizeMake(kReplayWidth, kReplayHeight), kReplayTile);
    std::unique_ptr<IMLayer> paper = make_replay_layer(), ink = make_replay_layer();
    paint_paper(*paper);
    auto params = std::make_shared<BrushStrokeParams>();
    params->setCanvasSize(CGSizeMake(kReplayWidth, kReplayHeight));
    params->setCanvasScale(1);
    params->setStage(comp.stage());
    params->setColor(UIColor::colorWithRed(0.12, 0.22, 0.6, 1));
    auto brush = std::make_shared<BrushAirbrush>();
    brush->settings()->setSize(14);
    brush->settings()->setFlow(0.6f);
    brush->settings()->setPressureScaleAmount(0.8f);
    brush->setStrokeParams(params);
    brush->onSettingsApply();
    result.stamps = stroke_replay_feed(*brush, samples);
    comp.applyBufferToLayer(*ink, params->blendMode(), params->color(), brush->getOpacity());
    comp.stage()->clear();
    IMLayer* layers[] = {paper.get(), ink.get()};
    result.ok = headless_frame_save_png(comp, 2, layers, UIColor::colorWithRed(0, 0, 0, 1), 1, 1, pngPath);
    if (!result.ok) result.error = "cannot write " + pngPath;
  }
  im_cocoa_release(&result);
  return result;
}
