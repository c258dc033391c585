// The brush preview: every draw re-simulates the whole sample stroke with
// the current brush (so it always shows the brush's present settings), then
// composites the stage tile by tile. The saved image is the same stroke in
// black at full opacity on transparent, without background or test pattern.
#include "toolsettings/IMBrushPreview.h"

#include <algorithm>
#include <cmath>

#include "brushes/Brush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/br_stroke.h"
#include "brushes/settings/BrushSettingsBase.h"
#include "brushes/tool_table.h"
#include "canvas/SketchView.h"
#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "gpu/im_color.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/SketchLayerTile.h"
#include "raster/im_composite.h"
#include "raster/im_raster_retain.h"
#include "util/image.h"

namespace {

constexpr float kPi = 3.1415925f;  // the sample stroke's own value of pi
constexpr CGFloat kStarSide = 36;
constexpr uint32_t kTileSize = 256;

// Preview mode bits of the current brush.
enum : unsigned {
  kModeWave = 1,
  kModeNoBackground = 4,
  kModeCurrentColor = 8,
  kModeColorBars = 16,
  kModeForegroundChecker = 32,
  kModeColorComposite = 64,
};

// A 22-point five-pointed star, filled or outlined, in black.
std::shared_ptr<UIImage> starImage(bool filled) {
  const CGFloat side = 22;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), false, UIScreen::mainScreen()->scale());
  CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextBeginPath(c);
  for (int i = 0; i < 10; ++i) {
    // Even points lie on the outer radius and odd ones on the inner, 36 degrees apart, starting
    // straight up. Point 0 is at (11, 1) and point 1 at about (13.6, 7.9).
    const double r = i % 2 ? 4.5 : 10.5, a = -M_PI / 2 + i * M_PI / 5;
    const CGFloat x = side / 2 + r * std::cos(a), y = side / 2 + 0.5 + r * std::sin(a);
    if (i == 0) {
      CGContextMoveToPoint(c, x, y);
    } else {
      CGContextAddLineToPoint(c, x, y);
    }
  }
  CGContextClosePath(c);
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
  CGContextSetLineWidth(c, 1.5);
  if (filled) {
    CGContextFillPath(c);
  } else {
    CGContextStrokePath(c);
  }
  std::shared_ptr<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// The sample stroke's path: the S-curve, or the growing wave.
float strokeY(float t, uint32_t h, bool wave) {
  // The swing grows with t up to nearly 0.4 of the height, while the phase t * (9 - t) runs
  // through eight turns. At t = 0.25 the phase is 2.1875 turns, which gives y of about 0.59 h.
  // Both curves start and end at mid-height.
  if (wave) return float(h) * (0.5f + 0.4f * t * std::sin(2 * kPi * t * (9 - t)));
  return float(h) * (0.5f + 0.15f * std::sin(2 * kPi * t));
}

// Tilt and velocity are the same for every sample point; position, pressure and time are what vary
// along the stroke.
br_cp_s* strokePoint(float x, float y, float pressure, double time) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = x;
  cp->pos_y = y;
  cp->pressure = pressure;
  cp->tilt_x = 0.75f;
  cp->tilt_y = 0.25f;
  cp->velocity = 0;
  cp->time = time;
  cp->flags = BR_CP_STYLUS;
  return cp;
}

gpu_encoder beginTilePass(gpu_cmdbuf cmds, gpu_texture tile) {
  gpu_render_desc rd;
  rd.label = "preview layer tile";
  rd.color = tile;
  rd.color_load = gpu_load_clear;
  rd.color_store = gpu_store_store;
  return gpu_render_begin(cmds, &rd);
}

void endPass(gpu_encoder enc) {
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
}

void colorComponents(const std::shared_ptr<UIColor>& color, float rgb[3]) {
  // A null colour leaves these defaults and yields black. Alpha is read but not passed on.
  CGFloat r = 0, g = 0, b = 0, a = 1;
  if (color) color->getRed(&r, &g, &b, &a);
  rgb[0] = float(r), rgb[1] = float(g), rgb[2] = float(b);
}

}  // namespace

