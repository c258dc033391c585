/*
 * Draws a texture tiled over a Metal view and lets a finger drag it. The factory makes the view
 * its own delegate and attaches a pan recognizer; the pan updates a stored translation and asks
 * for a redraw, and the draw callback turns that translation into a texture offset. The view is
 * paused, so a change appears only when setNeedsDisplay follows it. Views must come from the
 * factory, because the constructor connects neither the delegate nor the gesture.
 */
#include "toolsettings/IMPatternEditView.h"

#include "gpu/gpu_metal.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "raster/IMTexture.h"
#include "raster/im_raster_retain.h"

IMPatternEditView::IMPatternEditView(std::shared_ptr<IMTexture> texture)
    : MTKView(CGRectMake(0, 0, 128, 128), im_cocoa_device()), texture_(std::move(texture)) {
  setColorPixelFormat(MTLPixelFormatBGRA8Unorm);
  setPaused(true);
  setEnableSetNeedsDisplay(true);
}

std::shared_ptr<IMPatternEditView> IMPatternEditView::make(std::shared_ptr<IMTexture> texture) {
  im_raster_retain();
  auto view = std::make_shared<IMPatternEditView>(std::move(texture));
  // Both the delegate and the recognizer need a shared pointer to the view, which does not exist
  // yet inside the constructor.
  view->setDelegate(std::static_pointer_cast<MTKViewDelegate>(view));
  std::weak_ptr<IMPatternEditView> weak = view;
  view->pan_ = std::make_shared<UIPanGestureRecognizer>(view, [weak](UIGestureRecognizer& pan) {
    if (auto self = weak.lock()) self->handlePanWithPan(pan);
  });
  view->addGestureRecognizer(view->pan_);
  return view;
}

void IMPatternEditView::setTexture(std::shared_ptr<IMTexture> texture) {
  texture_ = std::move(texture);
  setNeedsDisplay();
}

void IMPatternEditView::handlePanWithPan(UIGestureRecognizer& recognizer) {
  auto& pan = static_cast<UIPanGestureRecognizer&>(recognizer);
  // The recognizer reports movement since the gesture began, so it is added to the saved start,
  // not to the last value: from 40, reports of 5 and then 12 give 45 and 52, not 57.
  if (pan.state() == UIGestureRecognizerStateBegan) translationStart_ = translation_;
  const CGPoint moved = pan.translationInView(sharedView());
  translation_ = CGPointMake(translationStart_.x + moved.x, translationStart_.y + moved.y);
  setNeedsDisplay();
}

// White under the pattern (white alone without one); the offset is the pan over the view's size, so
// a finger moved across the whole view shifts the pattern by one view.
void IMPatternEditView::drawInMTKView(MTKView& view) {
  auto drawable = view.currentDrawable();
  if (!drawable || !drawable->texture()) return;
  const auto dw = uint32_t(drawable->texture()->width()), dh = uint32_t(drawable->texture()->height());
  const CGSize points = bounds().size;
  // Both sizes are divisors below, so an empty view or drawable skips the frame.
  if (dw == 0 || dh == 0 || points.width <= 0 || points.height <= 0) return;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("draw texture edit");
  gpu_texture_desc d;
  d.label = "texture edit drawable";
  d.dims_x = dw;
  d.dims_y = dh;
  d.format = gpu_format_rgba8unorm;
  d.mips = 1;
  d.render_target = true;
  d.native = drawable->texture();
  gpu_texture target = gpu_create_texture(&d);
  gpu_render_desc rd;
  rd.label = "texture edit";
  rd.color = target;
  rd.color_load = gpu_load_clear;
  rd.color_store = gpu_store_store;
  for (float& c : rd.clear_color) c = 1;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  // The count down keeps the tiles square: a 600 by 1000 drawable gets 3 across and 3 * 1000 / 600
  // = 5 down, each 200 pixels wide and high.
  if (texture_)
    im_pattern_draw_preview(enc, texture_->gpuTexture(), float(-translation_.x / points.width),
                            float(-translation_.y / points.height), kRepeats, kRepeats * float(dh) / float(dw));
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  gpu_destroy_texture(target);
  gpu_cmdbuf_present(cmds, drawable);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

// A paused view does not redraw by itself after a resize.
void IMPatternEditView::mtkView(MTKView&, size_t, size_t) { setNeedsDisplay(); }
