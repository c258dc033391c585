// The view toolkit: rendering a window of controls, delivering a drag
// through recognizers, hit-testing a deep tree.
#include <benchmark/benchmark.h>

#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"

namespace {
std::shared_ptr<UIWindow> controlsWindow() {
  auto window = UIWindow::make(CGRectMake(0, 0, 1024, 768));
  window->setBackgroundColor(UIColor::whiteColor());
  for (int i = 0; i < 20; ++i) {
    CGFloat y = 10 + 37 * i;
    auto label = UILabel::make(CGRectMake(10, y, 300, 30));
    label->setText("Setting number " + std::to_string(i));
    window->addSubview(label);
    auto slider = UISlider::make(CGRectMake(320, y, 400, 30));
    slider->setValue(i / 20.0f);
    window->addSubview(slider);
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setFrame(CGRectMake(740, y, 200, 30));
    button->setTitle("Reset", UIControlStateNormal);
    button->layer()->setCornerRadius(6);
    button->layer()->setBorderWidth(1);
    button->layer()->setBorderColor(UIColor::blackColor()->CGColor());
    window->addSubview(button);
  }
  return window;
}

void BM_RenderControlsWindow(benchmark::State& state) {
  auto window = controlsWindow();
  const CGFloat scale = static_cast<CGFloat>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(UIViewRenderImage(window, scale));
  state.SetItemsProcessed(state.iterations() * 60);  // views with content
}
BENCHMARK(BM_RenderControlsWindow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DragThroughRecognizers(benchmark::State& state) {
  im_set_main_thread();
  auto window = UIWindow::make(CGRectMake(0, 0, 1024, 768));
  auto view = UIView::make(window->bounds());
  window->addSubview(view);
  view->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>());
  view->addGestureRecognizer(std::make_shared<UIPanGestureRecognizer>());
  view->addGestureRecognizer(std::make_shared<UIPinchGestureRecognizer>());
  UITouchInjector injector(window);
  double t = 0;
  for (auto _ : state) {
    injector.down(1, {100, 100}, t);
    for (int i = 0; i < 100; ++i) injector.move(1, {100.0 + i, 100}, t += 0.008);
    injector.up(1, {200, 100}, t += 0.008);
    im_run_loop_drain();
  }
  state.SetItemsProcessed(state.iterations() * 102);  // events
}
BENCHMARK(BM_DragThroughRecognizers)->Unit(benchmark::kMicrosecond);

void BM_HitTestDeepTree(benchmark::State& state) {
  auto root = UIView::make(CGRectMake(0, 0, 1024, 1024));
  auto parent = root;
  for (int depth = 0; depth < 20; ++depth) {
    for (int i = 0; i < 9; ++i) parent->addSubview(UIView::make(CGRectMake(i * 3, i * 3, 10, 10)));
    auto next = UIView::make(CGRectMake(10, 10, parent->bounds().size.width - 20, parent->bounds().size.height - 20));
    parent->addSubview(next);
    parent = next;
  }
  for (auto _ : state) benchmark::DoNotOptimize(root->hitTest({512, 512}, nullptr));
}
BENCHMARK(BM_HitTestDeepTree);
}  // namespace
