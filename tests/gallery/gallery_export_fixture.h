#pragma once
// The export tests' world: the library fixture's drawings, a scripted
// format choice, and the batch and share sheet watched through the gallery.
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
