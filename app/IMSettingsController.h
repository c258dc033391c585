#pragma once
// The settings screen's theme derivation: from the user's two theme colours
// ("theme-primary", "theme-background") it stores every named colour of
// the theme, applies the global appearances and tells the screens.
class IMSettingsController {
 public:
  IMSettingsController() = delete;
  static void updateDerivedThemeColors();
};
