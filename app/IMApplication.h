#pragma once
// The application object: before the platform dispatches an event, the Jot
// kit's touch classifier sees it while a Jot stylus is switched on, so the
// kit can tell the stylus's touches from the fingers'.
#include <memory>

#include "platform/uikit/UIApplication.h"

class JotTouchClassifier;

class IMApplication : public UIApplication {
 public:
  void sendEvent(const std::shared_ptr<UIEvent>& event) override;
  // The Jot kit's classifier, taken from the kit on first use.
  const std::shared_ptr<JotTouchClassifier>& touchTypeIdentifier();
  void setTouchTypeIdentifier(std::shared_ptr<JotTouchClassifier> classifier) {
    touchTypeIdentifier_ = std::move(classifier);
  }

 private:
  std::shared_ptr<JotTouchClassifier> touchTypeIdentifier_;
};
