#pragma once
// What the drawing screen asks of the application shell above it: the
// stylus adapter (started once the canvas exists, its bar button, its light,
// its settings, its read-out), filled by the shell at launch. Unfilled
// hooks do nothing, so the screen runs (and is tested) without the shell.
#include <functional>
#include <memory>

class IMDeckController;
class UIBarButtonItem;
class UIColor;
class UIView;

struct IMDesktopScreenHost {
  // Starts the chosen stylus support, showing its state on `button`.
  std::function<void(const std::shared_ptr<UIBarButtonItem>& button)> stylusStartup;
  // The toolbar was rebuilt: the stylus shows its state on this button now.
  std::function<void(const std::shared_ptr<UIBarButtonItem>& button)> stylusBarButton;
  // Re-reads the stylus settings after a user-defaults change.
  std::function<void()> stylusDefaultsChanged;
  // The colour shown by a stylus with a light.
  std::function<void(const std::shared_ptr<UIColor>& color)> stylusLEDColor;

  // The stylus's own panel (a card page), or nullptr.
  std::function<std::shared_ptr<IMDeckController>()> stylusPanel;
  // A new read-out of the stylus's pressure and tilt, or nullptr.
  std::function<std::shared_ptr<UIView>()> debugStylusView;

  static IMDesktopScreenHost& shared();
};
