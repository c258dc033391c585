#pragma once
// The world of a community browser or upload sheet test: the fake service
// as the community, a window on a virtual clock with a root controller to
// present from, the save-slot library and defaults in the test's home, the
// photo library in a folder of the test's, the network forced reachable,
// and a page model answering the pages' scripts.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "community/IMWebViewController.h"
#include "documents/SketchSaveSlots.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/SKStoreProductViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/WKWebView.h"
#include "tests/community/community_fixture.h"
#include "util/UIColorAdditions.h"

namespace inkmoor_test {

class WebScreenTest : public CommunityTest {
 protected:
  void SetUp() override {
    CommunityTest::SetUp();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    NSUserDefaults::resetStandardUserDefaults();
    SketchSaveSlots::resetSharedSlots();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    NetworkReachability::setForcedReachable(true);
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder((home_.path() / "Photos").string());
    IMStyle::setColor(color_from_rgb_hex(0x1e1e1e), kIMStyleBodyBg);
    IMStyle::setColor(color_from_rgb_hex(0xc30c2b), kIMStyleAccent);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleTextColor);
    IMNetwork::installResourceLookup();  // the card pages' layouts
    window_ = UIWindow::make(CGRectMake(0, 0, 1024, 768));
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    im_run_loop_run_for(1);
    SKStoreProductViewController::productLoader() = nullptr;
    window_.reset();
    root_.reset();
    IMPanelHost::resourceJson() = nullptr;
    IMNetwork::clearMemory();
    im_run_loop_drain();
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder("");
    NetworkReachability::setForcedReachable(std::nullopt);
    UIApplication::setSharedApplication(nullptr);
    SketchSaveSlots::resetSharedSlots();
    NSUserDefaults::resetStandardUserDefaults();
    im_clock_set(nullptr);
    CommunityTest::TearDown();
  }

  // The page model: every script is recorded by the web view; these answer.
  static void answerScripts(WKWebView& web, std::map<std::string, NSAny> answers) {
    web.setScriptResponder([answers](const std::string& script) -> std::optional<WKScriptAnswer> {
      for (const auto& [prefix, value] : answers) {
        if (script.rfind(prefix, 0) == 0) return WKScriptAnswer{value, std::nullopt};
      }
      return WKScriptAnswer{NSAny(), std::nullopt};
    });
  }
  // Runs the main loop until the web view shows a page whose address holds `pathPart`.
  bool waitForPage(WKWebView& web, const std::string& pathPart) {
    return waitUntil([&] { return !web.isLoading() && web.URL() && web.URL()->absoluteString().find(pathPart) != std::string::npos; });
  }
  // "title: message" of the alert on top, or "".
  std::string topAlert() const {
    auto top = root_->topPresentedViewController();
    auto alert = std::dynamic_pointer_cast<UIAlertController>(top);
    return alert ? alert->title() + ": " + alert->message() : "";
  }
  bool waitForAlert() {
    return waitUntil([&] { return !topAlert().empty(); });
  }
  // Taps the alert's button with that title.
  void tapAlertButton(const std::string& title) {
    auto alert = std::dynamic_pointer_cast<UIAlertController>(root_->topPresentedViewController());
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->tapActionWithTitle(title)) << title;
    im_run_loop_run_for(1);
  }
  std::vector<std::string> opened() const { return UIApplication::sharedApplication()->openedURLs(); }
  static std::vector<std::string> filesUnder(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      out.push_back(it->path().string());
    }
    return out;
  }

  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> root_;
};

}  // namespace inkmoor_test
