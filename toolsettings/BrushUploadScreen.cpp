// The factory hook of the brush upload sheet: one process-wide function,
// set and read on the main thread.
#include "toolsettings/BrushUploadScreen.h"

#include "platform/uikit/UIViewController.h"

namespace {

BrushUploadScreen::Factory& upload_screen_factory() {
  static BrushUploadScreen::Factory factory;
  return factory;
}

}  // namespace

std::shared_ptr<UIViewController> BrushUploadScreen::make(BrushUpload upload) {
  const Factory& factory = upload_screen_factory();
  return factory ? factory(std::move(upload)) : nullptr;
}

void BrushUploadScreen::setFactory(Factory factory) { upload_screen_factory() = std::move(factory); }
