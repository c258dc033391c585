// Fuzz target: recorded-touch files, parsed and played into a window whose
// view has a tap, a pan and a pinch recognizer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITouchRecording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rec = UITouchRecording::parse(std::string(reinterpret_cast<const char*>(data), size));
  if (!rec) return 0;
  auto window = UIWindow::make(CGRectMake(0, 0, 320, 480));
  auto view = UIView::make(CGRectMake(0, 0, 320, 480));
  window->addSubview(view);
  view->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>());
  view->addGestureRecognizer(std::make_shared<UIPanGestureRecognizer>());
  view->addGestureRecognizer(std::make_shared<UIPinchGestureRecognizer>());
  UITouchInjector injector(window);
  rec->play(injector, false);
  im_run_loop_drain();
  return 0;
}
