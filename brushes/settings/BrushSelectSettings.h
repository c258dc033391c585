#pragma once
// Settings of the selection tool (tool 7): the selection panel's scope,
// whose "mode" ("replace", "add", "subtract", ...) says how a new lasso
// combines with the current selection. The canvas reads it; the tool only
// holds it.
#include "platform/foundation/ns_any.h"
#include "brushes/settings/BrushSettingsBase.h"

class BrushSelectSettings : public BrushSettingsBase {
 public:
  // The scope starts with "mode" = "replace".
  BrushSelectSettings();

  // The panel's values dictionary (shared: the panel edits it in place).
  const NSAny& scope() const { return scope_; }
  int tool() const override { return 7; }

 private:
  NSAny scope_;
};
