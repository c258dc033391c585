#pragma once
// Settings of the text tool (tool 11): size, opacity, font name,
// alignment (0 left, 1 centre, 2 right, 3 justified), tracking and
// leading, kept twice: in typed properties and in the values dictionary
// that the parameter panel edits and "prefsText2.json" in the temporary
// folder stores.
#include <memory>
#include <string>

#include "brushes/settings/TextSettingsTarget.h"
#include "platform/foundation/ns_any.h"
#include "brushes/settings/BrushSettingsBase.h"

class BrushTextSettings : public BrushSettingsBase {
 public:
  // Change bits of applyValues: what the text being edited must restyle.
  enum : unsigned {
    kChangedAlign = 1,
    kChangedFont = 4,
    kChangedOpacity = 8,
    kChangedSize = 16,
    kChangedTracking = 32,
    kChangedLeading = 64,
  };

  BrushTextSettings();

  const std::string& font() const { return font_; }
  void setFont(std::string font) { font_ = std::move(font); }
  unsigned align() const { return align_; }
  void setAlign(unsigned v) { align_ = v; }
  double tracking() const { return tracking_; }
  void setTracking(double v) { tracking_ = v; }
  double leading() const { return leading_; }
  void setLeading(double v) { leading_ = v; }
  // The values dictionary (shared: the panel edits it in place).
  const NSAny& values() const { return values_; }

  int tool() const override { return 11; }
  // The base behaviour; the dictionary takes a new value as a float.
  void setSize(float size) override;
  void setOpacity(float opacity) override;
  // Copies the dictionary into the properties and tells the text being
  // edited what changed (also when nothing did).
  void applyValues();
  // The text being edited, while a text layer is open.
  std::shared_ptr<TextSettingsTarget> textController() const { return textController_.lock(); }
  void setTextController(std::weak_ptr<TextSettingsTarget> controller) { textController_ = std::move(controller); }
  // Takes the alignment, font, size, tracking and leading of the edited
  // text's selection into the values, without restyling the text.
  void takeSelectionStyle();
  // Takes the file's values for the keys the dictionary has, then applies.
  void settingsLoad();
  void settingsSave() override;

 protected:
  // applyValues' work: the bits of the values that changed.
  unsigned applyValuesCollectingChanges();

 private:
  std::string font_ = "Helvetica";
  unsigned align_ = 0;
  double tracking_ = 0, leading_ = 0;
  NSAny values_;
  std::weak_ptr<TextSettingsTarget> textController_;
};
