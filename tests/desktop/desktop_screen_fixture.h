#pragma once
// The drawing screen's controller as the root view controller of a key
// window over a small canvas, with the analytics events it logged, and
// helpers to run a menu row, save, save a copy and leave as a person would.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "community/IMWebViewController.h"
#include "desktop/IMDesktopView.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "live/LiveStream.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace desktop_screen_fixture {

namespace fs = std::filesystem;

constexpr uint32_t kRed = 0xFFFF0000;

class DesktopControllerTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    SketchSaveSlots::resetSharedSlots();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 400, 700));
    window_->makeKeyAndVisible();
    SketchViewHost::analyticsEvent() = [this](const std::string& name, const NSAny& parameters) {
      events_.emplace_back(name, parameters);
    };
    // The window is larger than the 160 x 120 screen, so its safe area is
    // not a device's: the tablet's size bar starts closed, out of the way.
    NSUserDefaults::standardUserDefaults()->setBool(false, "sizeFloaterExpanded");
    screen_ = IMDesktopViewController::make();
    window_->setRootViewController(screen_);
    screen_->viewWillAppear(false);
    im_run_loop_drain();
  }
  void TearDown() override {
    if (screen_->sketchView()) screen_->sketchView()->flushQueue();
    im_run_loop_drain();
    LiveStream::setStreamingCheck(nullptr);
    SketchViewHost::analyticsEvent() = nullptr;
    // A shown panel and the screen hold each other until it is closed.
    screen_->popoverKill();
    if (screen_->presentedViewController()) screen_->dismissViewControllerAnimated(false);
    im_run_loop_run_for(0.5);  // animations hold what they animate until they end
    std::weak_ptr<IMDesktopViewController> gone = screen_;
    screen_.reset();
    window_.reset();
    EXPECT_TRUE(gone.expired()) << "the screen outlived its window";
    window_.reset();
    UIApplication::setSharedApplication(nullptr);
    SketchSaveSlots::resetSharedSlots();
    SketchViewTest::TearDown();
  }

  // Opens the menu afresh and runs the row for `word`, as a tap on it does.
  void tapRow(const std::string& word) {
    screen_->popoverKill();
    screen_->handleMenuTapped(screen_->actionsButton());
    auto page = screen_->menuPage();
    ASSERT_TRUE(page);
    page->deck()->runBlockForAction(word);
    im_run_loop_drain();
  }
  // Runs the main queue until `done` holds (false when it never did).
  static bool runUntil(const std::function<bool()>& done) { return im_run_loop_run_until(done, 120); }
  // Every pixel of the layer, row by row.
  static std::vector<uint32_t> pixels(SketchView& canvas, uint32_t layer) {
    const CGSize size = canvas.getCanvasSize();
    std::vector<uint32_t> px(size_t(size.width) * size_t(size.height));
    canvas.getLayer(layer)->getBitsInRect(CGRectMake(0, 0, size.width, size.height), px.data());
    return px;
  }
  static std::set<std::string> files(const std::string& folder) {
    std::set<std::string> out;
    if (!fs::exists(folder)) return out;
    for (auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
  }
  static std::string lastSlotUuid() {
    const NSAny uuid = NSUserDefaults::standardUserDefaults()->objectForKey("IMLastSlotUUID");
    return uuid.isString() ? uuid.string() : std::string();
  }
  size_t eventCount(const std::string& name) const {
    size_t n = 0;
    for (auto& e : events_) n += e.first == name;
    return n;
  }
  // Saves and waits; whether the caller's block ran.
  bool save() {
    bool done = false;
    screen_->saveWithCompletion([&] { done = true; });
    runUntil([&] { return done; });
    im_run_loop_drain();
    return done;
  }
  // Answers the title prompt of a copy with `text` (nothing when empty);
  // the proposed title.
  std::string saveCopy(const std::string& text, bool* done) {
    screen_->saveAsCopyWithCompletion([done] { *done = true; });
    im_run_loop_run_for(0.5);
    auto prompt = std::dynamic_pointer_cast<UIAlertController>(screen_->presentedViewController());
    EXPECT_TRUE(prompt);
    if (!prompt || prompt->textFields().empty()) return "";
    const std::string proposed = prompt->textFields()[0]->text();
    prompt->textFields()[0]->setText(text);
    prompt->tapActionWithTitle("OK");
    runUntil([&] { return *done; });
    im_run_loop_drain();
    return proposed;
  }

  // Leaves with files limited to 1 KB; whether the screen stayed, with the
  // canvas and its changes, and nothing asked for the gallery.
  bool leaveUnderFileLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    int posted = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        IMAppSavedSketchesNotification, NSAny(), [&](const NSNotification&) { ++posted; });
    std::string error;
    SketchViewHost::alertShow() = [&](const std::string& title, const std::string&) { error = title; };
    auto canvas = screen_->sketchView();
    screen_->exitTapped();
    // The save's layer export needs the main queue: keep it turning (never
    // block it in flushQueue) until the save has finished and reported.
    const bool finished =
        runUntil([&] { return !error.empty() && canvas->operationQueue()->operationCount() == 0; });
    im_run_loop_run_for(0.5);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    return finished && error == "Error" && posted == 0 && screen_->sketchView() == canvas &&
           canvas->unsavedChanges();
  }

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<IMDesktopViewController> screen_;
  std::vector<std::pair<std::string, NSAny>> events_;
};

}  // namespace desktop_screen_fixture
