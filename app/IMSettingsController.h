#pragma once
// The settings screen: its theme derivation (from the user's two theme
// colours, "theme-primary" and "theme-background", it stores every named
// colour of the theme, applies the global appearances and tells the
// screens) and its card page, shown as a popover from a bar button.
#include <memory>

class IMDeckController;
class UIBarButtonItem;

class IMSettingsController {
 public:
  IMSettingsController() = delete;
  static void updateDerivedThemeColors();
  // Shows "PanelSettings.json" over the theme's three defaults; colour
  // changes are stored as "#RRGGBB" and re-derive the theme.
  static std::shared_ptr<IMDeckController> presentFromBarButton(const std::shared_ptr<UIBarButtonItem>& item);
  // Lets the gallery's gear open the page.
  static void connectGallery();
};
