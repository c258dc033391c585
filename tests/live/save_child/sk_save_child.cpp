// Saves one live session to FILE for ever: each round fills the painted
// layer with a new colour (a new version of all of its 48 tiles) and adds an
// empty layer (so the history grows by one layer per round), writes
// "B <round>" to LOG, saves and waits for the save, then writes "S <round>",
// for the test that kills it with SIGKILL in the middle of a save.
// Usage: sk_save_child CONTAINER FILE LOG
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "live/SkDocument.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/metal/metal.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_msg.h"
#include "sk/sk_state.h"

namespace {

bool logLine(int log, char kind, int round) {
  const std::string line = std::string(1, kind) + " " + std::to_string(round) + "\n";
  return ::write(log, line.data(), line.size()) == ssize_t(line.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  im_set_main_thread();
  ns_container_set_path(argv[1]);
  const int log = ::open(argv[3], O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (log < 0) return 3;
  auto doc = SkDocument::make(argv[2]);
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(doc->state(), mtl, mtl->newCommandQueue());
  sk_state_s* s = doc->state();
  s->builder.Clear();
  sk__state_run(s, sk::MessageData_canvasLayerAdd, sk::CreatecanvasLayerAdd(s->builder, 0, 3).Union());
  for (int round = 1;; ++round) {
    s->builder.Clear();
    sk::Color4 c(float(round % 7) / 7, 0.5f, 0.25f, 1);
    sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 3, &c).Union());
    s->builder.Clear();
    sk__state_run(s, sk::MessageData_canvasLayerAdd, sk::CreatecanvasLayerAdd(s->builder, round, 100 + round).Union());
    sk_state_update(s);
    if (!logLine(log, 'B', round)) return 4;
    int saved = -1;
    doc->saveToURL(doc->fileURL(), UIDocumentSaveForOverwriting, [&saved](bool ok) { saved = ok; });
    if (!im_run_loop_run_until([&] { return saved >= 0; }, 60) || saved != 1) return 5;
    if (!logLine(log, 'S', round)) return 6;
  }
}
