#pragma once
// Sketches with real layer files for the export tests: a library in a
// temporary home, sketches of a given size with coloured rectangles on
// their first layers (the rest transparent), a scripted format choice, and
// the batch and share sheet watched through the gallery.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gallery/SkExportBatch.h"
#include "gallery/SkSketchExportOperation.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/cg/cg_context.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/solid_png.h"
#include "util/UIColorAdditions.h"
#include "util/json_file.h"

class GalleryExportTest : public GalleryLibraryTest {
 public:
  struct Rect {
    int x, y, w, h;
    uint32_t rgb;
  };

 protected:

  void SetUp() override {
    GalleryLibraryTest::SetUp();
    darkTheme();
    IMPanelHost::resourceJson() = [](const std::string& layout) {
      return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
    };
    gallery_ = SkGalleryController::make();
    showInTabs(gallery_);
  }
  void TearDown() override {
    im_run_loop_run_until([] { return false; }, 0.5);  // lets late workers finish
    im_dispatch_wait_idle(30);
    im_run_loop_drain();
    gallery_.reset();
    IMPanelHost::resourceJson() = nullptr;
    GalleryLibraryTest::TearDown();
  }

  // A sketch of `width` × `height` whose layer i holds rects[i] (a layer
  // without one is transparent), with a thumbnail unless told not to.
  static std::shared_ptr<Slot> drawing(const std::string& title, int width, int height, const std::vector<Rect>& rects,
                                       bool thumbnail = true, const std::shared_ptr<Slot>& parent = nullptr) {
    auto s = sketch(title, parent, false);
    std::filesystem::create_directories(s->path());
    NSAny settings = NSAny::dictionary({{"Width", width}, {"Height", height}, {"LayerCount", 3}});
    for (int i = 0; i < 3; ++i) {
      settings.setObject(true, "Visible" + std::to_string(i));
      settings.setObject(NSAny::string("Layer " + std::to_string(i + 1)), "Name" + std::to_string(i));
    }
    ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0),
                          s->path() + "/settings.plist", true);
    for (size_t i = 0; i < rects.size(); ++i)
      ns_data_write_to_file(layerPng(width, height, rects[i]), s->path() + "/" + std::to_string(i) + ".png", true);
    if (thumbnail) {
      auto thumb = UIImage::imageWithData(NSAny::data(inkmoor_test::solidPng(40, 30, 0x3366cc)));
      ns_data_write_to_file(UIImageJPEGRepresentation(thumb, 0.8), s->path() + "/thumbnail.jpg", true);
    }
    return s;
  }
  static NSAny layerPng(int width, int height, const Rect& r) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), false, 1);
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), color_from_rgb_hex(r.rgb)->CGColor());
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(r.x, r.y, r.w, r.h));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return UIImagePNGRepresentation(image);
  }
  static std::string exportFolder() { return NSTemporaryDirectory() + "export"; }
  static std::set<std::string> exported() {
    std::set<std::string> names;
    if (!std::filesystem::exists(exportFolder())) return names;
    for (const auto& e : std::filesystem::directory_iterator(exportFolder())) names.insert(e.path().filename().string());
    return names;
  }
  // The shown alert (the top-most controller), or null.
  static std::shared_ptr<UIAlertController> alert() {
    return std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  }
  // Shares from the gallery and answers the format question with `choice`.
  void share(const std::vector<std::shared_ptr<Slot>>& slots, const std::string& choice) {
    gallery_->shareSlots(slots, {}, [this] { ++completions_; });
    im_run_loop_drain();
    auto question = alert();
    ASSERT_TRUE(question);
    ASSERT_TRUE(question->tapActionWithTitle(choice));
  }
  // Runs until the share sheet is up or the completion ran.
  bool runToSheet() {
    return im_run_loop_run_until(
        [this] { return (gallery_->shareSheet() && gallery_->shareSheet()->presentingViewController()) || completions_; },
        120);
  }
  // Drains the main queue (no clock change) until the condition holds.
  static bool drainUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 12000; ++i) {
      im_run_loop_drain();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::shared_ptr<SkGalleryController> gallery_;
  int completions_ = 0;
};
