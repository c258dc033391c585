#pragma once
// BrushAirbrush: the stamp brush (tool 0, "Brush"). A new-style tool: at
// every canvas redraw its stamp walker cuts the stroke into stamps, and
// each span of stamps is drawn as textured quads into the stage's tiles.
//
//   auto brush = std::make_shared<BrushAirbrush>("Brush");
//   brush->setStrokeParams(params);     // params->stage() set
//   brush->strokeNewBegin(stroke);
//   CGRect changed = brush->strokeNewUpdate(stroke);   // at each redraw
//   brush->strokeNewEnd(stroke);
//
// At a canvas frame, strokeNewFrameUpdate leaves the update's stamps in an
// open command buffer for the frame's composite to follow in, so that a
// frame commits one command buffer.
//
// The random state of the stroke parameters is copied at stroke begin and
// restored on a re-plot, so a re-plotted stroke is drawn identically.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "brushes/Brush.h"
#include "brushes/br_rand.h"
#include "brushes/im_plot.h"
#include "gpu/gpu_metal.h"

class AirbrushSettingsDelegate;
class BrushAirbrushSettings;
class IMGraphicsBuffer;
class MTLCommandBuffer;
class IMTexture;

class BrushAirbrush : public Brush {
 public:
  explicit BrushAirbrush(const std::string& toolName = "Brush");
  ~BrushAirbrush() override;

  std::shared_ptr<BrushSettingsBase> getSettings() override;
  std::shared_ptr<BrushAirbrushSettings> settings() const { return _settings; }
  float getInterpolationRate() override { return 1; }
  float getMaxInterpolation() override { return 1024; }
  float getOpacity() override;
  float getTouchPreviewRadius() override;
  bool useCoalescedInput() override { return true; }
  bool useNewStrokeStyle() override { return true; }
  unsigned previewMode() override;

  void strokeNewBegin(br_stroke_s* stroke) override;
  CGRect strokeNewUpdate(br_stroke_s* stroke) override;
  CGRect strokeNewFrameUpdate(br_stroke_s* stroke, gpu_cmdbuf& open, size_t& work) override;
  void strokeNewEnd(br_stroke_s* stroke) override;

  gpu_cmdbuf getOrCreateCmds();
  void onSettingsApply();
  void invalidateTextures();
  // Floats in one quad, the per-stamp record of the stamp pipeline.
  static constexpr uint32_t kQuadFloats = 17;
  void jitterStampColorsFrom(float* first, float* end);
  // Stamps handed to the GPU at a time while a stroke of plain stamps is
  // walked, where pieces are allowed (the default; with more than one
  // worker, commits not run at once); off, every update's stamps go to the
  // GPU after its walk. The
  // pixels are the same either way. Forced on, pieces are used on one
  // worker too (for tests).
  static constexpr int kPieceStamps = 256;
  void setDrawsInPieces(bool allowed, bool forced = false) {
    _piecesAllowed = allowed;
    _piecesForced = forced;
  }
  bool drawsInPieces() const;

  // Colour mixing (mix modes 1-4), BrushAirbrushMix.cpp.
  int checkResizeMixBuffersTo(int needed);
  void freeMixBuffers();
  void mixScrollDx(float dx, float dy);
  float mixInCalc(const im_plot_span_s& span);
  CGRect updateMixForSpan(const im_plot_span_s& span, const float endColor[4]);
  void updateMeanForSpan(const im_plot_span_s& span, const float endColor[4]);

  // Side of the nib texture (0 before the first apply).
  float stampPow2Dims() const { return _stampPow2Dims; }
  // Mix state, for inspection: side of the mix textures (0 when mixing is
  // off), the mix textures (0 previous, 1 current, 2 scratch) and the
  // previous/current mean-colour textures.
  int mixDims() const { return _mixDims; }
  const std::shared_ptr<IMGraphicsBuffer>& mixBuffer(int i) const { return _mixBuffer[i]; }
  gpu_texture meanTexture(int i) const { return _mean[i]; }
  CGRect prevMixRect() const { return _prevMixRect; }
  const std::shared_ptr<IMTexture>& patternTexture() const { return _texPattern; }

 private:
  static void plotCallback(void* user, int event, void* data);
  void drawSpan(const im_plot_span_s& span);
  void drawPiece(const im_plot_piece_s& piece);
  void drawStamps(const im_plot_span_s& span, const im_plot_piece_s* piece);
  void commitIfGpuIdle();
  void setWalkerParams();
  void setupMixDims();
  void jitterHsv(float* h, float* s, float* v);
  void commitCmds();
  gpu_cmdbuf stampCmds(size_t work);

  gpu_cmdbuf _cmds = {0};
  // The pixels the stamps drawn into _cmds reach, while nothing else went
  // into it (then the executor may keep a small update on one thread).
  size_t _cmdsWork = 0;
  bool _cmdsWorkKnown = false;
  // The last command buffer committed while a stroke is walked: pieces go
  // into the next one until it has run.
  std::shared_ptr<MTLCommandBuffer> _committed;
  // The quads of the span being drawn in pieces, as written.
  std::vector<float> _pieceQuads;
  bool _piecesAllowed = true;
  bool _piecesForced = false;
  float _hsv[3] = {0, 0, 0};
  gpu_texture _mean[2] = {{0}, {0}};
  gpu_texture _means = {0};
  std::shared_ptr<IMGraphicsBuffer> _mixBuffer[3];
  float _mixCarry = 0;
  int _mixDims = 0;
  bool _mixNeedsClear = true;
  float _mixPaintPrev = 0, _mixPaintNext = 0;
  float _noiseZ = 0;
  float _noiseZBegin = 0;  // _noiseZ at stroke begin, restored on a re-plot
  std::string _patternFilename;
  float _patternJitterOffset[2] = {0, 0};
  im_plot_s* _plot = nullptr;
  CGRect _prevMixRect = CGRectZero;
  im_plot_point_s _prevSpanPoint = {};
  br_rand_s* _rand = nullptr;
  std::shared_ptr<BrushAirbrushSettings> _settings;
  std::shared_ptr<IMTexture> _texPattern;
  std::unique_ptr<IMTexture> _texStamp;
  std::string _stampFilename;
  float _stampPow2Dims = 0;
  float _strokeColor[4] = {0, 0, 0, 1};
  br_rand_s _strokeRand = {};
  gpu_buffer _vb = {0};
  // The settings' weak delegate; forwards to this brush while it lives.
  std::shared_ptr<AirbrushSettingsDelegate> _settingsLink;
};

// BrushEraser: the stamp brush as tool 2 ("Eraser"); the canvas gives its
// strokes the blend mode 16 ("Erase").
class BrushEraser : public BrushAirbrush {
 public:
  BrushEraser() : BrushAirbrush("Eraser") {}
};