IMBrushPreview::IMBrushPreview(CGRect frame) : UIView(frame) {
  im_raster_retain();
  setContentScaleFactor(UIScreen::mainScreen()->scale());
  metal_ = std::make_shared<MTKView>(im_cocoa_device());
  metal_->setColorPixelFormat(MTLPixelFormatBGRA8Unorm);
  metal_->setEnableSetNeedsDisplay(true);
}

// Use this instead of the bare constructor: labelView_ and starImageView_ do not exist until setUp
// has run, and setters such as setLabel dereference them.
std::shared_ptr<IMBrushPreview> IMBrushPreview::make(CGRect frame) {
  auto preview = std::make_shared<IMBrushPreview>(frame);
  preview->setUp();
  return preview;
}

// Subviews, the star's tap and the observers need the shared object.
void IMBrushPreview::setUp() {
  labelView_ = UILabel::make();
  IMStyle::styleLabel(*labelView_, 12);
  labelView_->setTextColor(UIColor::blackColor());
  labelView_->setTextAlignment(NSTextAlignmentRight);
  addSubview(labelView_);
  starImageView_ = UIImageView::make(CGRectMake(0, 0, kStarSide, kStarSide));
  starImageView_->setHidden(true);
  starImageView_->setContentMode(UIViewContentModeCenter);
  starImageView_->setUserInteractionEnabled(true);
  addSubview(starImageView_);
  updateStarImage();
  auto self = std::static_pointer_cast<IMBrushPreview>(sharedView());
  metal_->setDelegate(std::static_pointer_cast<MTKViewDelegate>(self));
  // The star view holds the recognizer and this view holds the star view, so the blocks capture
  // weakly to avoid a cycle.
  std::weak_ptr<IMBrushPreview> weak = self;
  starImageView_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, [weak](UIGestureRecognizer&) {
    if (auto preview = weak.lock()) preview->handleStarTap();
  }));
  NSNotificationCenter::defaultCenter()->addObserver(self, IMColorChangeNotification, NSAny(),
                                                     [weak](const NSNotification&) {
                                                       if (auto preview = weak.lock()) preview->handleColorChange();
                                                     });
  layoutSubviews();
}

// The observer goes with its owner.
IMBrushPreview::~IMBrushPreview() = default;

void IMBrushPreview::setLabel(const std::string& label) {
  label_ = label;
  labelView_->setText(label);
  // The label's height comes from its text, so its frame has to be worked out again.
  setNeedsLayout();
}

void IMBrushPreview::setShowStar(bool show) {
  showStar_ = show;
  starImageView_->setHidden(!show);
}

void IMBrushPreview::setStarred(bool starred) {
  starred_ = starred;
  updateStarImage();
}

void IMBrushPreview::updateStarImage() {
  if (starred_) {
    starImageView_->setImage(image_tinted_with_color(starImage(true), IMStyle::color("$accent")));
    starImageView_->setAlpha(0.75);
  } else {
    starImageView_->setImage(starImage(false));
    starImageView_->setAlpha(0.25);
  }
}

// The state flips before the block runs, so the block receives the new value. setStarred by itself
// does not call the block.
void IMBrushPreview::handleStarTap() {
  setStarred(!starred_);
  if (starBlock_) starBlock_(starred_);
}

void IMBrushPreview::handleColorChange() {
  auto brush = Brush::sharedInstance();
  if (brush && (brush->previewMode() & kModeCurrentColor)) setNeedsDisplay();
}

void IMBrushPreview::layoutSubviews() {
  UIView::layoutSubviews();
  if (!labelView_) return;  // not set up yet
  const CGRect b = bounds();
  labelView_->sizeToFit();
  const CGFloat h = labelView_->frame().size.height;
  // Spans the width less 2 points on either side and sits 2 points above the bottom edge; the
  // right alignment set in setUp places the text within it.
  labelView_->setFrame(CGRectMake(2, b.size.height - h - 2, b.size.width - 4, h));
  starImageView_->setFrame(CGRectMake(b.size.width - kStarSide, 0, kStarSide, kStarSide));
  uint32_t w = 0, ph = 0;
  // The drawable uses the same pixel size as imageForPreview, so the shown and the saved stroke
  // are simulated at equal dimensions.
  pixelSize(&w, &ph);
  metal_->setDrawableSize(w, ph);
}

