// Saves a 512 x 384 drawing into the slot of the library in CONTAINER
// named by UUID for ever, each round with new colours and some layers
// cleared; touches "<slot folder>.saved" after each completed save. Usage:
//   slot_save_child CONTAINER UUID SEED
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canvas/SketchView.h"
#include "documents/SketchSaveSlots.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "raster/IMLayer.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  im_set_main_thread();
  ns_container_set_path(argv[1]);
  auto slot = SketchSaveSlots::sharedSlots()->slotWithId(argv[2]);
  if (!slot) return 4;
  const std::string folder = slot->path();
  std::mt19937 rng(unsigned(std::atoi(argv[3])));
  auto canvas = SketchView::create();
  canvas->newSketch(CGSizeMake(512, 384));
  std::vector<uint32_t> px(512 * 384);
  for (;;) {
    for (uint32_t i = 0; i < 5; ++i) {
      auto layer = canvas->getLayer(i);
      if (rng() % 4 == 0) {
        layer->clear();
        continue;
      }
      const uint32_t argb = 0xFF000000u | (rng() & 0xFFFFFFu);
      for (size_t p = 0; p < px.size(); ++p) px[p] = argb ^ uint32_t(p % 512);
      layer->setBits(px.data(), CGRectMake(0, 0, 512, 384));
    }
    bool done = false;
    canvas->saveToObject(slot, [&] { done = true; });
    if (!im_run_loop_run_until([&] { return done; }, 120)) return 3;
    ns_data_write_to_file(NSAny::data(NSBytes{1}), folder + ".saved", false);
  }
}
