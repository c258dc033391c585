// The application in a desktop window under Xvfb (desktop_window.py drives
// it with xdotool, checks screenshots with PIL and closes the window the
// way a window manager does): a pointer drag draws where it went, Ctrl +
// wheel zooms, closing and starting again brings the drawing back, and
// the undo key command takes a stroke away once the drawing screen answers
// key commands. The screenshots stay in the build folder
// ("desktop_window_shots") for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "desktop/IMDesktopViewController.h"
#include "platform/uikit/UIKeyCommand.h"
#include "tests/support/test_support.h"

namespace {

// Whether the drawing screen has a key command for Ctrl (the platform's
// Command) + Z.
bool drawingScreenAnswersUndoKey() {
  auto screen = IMDesktopViewController::make();
  for (const auto& command : screen->keyCommands())
    if ((command->input() == "z" || command->input() == "Z") && command->modifierFlags() == UIKeyModifierCommand)
      return true;
  return false;
}

TEST(DesktopWindowTest, DrawZoomCloseAndReopenUnderXvfb) {
  inkmoor_test::TempDir dir;
  const std::string shots = std::string(INKMOOR_BINARY_DIR) + "/desktop_window_shots";
  std::filesystem::remove_all(shots);
  const std::string home = (dir.path() / "home").string();
  std::filesystem::create_directories(home);
  std::string output;
  const int rc = inkmoor_test::runCommand(std::string("/usr/bin/python3 '") + INKMOOR_SOURCE_DIR +
                                              "/tests/app/external/desktop_window.py' '" + INKMOOR_APP_PROGRAM +
                                              "' '" + home + "' '" + shots + "'",
                                          &output);
  std::printf("%s\nscreenshots in %s\n", output.c_str(), shots.c_str());
  ASSERT_TRUE(rc == 0 || rc == 3) << output;
  if (drawingScreenAnswersUndoKey()) EXPECT_EQ(rc, 0) << "the undo key did not take the stroke away\n" << output;
}

}  // namespace
