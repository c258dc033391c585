#pragma once
// The live sample stroke of the stamp-brush and pen panels: the current
// brush paints one fixed S-shaped stroke with a pressure swell into the
// preview's own stage, which is composited over a background and a test
// pattern; imageForPreview renders the same stroke black on transparent,
// the picture a preset keeps as "preview.png". The preset's name and an
// optional star sit on top.
//
//   auto preview = IMBrushPreview::make(CGRectMake(0, 0, 320, 80));
//   Brush::sharedSelect(brush);
//   std::shared_ptr<UIImage> image = preview->imageForPreview();   // 640 x 160 at scale 2
//
// It drives the real brush engine through the process-wide current brush,
// exactly as the canvas does; the surfaces are made at the first draw with
// the view's pixel size and kept. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "brushes/settings/BrushPresetStore.h"
#include "gpu/gpu_metal.h"
#include "platform/uikit/MTKView.h"
#include "platform/uikit/UIView.h"

class Brush;
class IMLayer;
class IMStage;
class UIImageView;
class UILabel;

class IMBrushPreview : public UIView, public MTKViewDelegate, public BrushPreviewer {
 public:
  explicit IMBrushPreview(CGRect frame);
  // The preview with its Metal view and colour observer connected.
  static std::shared_ptr<IMBrushPreview> make(CGRect frame);
  ~IMBrushPreview() override;
  std::string className() const override { return "IMBrushPreview"; }

  const std::string& label() const { return label_; }
  void setLabel(const std::string& label) override;
  bool showStar() const { return showStar_; }
  void setShowStar(bool show);
  bool starred() const { return starred_; }
  void setStarred(bool starred) override;
  void setStarBlock(std::function<void(bool)> block) { starBlock_ = std::move(block); }
  // Toggles the star and tells the block.
  void handleStarTap();
  // Redraws when the current brush paints in the current colour.
  void handleColorChange();

  void layoutSubviews() override;
  // Draws again at the next run-loop pass (several calls draw once).
  void setNeedsDisplay() override;
  std::shared_ptr<UIImage> imageForPreview() override;
  std::shared_ptr<UIView> previewView() override { return sharedView(); }

  void drawInMTKView(MTKView& view) override;
  void mtkView(MTKView&, size_t, size_t) override {}
  MTKView& metalView() { return *metal_; }
  const std::shared_ptr<UILabel>& labelView() const { return labelView_; }
  const std::shared_ptr<UIImageView>& starImageView() const { return starImageView_; }

  // The points the last sample stroke handed the brush: first and last x
  // and the count (for checks).
  struct StrokeExtent {
    float firstX = 0, lastX = 0;
    int points = 0;
  };
  StrokeExtent lastStroke() const { return lastStroke_; }

 private:
  void setUp();
  void pixelSize(uint32_t* w, uint32_t* h) const;
  void runSampleStroke(bool saving, uint32_t w, uint32_t h);
  void strokeWith(Brush& brush, bool saving, uint32_t w, uint32_t h, unsigned mode);
  void fillLayers(bool saving, unsigned mode);
  void composite(gpu_cmdbuf cmds, gpu_texture target, bool saving, unsigned mode);
  void updateStarImage();

  std::shared_ptr<MTKView> metal_;
  std::string label_;
  bool showStar_ = false;
  bool starred_ = false;
  bool drawQueued_ = false;
  std::function<void(bool)> starBlock_;
  std::shared_ptr<UILabel> labelView_;
  std::shared_ptr<UIImageView> starImageView_;
  std::shared_ptr<IMStage> stage_;
  std::shared_ptr<IMLayer> backgroundLayer_, foregroundLayer_;
  // What the background layer holds: 0 nothing yet, 1 cleared (saving),
  // 2 the checkerboard. The brush never draws into it, so it is filled
  // only when that changes.
  int backgroundFill_ = 0;
  StrokeExtent lastStroke_;
};
