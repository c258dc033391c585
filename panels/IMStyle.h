#pragma once
// The application's theme: one process-wide table of named colours ("$"
// keys, filled by the shell's theme derivation), the font faces, one
// styling operation per kind of control, the global appearance defaults and
// the default popover look. Class operations only, main thread only.
// An unset key reads as red, visibly.
#include <memory>
#include <string>

#include "platform/uikit/UIGeometry.h"

class UIColor;
class UIView;
class UIButton;
class UILabel;
class UINavigationBar;
class UIPopoverController;
class UIPopoverPresentationController;
class UISegmentedControl;
class UISwitch;
class UITabBar;
class UITableView;
class UITextField;
class UITextView;
class UIToolbar;
class UIVisualEffectView;

// The shared keys of the theme (the others are written as literals where used).
inline constexpr const char* kIMStyleAccent = "$accent";
inline constexpr const char* kIMStyleAccentDark = "$accent-dark";
inline constexpr const char* kIMStyleBodyBg = "$body-bg";
inline constexpr const char* kIMStyleBtnDefaultBg = "$btn-default-bg";
inline constexpr const char* kIMStyleBtnDefaultColor = "$btn-default-color";
inline constexpr const char* kIMStyleBtnAccentColor = "$btn-accent-color";
inline constexpr const char* kIMStyleNavbarBg = "$navbar-bg";
inline constexpr const char* kIMStyleNavbarText = "$navbar-text";
inline constexpr const char* kIMStyleNavbarTint = "$navbar-tint";
inline constexpr const char* kIMStyleSelection = "$selection";
inline constexpr const char* kIMStyleSliderMin = "$slider-min";
inline constexpr const char* kIMStyleSliderMax = "$slider-max";
inline constexpr const char* kIMStyleSliderThumb = "$slider-thumb";
inline constexpr const char* kIMStyleTextColor = "$text-color";
inline constexpr const char* kIMStyleBrandWarning = "$brand-warning";
inline constexpr const char* kIMStyleBrandDanger = "$brand-danger";

// Posted (no object) after the theme colours changed and the global
// appearances were applied.
inline constexpr const char* IMAppThemeChangedNotification = "IMAppThemeChangedNotification";

class IMStyle {
 public:
  IMStyle() = delete;

  // --- Colours and theme state ---
  static std::shared_ptr<UIColor> color(const std::string& key);
  static void setColor(const std::shared_ptr<UIColor>& color, const std::string& key);
  // Whether a colour is stored under the key (setting null removes it).
  static bool hasColor(const std::string& key);
  static std::string defaultFontFace() { return "ClearSans-Light"; }
  // Whether "$body-bg" is brighter than 0.5.
  static bool isLightTheme();
  static void applyGlobalAppearances();

  // --- Styling (each changes the control once) ---
  static void styleButton(UIButton& button);
  static void styleAllButtonsInView(const std::shared_ptr<UIView>& view);
  static void styleAllButtonLabelsInView(const std::shared_ptr<UIView>& view);
  static void styleAllLabelsInView(const std::shared_ptr<UIView>& view);
  static void styleLabel(UILabel& label);
  static void styleLabel(UILabel& label, CGFloat size);
  static void styleNavigationBar(UINavigationBar& bar);
  static void stylePopoverController(UIPopoverPresentationController& popover);
  // The popover facility's controller: "$body-bg" at alpha 0.75.
  static void stylePopover(UIPopoverController& popover);
  static void styleSegment(UISegmentedControl& segment, bool bold = false);
  static void styleSwitch(UISwitch& control);
  static void styleTabBar(UITabBar& bar);
  static void styleTableView(UITableView& table);
  static void styleTextField(UITextField& field);
  static void styleTextView(UITextView& view);
  static void styleToolbar(UIToolbar& bar);

  // --- Made views ---
  // A header label for `section` of the table, sized to its text.
  static std::shared_ptr<UILabel> smallHeaderForTableView(UITableView& table, long section);
  // A blur over the parent (light on light themes), faded in over 0.25 s.
  static std::shared_ptr<UIVisualEffectView> addBlurForDialogWithParent(const std::shared_ptr<UIView>& parent);

  // Makes the popover facility's default background and arrow images in
  // `fill` at the screen's scale (applyGlobalAppearances uses "$body-bg" at
  // 0.85).
  static void makePopoverLook(const std::shared_ptr<UIColor>& fill);
};
