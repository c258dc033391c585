#pragma once
// The sharing screens in a fresh container: an application, a themed key
// window with a plain root controller, animations that end at once, the
// save-slot library, and readers for the alerts that came up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "documents/IMSketchFileWriter.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIWindow.h"
#include "tests/documents/screens/stats_screen_fixture.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"
#include "util/image.h"

namespace share_fixture {

namespace fs = std::filesystem;

class ShareScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    SketchSaveSlots::resetSharedSlots();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    UIView::setAnimationsCompleteImmediately(true);
    stats_screen_fixture::theme();
    IMStyle::setColor(color_from_rgb_hex(0x2c2c2c), kIMStyleBtnDefaultBg);
    IMStyle::applyGlobalAppearances();
    window_ = UIWindow::make(CGRectMake(0, 0, 1024, 768));
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    fs::create_directories(documents());
  }
  void TearDown() override {
    im_run_loop_drain();
    for (auto& alert : UIAlertView::visibleAlertViews()) alert->dismissWithClickedButtonIndex(0, false);
    window_->setRootViewController(nullptr);
    root_.reset();
    window_.reset();
    im_run_loop_drain();
    UIView::setAnimationsCompleteImmediately(false);
    UIApplication::setSharedApplication(nullptr);
    SketchSaveSlots::resetSharedSlots();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
  }

  static std::string documents() { return Util::getPublicDocsDir(); }
  // "title: message" of the alert controller on top, "" when none is up.
  static std::string topAlert() {
    auto alert = std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
    return alert ? alert->title() + ": " + alert->message() : "";
  }
  // A single-file document at `path` with a thumbnail of one colour; with
  // `settings` false it has no settings and no import takes it.
  static void writeDocument(const std::string& path, bool settings = true, uint32_t argb = 0xff3070c0) {
    fs::create_directories(fs::path(path).parent_path());
    IMSketchFileWriter writer(path, IMSketchFileWriter::kFormatFile);
    if (settings) writer.writeSettings(NSAny::dictionary({{"LayerCount", 1}, {"Width", 64}, {"Height", 48}}));
    CGContextRef c = bitmap_context_create(64, 48);
    auto* px = static_cast<uint32_t*>(CGBitmapContextGetData(c));
    std::fill(px, px + CGBitmapContextGetBytesPerRow(c) / 4 * 48, argb);
    writer.writeThumbnail(UIImageJPEGRepresentation(UIImage::imageWithCGImage(CGBitmapContextCreateImage(c), 1), 0.9));
    ASSERT_TRUE(writer.finish()) << path;
  }
  static size_t sketchCount() { return SketchSaveSlots::queryAllSketchSlots().size(); }

  inkmoor_test::TempDir home_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> root_;
};

}  // namespace share_fixture
