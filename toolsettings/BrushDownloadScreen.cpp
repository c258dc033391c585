// The factory hook of the "Add Brush" screen: one process-wide function,
// set and read on the main thread.
#include "toolsettings/BrushDownloadScreen.h"

#include "platform/uikit/UIViewController.h"

namespace {

BrushDownloadScreen::Factory& download_screen_factory() {
  static BrushDownloadScreen::Factory factory;
  return factory;
}

}  // namespace

std::shared_ptr<UIViewController> BrushDownloadScreen::make(std::weak_ptr<BrushDownloadTableDelegate> delegate,
                                                            long mode, const std::string& title) {
  const Factory& factory = download_screen_factory();
  return factory ? factory(std::move(delegate), mode, title) : nullptr;
}

void BrushDownloadScreen::setFactory(Factory factory) { download_screen_factory() = std::move(factory); }
