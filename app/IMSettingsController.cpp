/*
 * Derives the full set of style colours from the two theme colours kept in user defaults. The
 * helpers split a colour into components, scale or raise them, and rebuild an opaque, clamped
 * colour. The update reads its input from the defaults alone, so a caller must write a new colour
 * there first. It stores every derived colour before applying the appearances, and posts the
 * change last.
 */
#include "app/IMSettingsController.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "util/UIColorAdditions.h"

namespace {
struct RGB {
  CGFloat r = 0, g = 0, b = 0;
};

RGB componentsOf(const std::shared_ptr<UIColor>& c) {
  RGB out;
  CGFloat a = 1;
  c->getRed(&out.r, &out.g, &out.b, &a);
  return out;
}

std::shared_ptr<UIColor> make(RGB c) {
  auto clamp = [](CGFloat v) { return std::clamp<CGFloat>(v, 0, 1); };
  return UIColor::colorWithRed(clamp(c.r), clamp(c.g), clamp(c.b), 1);
}

// Multiplying keeps black black, whatever the factor; raised() adds instead, so it lightens black
// too.
std::shared_ptr<UIColor> scaled(const std::shared_ptr<UIColor>& c, CGFloat k) {
  RGB v = componentsOf(c);
  return make({v.r * k, v.g * k, v.b * k});
}

std::shared_ptr<UIColor> raised(const std::shared_ptr<UIColor>& c, CGFloat add) {
  RGB v = componentsOf(c);
  return make({v.r + add, v.g + add, v.b + add});
}

std::shared_ptr<UIColor> themeColor(const char* key) {
  NSAny text = NSUserDefaults::standardUserDefaults()->stringForKey(key);
  return colorWithCSSString(text.isString() ? text.stringValue() : "");
}

void store(const std::shared_ptr<UIColor>& c, std::initializer_list<const char*> keys) {
  for (auto* k : keys) IMStyle::setColor(c, k);
}
}  // namespace

void IMSettingsController::updateDerivedThemeColors() {
  auto primary = themeColor("theme-primary");
  auto background = themeColor("theme-background");
  // A dark background selects light text, a larger raise and a stronger darkening for the slider
  // track.
  bool dark = brightness(*background) < 0.5;
  store(primary, {kIMStyleAccent, kIMStyleSelection, kIMStyleSliderMin});
  // Clamping can flatten bright components: 0.9 * 1.25 = 1.125 is stored as 1, while 0.4 becomes
  // 0.5.
  store(scaled(primary, 1.25), {kIMStyleAccentDark});
  store(background, {kIMStyleBodyBg, kIMStyleNavbarBg, "$home-bg", "$badge-border"});
  store(color_from_rgb_hex(dark ? 0xe0e0e0 : 0x373737),
        {kIMStyleNavbarText, kIMStyleNavbarTint, kIMStyleTextColor, kIMStyleBtnDefaultColor});
  store(UIColor::colorWithRed(1, 1, 1, 1), {kIMStyleBtnAccentColor, kIMStyleSliderThumb});
  store(color_from_rgb_hex(0xf0b00e), {kIMStyleBrandWarning});
  store(color_from_rgb_hex(0xea0010), {kIMStyleBrandDanger});
  // Both constants are single-precision values, as the stored themes were made with.
  store(raised(background, dark ? static_cast<CGFloat>(0.1412f) : 0.1), {"$accent-bg", kIMStyleBtnDefaultBg});
  store(scaled(background, dark ? 0.75 : static_cast<CGFloat>(0.8f)), {kIMStyleSliderMax});
  IMStyle::applyGlobalAppearances();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppThemeChangedNotification);
}
