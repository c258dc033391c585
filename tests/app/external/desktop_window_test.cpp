// The application in a desktop window under Xvfb (desktop_window.py drives
// it with xdotool, checks screenshots with PIL and closes the window the
// way a window manager does): a pointer drag draws where it went, Ctrl +
// wheel zooms, the undo key command takes a stroke away, and closing and
// starting again brings the drawing back. The screenshots stay in the build folder
// ("desktop_window_shots") for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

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
  EXPECT_EQ(rc, 0) << output;
}

}  // namespace
