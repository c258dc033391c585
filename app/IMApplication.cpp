#include "app/IMApplication.h"

#include "app/IMStylus.h"

void IMApplication::sendEvent(const std::shared_ptr<UIEvent>& event) {
  const auto stylus = IMStylus::sharedNoCreate();
  if (stylus && stylus->stylusAvailable() && stylus->jotEnabled()) touchTypeIdentifier()->classifyEvent(event);
  UIApplication::sendEvent(event);
}

const std::shared_ptr<JotTouchClassifier>& IMApplication::touchTypeIdentifier() {
  if (!touchTypeIdentifier_) touchTypeIdentifier_ = JotKit::shared()->touchClassifier();
  return touchTypeIdentifier_;
}
