#pragma once
// What the text tool's settings ask of the text being edited: the drawing
// screen's text editor fills it and registers itself with the settings
// while a text layer is edited, so the settings restyle the text and read
// the style at its selection without knowing the screen.
#include "platform/cg/cg_font.h"

class TextSettingsTarget {
 public:
  virtual ~TextSettingsTarget() = default;
  // Restyles the text from the settings; `changed` holds the settings'
  // change bits (BrushTextSettings::kChanged..., 2 for the colour).
  virtual void textSettingsChanged(unsigned changed) = 0;
  virtual void setIgnoreSettingsChanges(bool ignore) = 0;
  // The paragraph alignment (0 left, 1 centre, 2 right, 3 justified).
  virtual int selectionAlignment() const = 0;
  // The font at the start of the selection (the whole text without one)
  // and its tracking and leading in units of the font size; null and 0, 0
  // for an empty text.
  virtual CTFontRef selectionFontTracking(double* tracking, double* leading) const = 0;
};