void IMBrushPreview::setNeedsDisplay() {
  UIView::setNeedsDisplay();
  metal_->setNeedsDisplay();
  // Several requests in one turn of the main queue share a single queued draw.
  if (drawQueued_) return;
  drawQueued_ = true;
  std::weak_ptr<IMBrushPreview> weak = std::static_pointer_cast<IMBrushPreview>(sharedView());
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto self = weak.lock();
    if (!self) return;
    // Cleared before drawing, so a request made during the draw can queue another one.
    self->drawQueued_ = false;
    self->metal_->drawIfNeeded();
  });
}

void IMBrushPreview::pixelSize(uint32_t* w, uint32_t* h) const {
  const CGRect b = bounds();
  // Partial pixels are dropped and negative sizes become 0: a width of 100.5 points at scale 3
  // gives 301 pixels.
  const CGFloat scale = contentScaleFactor();
  *w = uint32_t(std::max<CGFloat>(0, std::floor(b.size.width * scale)));
  *h = uint32_t(std::max<CGFloat>(0, std::floor(b.size.height * scale)));
}

// ---- the sample stroke ----

void IMBrushPreview::runSampleStroke(bool saving, uint32_t w, uint32_t h) {
  // The stage and both layers are made on the first run and reused, which is why later runs must
  // clear what the previous stroke left in them.
  if (!stage_) {
    const CGSize size = CGSizeMake(w, h);
    stage_ = std::make_shared<IMStage>(size, kTileSize);
    backgroundLayer_ = std::make_shared<IMLayer>(size, kTileSize);
    foregroundLayer_ = std::make_shared<IMLayer>(size, kTileSize);
  }
  auto brush = Brush::sharedInstance();
  const unsigned mode = brush ? brush->previewMode() : 0;
  // Runs before the brush check, so the layers hold their background and test patterns even when
  // there is no brush to draw with.
  fillLayers(saving, mode);
  if (!brush) return;
  auto settings = brush->getSettings();
  const float size = settings ? settings->size() : 1;
  const float half = float(h) / 2;
  // Limits the brush to half the preview's height. With h = 120 and size 240, half is 60 and the
  // scale becomes 0.25; a size of 60 or less is left alone.
  if (settings && size > half) settings->setOverrideScale(half / size);
  strokeWith(*brush, saving, w, h, mode);
  // The settings object belongs to the current brush, so a scale left behind would also shrink
  // strokes outside the preview.
  if (settings) settings->setOverrideScale(1);
}

