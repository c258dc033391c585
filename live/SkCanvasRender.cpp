// The engine tick, the redraw on a changed composite and one frame. A frame
// that has no pass or drawable (a view of zero size) is skipped. The
// destructor stops the tick before it gives the state back.
#include "live/SkCanvasRender.h"

#include "platform/dispatch/NSTimer.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLCommandEncoder.h"
#include "platform/metal/metal.h"
#include "sk/sk_canvas.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_render.h"
#include "sk/sk_state.h"
#include "sk/sk_thread.h"

std::shared_ptr<SkCanvasRender> SkCanvasRender::make(std::shared_ptr<MTKView> view, sk_state_s* state) {
  auto render = std::make_shared<SkCanvasRender>(std::move(view), state);
  render->startTimer();
  return render;
}

SkCanvasRender::SkCanvasRender(std::shared_ptr<MTKView> view, sk_state_s* state) : view_(std::move(view)) {
  view_->setEnableSetNeedsDisplay(true);
  view_->setPaused(true);
  device_ = view_->device();
  commandQueue_ = device_->newCommandQueue();
  sk_state_reference(state);
  state_ = state;
  sk_device_set(state_, device_, commandQueue_);
  sk_state_watch(state_, &SkCanvasRender::onEvent, this);
  sk_state_update(state_);
}

void SkCanvasRender::startTimer() {
  // The tick updates the state and so sets the frames' pace; work the net
  // threads hand over between ticks (a device joining, a history frame) runs
  // on the run loop as it arrives.
  sk_thread_set_main_loop_wakes(true);
  std::weak_ptr<SkCanvasRender> weak = weak_from_this();
  updateTimer_ = NSTimer::scheduledTimerWithTimeInterval(kTickInterval, true, [weak](NSTimer&) {
    if (auto self = weak.lock()) sk_state_update(self->state_);
  });
}

SkCanvasRender::~SkCanvasRender() {
  if (updateTimer_) updateTimer_->invalidate();
  sk_state_unwatch(state_, &SkCanvasRender::onEvent, this);
  sk_state_release(state_);
}

void SkCanvasRender::onEvent(void* user, sk_state_s*, sk_event_t event, uint32_t, const void*) {
  if (event == sk_event_canvas_dirty) static_cast<SkCanvasRender*>(user)->view_->setNeedsDisplay();
}

void SkCanvasRender::mtkView(MTKView&, size_t, size_t) {}

void SkCanvasRender::drawInMTKView(MTKView& view) {
  auto pass = view.currentRenderPassDescriptor();
  auto drawable = view.currentDrawable();
  if (!pass || !drawable) return;
  sk_state_composite(state_);  // what the updates since the last frame changed
  auto commands = commandQueue_->commandBuffer();
  pass->colorAttachments[0].clearColor = MTLClearColorMake(1, 0, 0, 1);
  auto encoder = commands->renderCommandEncoderWithDescriptor(*pass);
  encoder->pushDebugGroup("Canvas draw");
  sk_canvas_s* canvas = sk_state_get_canvas(state_);
  sk_render_s* target = sk_render_create_(sk_state_get_device(state_), encoder, sk_canvas_get_width(canvas),
                                          sk_canvas_get_height(canvas));
  sk_state_render(state_, target);
  release(target);
  encoder->popDebugGroup();
  encoder->endEncoding();
  commands->presentDrawable(drawable);
  commands->commit();
}
