/*
 * Passes the callback a pointer into a local string, valid only during the call; without a field
 * the text is empty.
 */
#include "panels/TrAlertImpl.h"

#include "platform/uikit/UITextField.h"

void TrAlertImpl::alertViewClickedButtonAtIndex(UIAlertView& alert, long) {
  auto field = alert.textFieldAtIndex(0);
  std::string text = field ? field->text() : std::string();
  if (cb_) cb_(cookie_, text.c_str());
}
