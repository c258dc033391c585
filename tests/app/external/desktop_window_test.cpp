// The application in a desktop window under Xvfb (desktop_window.py drives
// it with xdotool, checks screenshots with PIL and closes the window the
// way a window manager does). A first start on an empty home shows the
// root tabs; a home whose autosave belongs to the active slot opens the
// drawing screen on it, where a pointer drag draws where it went, Ctrl +
// wheel zooms, the undo key command takes a stroke away, and closing and
// starting again brings the drawing back. The screenshots stay in the build
// folder ("desktop_window_shots") for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "canvas/SketchView.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIScreen.h"
#include "tests/support/test_support.h"

namespace {

// What a person who drew and left has in their home: a slot of the library,
// the active one, the autosave of its drawing (a blank canvas the size of
// the window's screen in pixels), and the welcome pages seen.
void leaveAnAutosaveOfTheActiveSlot(const std::string& home) {
  im_set_main_thread();
  ns_container_set_path(home);
  NSUserDefaults::resetStandardUserDefaults();
  SketchSaveSlots::resetSharedSlots();
  SketchSaveSlots::connectCanvas();
  NSUserDefaults::standardUserDefaults()->setObject(
      NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"), "welcome");
  {
    auto slots = SketchSaveSlots::sharedSlots();
    auto slot = slots->newSlot();
    slots->saveChanges();
    slots->setActiveSlotId(NSAny(slot->uuid()));
    // The window lies the screen in landscape.
    const ImDeviceProfile device = im_device_profile();
    const CGFloat w = std::max(device.screenWidth, device.screenHeight);
    const CGFloat h = std::min(device.screenWidth, device.screenHeight);
    const CGFloat scale = UIScreen::mainScreen()->scale();
    auto canvas = SketchView::create(CGRectMake(0, 0, w, h));
    canvas->newSketch(CGSizeMake(w * scale, h * scale));
    canvas->setUuid(slot->uuid());
    ASSERT_TRUE(canvas->autoSave());
    canvas->flushQueue();
    canvas->unload();
  }
  im_run_loop_drain();
  NSUserDefaults::standardUserDefaults()->synchronize();
  SketchSaveSlots::resetSharedSlots();
  NSUserDefaults::resetStandardUserDefaults();
  ns_container_set_path("");
}

TEST(DesktopWindowTest, FirstScreensDrawZoomCloseAndReopenUnderXvfb) {
  inkmoor_test::TempDir dir;
  const std::string shots = std::string(INKMOOR_BINARY_DIR) + "/desktop_window_shots";
  std::filesystem::remove_all(shots);
  const std::string home = (dir.path() / "home").string();
  const std::string fresh = (dir.path() / "fresh").string();
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(fresh);
  leaveAnAutosaveOfTheActiveSlot(home);
  std::string output;
  const int rc = inkmoor_test::runCommand(std::string("/usr/bin/python3 '") + INKMOOR_SOURCE_DIR +
                                              "/tests/app/external/desktop_window.py' '" + INKMOOR_APP_PROGRAM +
                                              "' '" + home + "' '" + shots + "' '" + fresh + "'",
                                          &output);
  std::printf("%s\nscreenshots in %s\n", output.c_str(), shots.c_str());
  EXPECT_EQ(rc, 0) << output;
}

}  // namespace
