// Saves a 512 x 384 drawing into the slot folder given on the command line
// for ever, each round with new colours and some layers cleared; touches
// "<folder>.saved" after each completed save. Usage:
//   slot_save_child CONTAINER FOLDER SEED
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canvas/SketchView.h"
#include "canvas/SketchViewSlot.h"
#include "documents/IMSketchFileWriter.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "raster/IMLayer.h"

namespace {

class FolderSlot : public SketchViewSlot {
 public:
  explicit FolderSlot(std::string folder) : folder_(std::move(folder)) {}
  std::string uuid() const override { return "CHILD"; }
  void setChanged(const NSAny&) override {}
  std::shared_ptr<SketchViewSlotWriter> sketchWriter() const override {
    return std::make_shared<IMSketchFileWriter>(folder_, IMSketchFileWriter::kFormatFolder);
  }
  NSData loadLayerData(int index) const override { return file(std::to_string(index) + ".png"); }
  NSData loadPrefsData() const override { return file("settings.plist"); }
  NSData loadStatsData() const override { return file("stats"); }

 private:
  NSData file(const std::string& name) const { return ns_data_with_contents_of_file(folder_ + "/" + name); }
  std::string folder_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  im_set_main_thread();
  ns_container_set_path(argv[1]);
  const std::string folder = argv[2];
  std::mt19937 rng(unsigned(std::atoi(argv[3])));
  auto canvas = SketchView::create();
  canvas->newSketch(CGSizeMake(512, 384));
  auto slot = std::make_shared<FolderSlot>(folder);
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
