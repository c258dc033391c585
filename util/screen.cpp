#include "util/screen.h"

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

CGSize screen_size() { return UIScreen::mainScreen()->bounds().size; }

CGSize key_window_size() {
  const auto window = UIApplication::sharedApplication()->keyWindow();
  return window ? window->bounds().size : CGSize{};
}

bool is_landscape() {
  return UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
}

bool show_status_bar() { return true; }
