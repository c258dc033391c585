// Document settings from files: any bytes applied to a canvas as its
// settings leave it in a state it can draw: a layer count of 1..256, the
// active layer below it, a canvas of positive size, layer opacities in
// 0..1 and blend modes the compositor knows.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "canvas/SketchView.h"
#include "fuzz/raster_start.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_paths.h"
#include "raster/IMLayer.h"

namespace {

SketchView& canvas() {
  static std::shared_ptr<SketchView> view = [] {
    im_set_main_thread();
    const auto home = std::filesystem::temp_directory_path() / "inkmoor-fuzz-settings";
    std::filesystem::create_directories(home);
    ns_container_set_path(home.string());
    ImDeviceProfile profile = im_device_pad_mini();
    profile.screenWidth = 160;
    profile.screenHeight = 120;
    profile.screenScale = 2;
    im_device_set_profile(profile);
    return SketchView::create();
  }();
  return *view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_raster_start();
  SketchView& view = canvas();
  view.loadSketchSettings(NSAny::data(data, size));
  IM_ASSERT(view.layerCount() >= 1 && view.layerCount() <= SketchView::kLayerSlots);
  IM_ASSERT(view.activeLayer() < view.layerCount());
  IM_ASSERT(view.getCanvasSize().width >= 1 && view.getCanvasSize().height >= 1);
  for (uint32_t i = 0; i < view.layerCount(); ++i) {
    auto layer = view.getLayer(i);
    IM_ASSERT(layer && layer->opacity() >= 0 && layer->opacity() <= 1);
    IM_ASSERT(layer->blendMode() >= 0 && layer->blendMode() <= 23);
  }
  // Keep the canvas small for the next input.
  view.setResolution(CGSizeMake(320, 240));
  return 0;
}
