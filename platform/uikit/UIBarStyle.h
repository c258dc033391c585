#pragma once
// Looks shared by navigation bars, toolbars and tab bars.
#include <memory>

class UIFont;
class UIColor;

enum UIBarStyle { UIBarStyleDefault = 0, UIBarStyleBlack = 1 };

// The title look of a bar (the platform's text attributes, reduced to
// what bars use).
struct UIBarTitleTextAttributes {
  std::shared_ptr<UIFont> font;
  std::shared_ptr<UIColor> foregroundColor;
};