void IMBrushPreview::strokeWith(Brush& brush, bool saving, uint32_t w, uint32_t h, unsigned mode) {
  stage_->clear();
  auto params = std::make_shared<BrushStrokeParams>();
  params->setCanvasAngle(0);
  params->setCanvasScale(2);
  // A saved image ignores the current colour, whatever the brush's mode says.
  const bool currentColor = (mode & kModeCurrentColor) && !saving;
  params->setColor(currentColor ? tool_current_color() : UIColor::blackColor());
  params->setStage(stage_);
  params->setCanvasSize(CGSizeMake(w, h));
  params->setBlendMode(0);
  params->setTilt(br_float2{0, 0.5f});
  params->setActiveLayer(foregroundLayer_);
  params->setSavingPreview(saving);
  // The parameters name the stage and the layer the stroke works on, so the brush gets them before
  // any stroke call below.
  brush.setStrokeParams(params);

  auto settings = brush.getSettings();
  // Leaves room for the brush at both ends, but at most a tenth of the width each. With w = 300
  // and size 50 the margin is 30 and n is 240; with size 8 they are 8 and 284.
  const int margin = std::min(int(w / 10), int(settings ? settings->size() : 0));
  const int n = int(w) - 2 * margin;
  const bool wave = mode & kModeWave;
  const bool newStyle = brush.useNewStrokeStyle();
  lastStroke_ = StrokeExtent{};
  // Since the margin never exceeds a tenth of the width, this catches the empty width. It leaves
  // lastStroke_ in its reset state and starts no stroke.
  if (n <= 0) return;

  // Length and duration of the plain S-curve at its speeds.
  float length = 0, duration = 0;
  // Walks the curve in one-pixel steps and divides each segment by its speed, which rises from
  // near 0 at the ends to 1250 in the middle. Even when the wave is drawn, these totals come from
  // the S-curve. Starting at i = 1 avoids the zero speed at t = 0.
  for (int i = 1; i < n; ++i) {
    const float t0 = float(i - 1) / float(n), t = float(i) / float(n);
    const float seg = std::hypot(1.0f, strokeY(t, h, false) - strokeY(t0, h, false));
    const float v = 1250 * std::sin(kPi * t);
    length += seg;
    if (v != 0) duration += seg / v;
  }

  brush.clearHistory();
  brush.touchBegan();
  br_stroke_s* stroke = br_stroke_new();
  float rate = brush.getInterpolationRate();
  float lastX = float(margin), lastY = strokeY(0, h, wave);
  double lastTime = 0;
  br_stroke_begin(stroke, strokePoint(lastX, lastY, 0, 0));
  // There are two ways to feed a brush. The new style reads points from the br_stroke_s object,
  // while the other receives explicit pressure and move calls grouped in batches. The stroke
  // object is filled in both cases.
  if (newStyle) {
    brush.strokeNewBegin(stroke);
  } else {
    brush.strokePressure(0, 0);
    brush.strokeBatchBegin();
    brush.strokeBegin(CGPointMake(lastX, lastY), 0);
    brush.clearBaseAngle();
    // Read again now that the stroke has begun, so the loop spaces its points by the value in
    // force after these calls.
    rate = brush.getInterpolationRate();
  }
  lastStroke_ = StrokeExtent{lastX, lastX, 1};
  // For the new style the mode bit itself serves as the batch size: 8 pixels with
  // kModeCurrentColor, otherwise 0, which leaves the only update to the end of the stroke.
  const int batch = newStyle ? int(mode & kModeCurrentColor) : 32;
  for (int i = 1; i < n; ++i) {
    const float t = float(i) / float(n);
    const int x = margin + i;
    const float y = strokeY(t, h, wave), p = std::sin(kPi * t), v = 1250 * std::sin(kPi * t);
    // Adds a point once x has moved more than the rate past the last one. With a rate of 2.5 and
    // the last point at 30, the next are at 33 and 36. Pixels in between add nothing, but still
    // count for the batch test below.
    if (float(x) - lastX > rate) {
      const float dist = std::hypot(float(x) - lastX, y - lastY);
      // Time grows by distance over speed, so points get closer in time towards the fast middle.
      // The move call below uses an even share of the total duration instead.
      lastTime += v != 0 ? dist / v : 0;
      br_stroke_add_point(stroke, strokePoint(float(x), y, p, lastTime));
      if (!newStyle) {
        brush.strokePressure(p, v);
        brush.strokeMove(CGPointMake(x, y), duration * t);
      }
      lastX = float(x), lastY = y;
      lastStroke_.lastX = lastX;
      ++lastStroke_.points;
    }
    // Tells the brush ahead of time that the stroke will end, passing the duration and a quarter
    // of the length. x counts from the view's left edge: with margin 30 and n = 240 this happens
    // at x = 180, where i is 150.
    if (x == 3 * n / 4) brush.strokeWillEndAtTime(duration, length / 4);
    // Fires on the last pixel of each block of x, not of i: with a batch of 32 at x = 31, 63, 95
    // and so on.
    if (batch != 0 && x % batch == batch - 1) {
      if (newStyle) {
        brush.strokeNewUpdate(stroke);
      } else {
        // Closing and reopening at once keeps a batch open for the next moves; the last one is
        // closed after the loop.
        brush.strokeBatchEnd();
        brush.strokeBatchBegin();
      }
    }
  }
  const float endX = float(w) - float(margin);
  // The loop stops one pixel short of the right margin. This closing point lies on it at
  // mid-height, where both curves end, and has zero pressure like the first.
  br_stroke_end(stroke, strokePoint(endX, float(h) / 2, 0, lastTime));
  lastStroke_.lastX = endX;
  ++lastStroke_.points;
  if (newStyle) {
    // Hands over the points added since the last batch, or the whole stroke when the batch size is
    // 0, before the brush is told to end.
    brush.strokeNewUpdate(stroke);
    brush.strokeNewEnd(stroke);
  } else {
    brush.strokeBatchEnd();
    brush.strokeEnd();
  }
  // Freed last, because strokeNewUpdate and strokeNewEnd still take the stroke.
  br_stroke_free(stroke);
}

