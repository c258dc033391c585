/*
 * Builds a complete drawing screen on a simulated device, so that tests can work the shortcut
 * strip as part of the running app. SetUp only installs the preset store and the two recorders; a
 * test may then prepare files and presets before it calls show, which creates the application,
 * window and screen. openPanel brings up the strip through the same notification the tools button
 * posts, and toasts and "shortcut" events collect in two vectors for the test to read. TearDown
 * closes what is still presented, releases the screen and unhooks the recorders, because both of
 * them hold a pointer to the test object.
 */
#pragma once
// The drawing screen of a tablet or a phone as the key window's root, with
// the preset store installed, the toasts and analytics events it raised,
// and helpers to open the shortcut panel, write its file and make Brush
// presets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/IMSettingsController.h"
#include "brushes/settings/BrushPresetStore.h"
#include "brushes/settings/BrushPresetSettings.h"
#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopViewController.h"
#include "desktop/IMShortcutPanel.h"
#include "documents/Util.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"
#include "util/json_file.h"

namespace shortcut_fixture {

namespace fs = std::filesystem;

class ShortcutScreenTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    // Cleared before the install, so presets cached by an earlier test are not found in this one.
    ToolPresets::resetCaches();
    ToolPresets::install();
    toasts_.clear();
    // The token is kept because the observer can only be removed with it. The handler writes into
    // this object, so it must not outlive the test.
    toastToken_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        IMAppDesktopNotification, NSAny(), [this](const NSNotification& note) {
          // A toast whose object is not text is still recorded, under a marker, so it cannot pass
          // for silence.
          toasts_.push_back(note.object().isString() ? note.object().string() : "<not text>");
        });
    // One hook receives every analytics event of the canvas host; only those named "shortcut" are
    // kept, and only their parameters.
    SketchViewHost::analyticsEvent() = [this](const std::string& name, const NSAny& parameters) {
      if (name == "shortcut") events_.push_back(parameters);
    };
  }
  void TearDown() override {
    // Skipped by tests that never called show and therefore have no screen.
    if (screen_) {
      screen_->popoverKill();
      if (screen_->presentedViewController()) screen_->dismissViewControllerAnimated(false);
      // Lets dismissals finish before the canvas queue is flushed and the screen released.
      im_run_loop_run_for(0.3);
      if (screen_->sketchView()) screen_->sketchView()->flushQueue();
    }
    screen_.reset();
    window_.reset();
    NSNotificationCenter::defaultCenter()->removeObserver(toastToken_);
    // Cleared for the same reason as the observer: the closure captures this test object.
    SketchViewHost::analyticsEvent() = nullptr;
    UIApplication::setSharedApplication(nullptr);
    // Thumbnail work must be over before the preset store is taken away below.
    ToolPreset::waitForThumbnails();
    BrushPresetStore::setShared(nullptr);
    ToolPresets::resetCaches();
    UIDevice::resetCurrentDevice();
    // The base goes last, mirroring SetUp, where it goes first.
    SketchViewTest::TearDown();
  }

  // Takes a stock tablet or phone profile and overrides its size, with scale 1 so that points
  // equal pixels. The profile is set before the resets, so the device and desktop objects created
  // next read the new values.
  static void useDevice(bool pad, CGSize size) {
    ImDeviceProfile profile = pad ? im_device_pad_mini() : im_device_phone();
    profile.screenWidth = size.width;
    profile.screenHeight = size.height;
    profile.screenScale = 1;
    profile.systemVersion = "15.0";
    im_device_set_profile(profile);
    UIDevice::resetCurrentDevice();
    IMDesktop::resetSharedDesktop();
  }

  // The drawing screen of that device over the whole window.
  void show(bool pad, CGSize size) {
    // The device comes first because the defaults, the theme, the window and the screen are all
    // set up on top of it.
    useDevice(pad, size);
    AppDelegate::registerDefaults();
    IMSettingsController::updateDerivedThemeColors();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, size.width, size.height));
    window_->makeKeyAndVisible();
    screen_ = IMDesktopViewController::make();
    window_->setRootViewController(screen_);
    // Called explicitly, and the run loop is drained afterwards, so work the screen queues while
    // appearing is done when show returns.
    screen_->viewWillAppear(false);
    im_run_loop_drain();
  }

  // The screen's shortcut panel (nullptr when none shows).
  std::shared_ptr<IMShortcutPanel> shownPanel() const {
    // Looks only at direct subviews of the screen's view. Needs show to have been called.
    for (const auto& sub : screen_->view()->subviews())
      if (auto panel = std::dynamic_pointer_cast<IMShortcutPanel>(sub)) return panel;
    return nullptr;
  }
  // Toggles the panel as the tools button does.
  static void toggleTools() {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppToolsShowNotification);
  }
  std::shared_ptr<IMShortcutPanel> openPanel() {
    // The notification toggles, so it is posted only when no strip shows; otherwise it would put
    // the open one away.
    if (!shownPanel()) toggleTools();
    return shownPanel();
  }

  static std::string shortcutsPath() { return (fs::path(Util::getPrivateDocsDir()) / "shortcuts").string(); }
  // Writes the text as given, without parsing it, so tests can supply broken JSON. The temporary
  // stream closes at the end of the statement, so the file is complete on return.
  static void writeShortcuts(const std::string& json) {
    fs::create_directories(Util::getPrivateDocsDir());
    std::ofstream(shortcutsPath(), std::ios::binary) << json;
  }
  // A custom Brush preset folder with that name and tags.
  static std::string makeBrushPreset(const std::string& name, const NSAny& tags = NSAny::array()) {
    const fs::path folder = fs::path(Util::getPrivateDocsDir()) / "Presets" / "Brush" / name;
    fs::create_directories(folder);
    json_save_file_pretty((folder / "settings.json").string(),
                          NSAny::dictionary({{"presetName", name}, {"presetTool", "Brush"}, {"tags", tags}}));
    // Drops the cached Brush list, so a preset made in the middle of a test is picked up. The
    // returned folder path is what a slot stores under "preset".
    ToolPresets::cacheInvalidatePresetsForTool("Brush");
    return folder.string();
  }
  // What a slot holds: its tool (with " + preset" when it has one) or its command.
  static std::string held(const NSAny& entry) {
    // A command wins over a tool. {"command":"undo"} gives "undo", an Eraser slot with a preset
    // gives "Eraser + preset", and an entry with neither gives "?".
    if (!entry.isDictionary()) return "<not an entry>";
    if (entry["command"].isString()) return entry["command"].string();
    std::string out = entry["tool"].isString() ? entry["tool"].string() : "?";
    if (entry["preset"].isString()) out += " + preset";
    return out;
  }
  std::string currentPreset() const {
    auto settings = std::dynamic_pointer_cast<BrushPresetSettings>(screen_->sketchView()->getBrushSettings());
    // Empty when the current tool's settings are not of the preset kind.
    return settings ? settings->presetPath() : std::string();
  }

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<IMDesktopViewController> screen_;
  std::vector<std::string> toasts_;
  std::vector<NSAny> events_;
  NSNotificationObserverToken toastToken_;
};

}  // namespace shortcut_fixture
