#pragma once
// SkCanvasRender: shows one engine state's canvas in a Metal view. It ticks
// the engine 30 times a second on the main run loop (which also runs the work
// other threads hand the engine as it arrives: sk_thread.h), asks the view for a
// redraw when the engine reports a changed composite (the view draws on
// demand, so several reports before a pass give one draw), and draws the
// canvas into the view's pass over an opaque red clear. It holds a reference
// on the state but never stops the state's networking: that belongs to the
// document, and the renderer only gives its reference back.
//
//   auto render = SkCanvasRender::make(view, doc->state());
//   view->setDelegate(render);
#include <memory>

#include "platform/uikit/MTKView.h"
#include "sk/sk_event.h"

class MTLCommandQueue;
class MTLDevice;
class NSTimer;
struct sk_state_s;

class SkCanvasRender : public MTKViewDelegate, public std::enable_shared_from_this<SkCanvasRender> {
 public:
  static constexpr double kTickInterval = 1.0 / 30.0;

  // The view must have a Metal device. Starts ticking at once.
  static std::shared_ptr<SkCanvasRender> make(std::shared_ptr<MTKView> view, sk_state_s* state);
  SkCanvasRender(std::shared_ptr<MTKView> view, sk_state_s* state);
  ~SkCanvasRender() override;
  SkCanvasRender(const SkCanvasRender&) = delete;
  SkCanvasRender& operator=(const SkCanvasRender&) = delete;

  void mtkView(MTKView& view, size_t width, size_t height) override;
  void drawInMTKView(MTKView& view) override;

  sk_state_s* state() const { return state_; }
  const std::shared_ptr<MTKView>& view() const { return view_; }

 private:
  static void onEvent(void* user, sk_state_s* state, sk_event_t event, uint32_t size, const void* payload);
  void startTimer();

  std::shared_ptr<MTLDevice> device_;
  std::shared_ptr<MTLCommandQueue> commandQueue_;
  sk_state_s* state_ = nullptr;
  std::shared_ptr<MTKView> view_;
  std::shared_ptr<NSTimer> updateTimer_;
};
