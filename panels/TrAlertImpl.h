#pragma once
// Forwards the text typed into an older-style alert to a plain callback:
// whichever button is pressed, the text of the alert's first field goes to
// `cb` with the cookie.
#include "platform/uikit/UIAlertView.h"

class TrAlertImpl : public UIAlertViewDelegate {
 public:
  using Callback = void (*)(void* cookie, const char* text);
  TrAlertImpl(Callback cb, void* cookie) : cb_(cb), cookie_(cookie) {}
  void alertViewClickedButtonAtIndex(UIAlertView& alert, long index) override;

 private:
  Callback cb_;
  void* cookie_;
};
