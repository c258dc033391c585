// Records a 160 x 120 canvas for ever, one changed frame every 0.05 s of a
// virtual clock, and writes the number of frames encoded to LOG after
// every 20 ("F <frames>"), for the test that kills it with SIGKILL.
// Usage: recorder_crash_child CONTAINER LOG
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "canvas/SketchView.h"
#include "live/IMVideoRecorder.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMLayer.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  im_set_main_thread();
  ns_container_set_path(argv[1]);
  const int log = ::open(argv[2], O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (log < 0) return 3;
  ImDeviceProfile profile = im_device_pad_mini();
  profile.screenWidth = 80;
  profile.screenHeight = 60;
  profile.screenScale = 2;
  im_device_set_profile(profile);
  MTLSetSynchronousExecution(true);
  auto clock = std::make_shared<ImVirtualClock>(100.0);
  im_clock_set(clock);
  auto canvas = SketchView::create();
  auto recorder = IMVideoRecorder::createWithView(canvas);
  recorder->startWithSize(1, false, false);
  if (!recorder->recording()) return 4;
  std::vector<uint32_t> square(16 * 16);
  for (uint32_t k = 0;; ++k) {
    square.assign(square.size(), 0xff000000u | (k * 2654435761u & 0xffffffu));
    canvas->getLayer(1)->setBits(square.data(), CGRectMake(k * 16 % 144, k / 9 * 16 % 104, 16, 16));
    canvas->setNeedsDisplayInRect(CGRectMake(0, 0, 160, 120));
    clock->advance(0.051);
    im_run_loop_drain();
    while (!recorder->watchIsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (recorder->getFrame() % 20 == 0) {
      const std::string line = "F " + std::to_string(recorder->getFrame()) + "\n";
      if (::write(log, line.data(), line.size()) != ssize_t(line.size())) return 5;
    }
  }
}