// ---- surfaces and compositing ----

void IMBrushPreview::fillLayers(bool saving, unsigned mode) {
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("fill stroke preview layers");
  const uint32_t xs = uint32_t(foregroundLayer_->xTiles()), ys = uint32_t(foregroundLayer_->yTiles());
  const float ts = float(kTileSize), width = float(foregroundLayer_->size().width);
  // backgroundFill_ remembers what the background tiles hold, 1 for cleared and 2 for the checker,
  // so they are redrawn just when the view switches between showing and saving. With the
  // foreground checker bit set they are left untouched and the remembered value stays.
  const int backgroundFill = saving ? 1 : 2;
  const bool refillBackground = !(mode & kModeForegroundChecker) && backgroundFill_ != backgroundFill;
  if (refillBackground) backgroundFill_ = backgroundFill;
  for (uint32_t y = 0; y < ys; ++y) {
    for (uint32_t x = 0; x < xs; ++x) {
      if (refillBackground) {
        gpu_encoder enc = beginTilePass(cmds, backgroundLayer_->getGpuTextureForTile(x, y));
        // When saving, the pass draws nothing and its clear alone empties the tile.
        if (!saving) im_draw_checker(enc, 0, 0, ts, ts);
        endPass(enc);
      }
      // The foreground is redone on every run, unlike the background, because it is the active
      // layer handed to the brush.
      gpu_encoder enc = beginTilePass(cmds, foregroundLayer_->getGpuTextureForTile(x, y));
      if (!saving && (mode & kModeForegroundChecker)) im_draw_checker(enc, 0, 0, ts, ts);
      if (!saving && (mode & kModeColorBars)) {
        for (int bar = 0; bar < 8; ++bar) {
          const im_color c = im_color_hsv_to_rgb(float(bar) / 8, 1, 1);
          // The eight bars fill the left half of the layer, shifted into this tile's coordinates.
          // At width 800 a bar is 50 wide, so bar 5 covers 250 to 300: tile 0 shows its first 6
          // pixels, and tile 1 draws it from -6 to show the rest.
          im_draw_quad_solid(enc, gpu_blend_none, float(bar) * width / 16 - float(x) * ts, -float(y) * ts,
                             width / 16, float(foregroundLayer_->size().height), c.r, c.g, c.b, 1);
        }
      }
      endPass(enc);
    }
  }
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

void IMBrushPreview::composite(gpu_cmdbuf cmds, gpu_texture target, bool saving, unsigned mode) {
  // Outstanding stage work goes into the command buffer ahead of the pass that samples the stage's
  // tiles.
  stage_->flushWithCmds(cmds);
  gpu_render_desc rd;
  rd.label = "brush preview";
  rd.color = target;
  rd.color_load = gpu_load_clear;
  rd.color_store = gpu_store_store;
  // One value serves all four channels: transparent black for a saved image, opaque white on
  // screen.
  const float clear = saving ? 0 : 1;
  rd.clear_color[0] = rd.clear_color[1] = rd.clear_color[2] = rd.clear_color[3] = clear;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  gpu_encoder_debug_push(enc, "IMBrushPreview draw");
  auto brush = Brush::sharedInstance();
  const float opacity = !saving && brush ? brush->getOpacity() : 1;
  float rgb[3] = {0, 0, 0};
  int32_t option = 0;
  // Tested first, so this mode wins when both colour bits are set. In the other mode strokeWith
  // has already given the current colour to the stroke, and white is passed here.
  if (!saving && (mode & kModeColorComposite)) {
    colorComponents(tool_current_color(), rgb);
    option = 20;
  } else if (!saving && (mode & kModeCurrentColor)) {
    rgb[0] = rgb[1] = rgb[2] = 1;
  }
  const float ts = float(kTileSize);
  for (int32_t y = 0; y < stage_->yTiles(); ++y) {
    for (int32_t x = 0; x < stage_->xTiles(); ++x) {
      bool isColor = false;
      auto stageTile = stage_->tileAtX(uint32_t(x), uint32_t(y), &isColor);
      auto fg = foregroundLayer_->getTileX(uint32_t(x), uint32_t(y));
      auto bg = !saving && !(mode & kModeNoBackground) ? backgroundLayer_->getTileX(uint32_t(x), uint32_t(y))
                                                       : nullptr;
      // Tiles with nothing to show keep the clear colour.
      if (!stageTile && !fg && !bg) continue;
      const float x0 = float(x) * ts, y0 = float(y) * ts;
      // Drawn first so that the stroke blends over it; a tile with neither stroke nor foreground
      // needs nothing more.
      if (bg) im_draw_quad_tex(enc, bg->gpuTexture(), true, x0, y0, ts, ts, 1);
      if (!stageTile && !fg) continue;
      if (stageTile) stageTile->gpuAccessedWith(cmds);
      if (fg) fg->gpuAccessedWith(cmds);
      // The colour is passed premultiplied: opacity 0.5 with (1, 0.5, 0) gives (0.5, 0.25, 0,
      // 0.5). A missing stage or foreground tile is passed as texture id 0.
      im_composite_stage(enc, fg ? fg->gpuTexture() : gpu_texture{0}, gpu_texture{0}, 0,
                         stageTile ? stageTile->gpuTexture() : gpu_texture{0}, gpu_texture{0}, option,
                         stage_->linearBlend() ? 1 : 0, 1, stage_->layerShadowing() ? 1.0f : 0.0f,
                         stage_->viscosity(), x0, y0, ts, ts, opacity * rgb[0], opacity * rgb[1],
                         opacity * rgb[2], opacity);
    }
  }
  gpu_encoder_debug_pop(enc);
  endPass(enc);
}

void IMBrushPreview::drawInMTKView(MTKView& view) {
  auto drawable = view.currentDrawable();
  // Leaves before the costly simulation when there is nothing to draw into.
  if (!drawable || !drawable->texture()) return;
  const uint32_t w = uint32_t(drawable->texture()->width()), h = uint32_t(drawable->texture()->height());
  auto brush = Brush::sharedInstance();
  const unsigned mode = brush ? brush->previewMode() : 0;
  // The stroke is complete before this method opens its own command buffer, which then just
  // composites the result and presents it.
  runSampleStroke(false, w, h);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("draw stroke preview");
  gpu_texture_desc d;
  d.label = "preview drawable";
  d.dims_x = w;
  d.dims_y = h;
  d.format = gpu_format_rgba8unorm;
  d.mips = 1;
  d.render_target = true;
  d.native = drawable->texture();
  gpu_texture native = gpu_create_texture(&d);
  composite(cmds, native, false, mode);
  gpu_destroy_texture(native);
  gpu_cmdbuf_present(cmds, drawable);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

std::shared_ptr<UIImage> IMBrushPreview::imageForPreview() {
  uint32_t w = 0, h = 0;
  pixelSize(&w, &h);
  if (w == 0 || h == 0) return nullptr;
  gpu_texture_desc d;
  d.label = "preview image";
  d.dims_x = w;
  d.dims_y = h;
  d.format = gpu_format_rgba8unorm;
  d.mips = 1;
  d.render_target = true;
  gpu_texture target = im_try_create_texture(&d);
  // Returning here, before the saving run, leaves the stage and layers as the last draw left them.
  if (!target.id) return nullptr;
  auto brush = Brush::sharedInstance();
  const unsigned mode = brush ? brush->previewMode() : 0;
  runSampleStroke(true, w, h);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("stroke preview image");
  composite(cmds, target, true, mode);
  gpu_cmdbuf_commit(cmds);
  // The pixels are read back on the CPU next, so the GPU must have finished writing them.
  gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
  std::shared_ptr<UIImage> image = im_image_from_texture(target);
  gpu_destroy_texture(target);
  // The saving run left a black stroke and an empty background in the shared stage and layers.
  // Running again for the screen restores the checker and the display colours, and the view is
  // then marked for redrawing.
  runSampleStroke(false, w, h);
  setNeedsDisplay();
  return image;
}
