#pragma once
// Settings of the selection tool (tool 7): the selection panel's scope,
// whose "mode" ("replace", "add", "subtract", ...) says how a new lasso
// combines with the current selection. The canvas reads it; the tool only
// holds it. The panel's operation buttons post
// IMSelectOperationNotification with the operation word as object.
#include <cstdint>
#include <string>

#include "platform/foundation/ns_any.h"
#include "brushes/settings/BrushSettingsBase.h"

// Object: "clear", "invert", "layer", "expand", "contract" or "border".
inline constexpr const char* IMSelectOperationNotification = "IMSelectOperationNotification";

class BrushSelectSettings : public BrushSettingsBase {
 public:
  enum Mode : int32_t { kReplace = 0, kAdd = 1, kSubtract = 2 };

  // The scope starts with "mode" = "replace".
  BrushSelectSettings();

  // The panel's values dictionary (shared: the panel edits it in place).
  const NSAny& scope() const { return scope_; }
  int tool() const override { return 7; }

  // The scope's "mode" as 0 replace, 1 add, 2 subtract (a word or a
  // number; anything else replaces).
  int32_t mode() const;
  // Stores 0, 1 or 2 as its word; any other number changes nothing.
  void setMode(int32_t mode);
  // What an operation button does: posts the word.
  static void postOperation(const std::string& operation);

 private:
  NSAny scope_;
};
