// The gallery grid scrolled through a 2,000-sketch library, one row per
// step from top to bottom (every tile configured with its thumbnail and
// laid out), next to libjpeg-turbo decoding the same 2,000 thumbnails from
// their files and nothing else. Both report sketches per second; the aim
// is the scroll within 1.3x of the decode's time.
#include <benchmark/benchmark.h>

#include <cstdio>  // jpeglib.h needs size_t and FILE first
#include <filesystem>
#include <unistd.h>
#include <jpeglib.h>
#include <vector>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryController.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr int kSketches = 2000;

struct Library {
  std::filesystem::path home;
  std::vector<std::string> thumbnails;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<SkGalleryController> gallery;

  Library() {
    im_set_main_thread();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    home = std::filesystem::temp_directory_path() / ("inkmoor-gallery-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    ns_container_set_path(home.string());
    SketchSaveSlots::resetSharedSlots();
    const NSAny jpeg = thumbnailJpeg();
    auto slots = SketchSaveSlots::sharedSlots();
    for (int i = 0; i < kSketches; ++i) {
      auto slot = slots->newSlot();
      slot->setTitle("Sketch " + std::to_string(i + 1));
      thumbnails.push_back(slot->path() + "/thumbnail.jpg");
      ns_data_write_to_file(jpeg, thumbnails.back(), false);
    }
    slots->saveChanges();
    window = UIWindow::make(CGRectMake(0, 0, 1024, 768));
    window->makeKeyAndVisible();
    gallery = SkGalleryController::make();
    window->setRootViewController(UINavigationController::make(gallery));
    window->layoutIfNeeded();
  }
  ~Library() {
    window = nullptr;
    gallery = nullptr;
    SketchSaveSlots::resetSharedSlots();
    ns_container_set_path("");
    std::filesystem::remove_all(home);
  }
  // A 192 x 144 picture with detail in every block, as a saved sketch's thumbnail.
  static NSAny thumbnailJpeg() {
    UIGraphicsBeginImageContext(CGSizeMake(192, 144));
    CGContextRef c = UIGraphicsGetCurrentContext();
    for (int y = 0; y < 144; y += 4)
      for (int x = 0; x < 192; x += 4) {
        CGContextSetRGBFillColor(c, (x ^ y) / 255.0, x / 192.0, y / 144.0, 1);
        CGContextFillRect(c, CGRectMake(x, y, 4, 4));
      }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return UIImageJPEGRepresentation(image, 0.8);
  }
};

Library& library() {
  static Library lib;
  return lib;
}

void BM_GalleryScrollThroughLibrary(benchmark::State& state) {
  auto& lib = library();
  auto grid = lib.gallery->collectionView();
  const CGFloat row = lib.gallery->collectionViewLayout()->itemSize().height + 10;
  for (auto _ : state) {
    for (CGFloat y = 0; y < grid->contentSize().height; y += row) {
      grid->setContentOffset(CGPointMake(0, y));
      grid->layoutIfNeeded();
    }
    grid->setContentOffset(CGPointZero);
    grid->layoutIfNeeded();
  }
  state.SetItemsProcessed(state.iterations() * kSketches);
}
BENCHMARK(BM_GalleryScrollThroughLibrary)->Unit(benchmark::kMillisecond);

// The reference: read and decode every thumbnail once, into BGRA rows.
void BM_JpegDecodeThumbnails(benchmark::State& state) {
  auto& lib = library();
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    for (const auto& path : lib.thumbnails) {
      const NSAny data = ns_data_with_contents_of_file(path);
      const NSBytes& bytes = data.bytes();
      jpeg_decompress_struct cinfo;
      jpeg_error_mgr err;
      cinfo.err = jpeg_std_error(&err);
      jpeg_create_decompress(&cinfo);
      jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
      jpeg_read_header(&cinfo, TRUE);
      cinfo.out_color_space = JCS_EXT_BGRA;
      jpeg_start_decompress(&cinfo);
      pixels.resize(size_t(cinfo.output_width) * cinfo.output_height * 4);
      while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = pixels.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &r, 1);
      }
      jpeg_finish_decompress(&cinfo);
      jpeg_destroy_decompress(&cinfo);
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kSketches);
}
BENCHMARK(BM_JpegDecodeThumbnails)->Unit(benchmark::kMillisecond);

}  // namespace
