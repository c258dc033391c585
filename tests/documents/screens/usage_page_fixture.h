#pragma once
// The usage page over a plain root view controller in a themed window,
// with the application's folders in a fresh container and files of known
// sizes in each of them.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "documents/screens/IMUsageStats.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/NSURLCache.h"
#include "tests/documents/screens/stats_screen_fixture.h"
#include "tests/support/test_support.h"
#include "tests/uikit/uikit_fixture.h"
#include "util/json_file.h"

class UsagePageTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(1 << 20, 1 << 20, "nsurlcache"));
    stats_screen_fixture::theme();
    IMStyle::setColor(color_from_rgb_hex(0x3a3a3a), kIMStyleBtnDefaultBg);
    IMStyle::applyGlobalAppearances();
    IMPanelHost::resourceJson() = [](const std::string& layout) {
      return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
    };
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
    window_->layoutIfNeeded();
  }
  void TearDown() override {
    im_dispatch_wait_idle(30);
    im_run_loop_drain();
    window_->setRootViewController(nullptr);
    root_.reset();
    IMPanelHost::resourceJson() = nullptr;
    NSURLCache::setSharedURLCache(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
    UIKitTest::TearDown();
  }

  static void put(const std::filesystem::path& path, size_t bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'u');
  }
  // Files (some in sub-folders) in every measured folder, each folder's
  // total different from the others'.
  static void fillFolders() {
    const auto f = IMUsageStats::folders();
    put(f.sketches + "/slot-a/0.png", 5000);
    put(f.brushes + "/Pencil.inkmoorpreset", 700);
    put(f.shared + "/Shared.png", 1234);
    put(f.temporary + "/temp_1", 321);
    put(f.temporary + "/export/a.png", 4321);
    for (size_t i = 0; i < f.caches.size(); ++i) {
      put(f.caches[i] + "/e" + std::to_string(i), 100 * (i + 1));
      put(f.caches[i] + "/deep/er/f" + std::to_string(i), 1000 * (i + 1));
    }
  }

  // Opens the page and runs until its first figures are in.
  std::shared_ptr<IMDeckController> openMeasured() {
    auto page = IMUsageStats::present(root_);
    EXPECT_TRUE(im_run_loop_run_until([&] { return page->scope()["free"].isNumber(); }, 30));
    return page;
  }

  inkmoor_test::TempDir home_;
  std::shared_ptr<UIViewController> root_;
};
