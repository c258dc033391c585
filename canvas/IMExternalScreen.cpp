#include "canvas/IMExternalScreen.h"

IMExternalScreen::IMExternalScreen(CGRect frame)
    : UIView(frame), _metalLayer(std::make_shared<IMExternalScreenLayer>()) {}

void IMExternalScreen::updateRect(CGRect rect, gpu_texture texture) {
  _metalLayer->resize(bounds().size);
  _metalLayer->updateRect(rect, texture);
}
