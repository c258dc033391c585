/*
 * Translates the selection mode between its number and the word kept in the scope dictionary, and
 * posts panel operations as notifications. The dictionary is the only place the mode is stored, so
 * mode() reads it anew on each call.
 */
#include "brushes/settings/BrushSelectSettings.h"

#include "platform/foundation/ns_notification_center.h"

BrushSelectSettings::BrushSelectSettings() : scope_(NSAny::dictionary({{"mode", "replace"}})) {}

int32_t BrushSelectSettings::mode() const {
  const NSAny value = scope_["mode"];
  if (value.isString()) {
    if (value.string() == "add") return kAdd;
    if (value.string() == "subtract") return kSubtract;
    return kReplace;
  }
  // Numbers are accepted beside words, but only 1 and 2 count; 0 or 5 falls through to replace.
  if (value.isNumber() && (value.intValue() == kAdd || value.intValue() == kSubtract)) return value.intValue();
  return kReplace;
}

void BrushSelectSettings::setMode(int32_t mode) {
  if (mode < kReplace || mode > kSubtract) return;
  scope_.setObject(NSAny(mode == kAdd ? "add" : mode == kSubtract ? "subtract" : "replace"), "mode");
}

void BrushSelectSettings::postOperation(const std::string& operation) {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMSelectOperationNotification, NSAny(operation));
}
