// The gallery's bulk PNG export of 10 sketches of 2048 x 1536 with 3 stroke
// layers, from `exportSlots` to its end (the progress page's appearance,
// the ten 0.1-second ticks, every file written, the page gone), in wall
// time on all cores. In the same run, the reference: libpng decoding the
// same layer files and encoding one flattened image per sketch at its
// default settings, one sketch after another on one thread.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/canvas_bench.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryController.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "raster/IMLayer.h"

namespace {

constexpr uint32_t kW = 2048, kH = 1536, kLayers = 3, kSlots = 10;
constexpr size_t kPixels = size_t{kW} * kH;

struct Bench {
  std::vector<std::shared_ptr<Slot>> slots;
  std::shared_ptr<SkGalleryController> gallery;
  std::shared_ptr<UIWindow> window;
  std::string folder;
  Bench() {
    folder = canvas_bench_scratch("inkmoor-bench-gallery-export-" + std::to_string(getpid()), kW, kH);
    auto canvas = SketchView::create();
    canvas->newSketch(CGSizeMake(kW, kH));
    for (uint32_t i = 0; i < kLayers; ++i) canvas_bench_paint_bands(*canvas, i, kW, kH);
    auto library = SketchSaveSlots::sharedSlots();
    for (uint32_t s = 0; s < kSlots; ++s) {
      auto slot = library->newSlot();
      slot->setTitle("Sketch " + std::to_string(s + 1));
      library->saveChanges();
      if (s == 0) {
        bool done = false;
        canvas->saveToObject(slot, [&] { done = true; });
        im_run_loop_run_until([&] { return done; }, 600);
      } else {
        std::filesystem::copy(slots[0]->path(), slot->path(), std::filesystem::copy_options::recursive);
      }
      slots.push_back(slot);
    }
    canvas->unload();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window = UIWindow::make(CGRectMake(0, 0, kW / 2.0, kH / 2.0));
    window->makeKeyAndVisible();
    gallery = SkGalleryController::make();
    window->setRootViewController(UINavigationController::make(gallery));
    window->layoutIfNeeded();
  }
};

Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

void BM_GalleryExport10Png(benchmark::State& state) {
  Bench& b = bench();
  uint64_t bytes = 0;
  for (auto _ : state) {
    size_t files = 0;
    bool done = false;
    b.gallery->exportSlots(b.slots, "png", [&](auto, auto urls) {
      files = urls.size();
      done = true;
    });
    if (!im_run_loop_run_until([&] { return done; }, 600) || files != kSlots) state.SkipWithError("export failed");
    state.PauseTiming();
    bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(NSTemporaryDirectory() + "export"))
      bytes += std::filesystem::file_size(e.path());
    im_run_loop_run_until([] { return false; }, 0.5);  // the page's closing ends
    state.ResumeTiming();
  }
  state.counters["png_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_GalleryExport10Png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Straight RGBA rows of a PNG file, or empty.
std::vector<uint8_t> decode(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  return rgba;
}

// Straight-alpha OVER of `top` onto `dst`, in place.
void over(std::vector<uint8_t>& dst, const std::vector<uint8_t>& top) {
  for (size_t i = 0; i < dst.size(); i += 4) {
    const uint32_t ta = top[i + 3], da = dst[i + 3];
    const uint32_t oa = ta * 255 + da * (255 - ta);  // alpha × 255
    if (oa == 0) continue;
    for (int c = 0; c < 3; ++c)
      dst[i + c] = uint8_t((top[i + c] * ta * 255 + dst[i + c] * da * (255 - ta)) / oa);
    dst[i + 3] = uint8_t(oa / 255);
  }
}

// Reference: per sketch, libpng decodes its layer files, they are stacked,
// and libpng encodes the result; one sketch after another.
void BM_LibpngDecodeEncode10(benchmark::State& state) {
  Bench& b = bench();
  uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (uint32_t s = 0; s < kSlots; ++s) {
      std::vector<uint8_t> flat(kPixels * 4, 0);
      for (uint32_t i = 0; i < kLayers; ++i) {
        const auto layer = decode(b.slots[s]->path() + "/" + std::to_string(i) + ".png");
        if (layer.size() != flat.size()) state.SkipWithError("libpng could not read a layer");
        else over(flat, layer);
      }
      const std::string path = b.folder + "/ref" + std::to_string(s) + ".png";
      if (!canvas_bench_write_png(path, flat.data(), kW, kH)) state.SkipWithError("libpng failed");
      bytes += std::filesystem::file_size(path);
    }
  }
  state.counters["png_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_LibpngDecodeEncode10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
