// Edits a 320 x 240 drawing for ever (colour fills, pixel writes, opacity
// changes, undo steps), autosaving now and then both ways: the timer's
// ticks on a virtual clock and the synchronous autosave with the history.
// Writes to LOG, one line each, flushed at once:
//   E <state>                   the drawing after every edit or undo
//   B <state>|<state after one undo, or ->   a synchronous autosave begins
//   F                           it finished
// after a first line "R" once the canvas is made.
// Usage: autosave_crash_child CONTAINER LOG SEED
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canvas/SketchView.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMLayer.h"
#include "tests/canvas/autosave_state.h"

namespace {

int logFd = -1;

void logLine(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(logFd, text.data(), text.size()) != ssize_t(text.size())) std::_Exit(5);
}

enum Edit { kFill, kPixels, kOpacity, kEditCount };

// One recorded step of the given kind (kinds alternate, so that no step
// folds into the one before it).
void edit(SketchView& canvas, Edit kind, std::mt19937& rng) {
  switch (kind) {
    case kFill:
      canvas.fillLayer(rng() % 3, UIColor::colorWithRed((rng() % 256) / 255.0, (rng() % 256) / 255.0,
                                                        (rng() % 256) / 255.0, 1));
      break;
    case kPixels: {
      const uint32_t x = rng() % 300, y = rng() % 220, w = 1 + rng() % (320 - x), h = 1 + rng() % (240 - y);
      static std::vector<uint32_t> px;
      px.resize(size_t(w) * h);
      for (uint32_t& p : px) p = 0xFF000000u | (rng() & 0xFFFFFFu);
      canvas.setActiveLayer(3);
      canvas.undoStage();
      canvas.getLayer(3)->setBits(px.data(), CGRectMake(x, y, w, h));
      canvas.undoStore(CGRectMake(x, y, w, h), "Pixels");
      canvas.dirtyLayer(3);
      break;
    }
    default:
      canvas.setOpacity(float(rng() % 1000) / 1000.0f, 4);
      canvas.dirtyLayer(4);
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  im_set_main_thread();
  ns_container_set_path(argv[1]);
  logFd = ::open(argv[2], O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (logFd < 0) return 3;
  ImDeviceProfile profile = im_device_pad_mini();
  profile.screenWidth = 160;
  profile.screenHeight = 120;
  profile.screenScale = 2;
  im_device_set_profile(profile);
  MTLSetSynchronousExecution(true);
  auto clock = std::make_shared<ImVirtualClock>(100.0);
  im_clock_set(clock);
  NSUserDefaults::standardUserDefaults()->registerDefaults(NSAny::dictionary({{"undo_persist", true}}));
  std::mt19937 rng(unsigned(std::atoi(argv[3])));
  auto canvas = SketchView::create();
  logLine("R");
  // The states the undo stack leads back to, and the kind of each step.
  std::vector<std::pair<std::string, int>> stack{{autosave_state(*canvas), -1}};
  for (;;) {
    const uint32_t r = rng() % 10;
    if (r < 6) {
      int kind = int(rng() % kEditCount);
      if (kind == stack.back().second) kind = (kind + 1) % kEditCount;
      edit(*canvas, Edit(kind), rng);
      stack.emplace_back(autosave_state(*canvas), kind);
      logLine("E " + stack.back().first);
    } else if (r < 8 && stack.size() > 1) {
      canvas->undo();
      stack.pop_back();
      logLine("E " + stack.back().first);
    } else if (r == 8) {
      logLine("B " + stack.back().first + "|" + (stack.size() > 1 ? stack[stack.size() - 2].first : "-"));
      if (canvas->autoSave()) logLine("F");
    } else {
      clock->advance(4);
      im_run_loop_drain();
      canvas->flushQueue();
      im_run_loop_drain();
    }
  }
}
