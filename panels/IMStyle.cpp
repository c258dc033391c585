/*
 * Keeps the theme's colours in one table under string keys and puts them on UIKit views. setColor
 * fills the table, and the styling functions look colours up when called, so a view styled earlier
 * keeps its old ones until it is styled again. Once the colours are stored, applyGlobalAppearances
 * carries them into application-wide settings: the status bar, the key window's light or dark
 * style and the default popover look. Missing colours come out red and a missing theme font
 * becomes the system font, so the styling code needs few null checks.
 */
#include "panels/IMStyle.h"

#include "platform/uikit/UIPopoverController.h"

#include <array>
#include <map>

#include "platform/cg/cg_text.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIPopoverContainerLook.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIVisualEffectView.h"
#include "platform/uikit/UIWindow.h"
#include "util/UIColorAdditions.h"

namespace {
// The colour table; absent until the first colour is stored.
std::unique_ptr<std::map<std::string, std::shared_ptr<UIColor>>>& table() {
  static std::unique_ptr<std::map<std::string, std::shared_ptr<UIColor>>> colours;
  return colours;
}

// Replaces the alpha and does not multiply it: a colour at 0.5 given 0.85 comes out at 0.85, not
// 0.425. The pointer is not checked, so pass a colour that exists, such as the result of color().
std::shared_ptr<UIColor> withAlpha(const std::shared_ptr<UIColor>& c, CGFloat alpha) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  c->getRed(&r, &g, &b, &a);
  return UIColor::colorWithRed(r, g, b, alpha);
}

CGFloat pointSizeOr(const std::shared_ptr<UIFont>& font, CGFloat fallback) {
  return font ? font->pointSize() : fallback;
}

std::shared_ptr<UIFont> themeFont(CGFloat size) {
  // A face that cannot be found gives way to the system font at the same size.
  auto f = UIFont::fontWithName(IMStyle::defaultFontFace(), size);
  return f ? f : UIFont::systemFontOfSize(size);
}

// Calls `fn` for the direct subviews of `view`, entering stack views.
template <class Fn>
void forEachDirectSubview(const std::shared_ptr<UIView>& view, const Fn& fn) {
  if (!view) return;
  for (auto& sub : view->subviews()) {
    // The content of a stack view counts as direct, and the stack itself is not passed to fn.
    // Other containers are passed but not entered, so a button inside a plain UIView is not
    // reached.
    if (std::dynamic_pointer_cast<UIStackView>(sub)) forEachDirectSubview(sub, fn);
    else fn(sub);
  }
}

// A transparent image of `size` points at the screen's scale with the
// triangle `corners` filled in `fill`.
std::shared_ptr<UIImage> triangleImage(CGSize size, const std::array<CGPoint, 3>& corners,
                                       const std::shared_ptr<UIColor>& fill) {
  UIGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
  auto ctx = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(ctx, fill->CGColor());
  CGContextBeginPath(ctx);
  CGContextMoveToPoint(ctx, corners[0].x, corners[0].y);
  CGContextAddLineToPoint(ctx, corners[1].x, corners[1].y);
  CGContextAddLineToPoint(ctx, corners[2].x, corners[2].y);
  CGContextClosePath(ctx);
  CGContextFillPath(ctx);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  // Closes the context begun above; left open, it would stay the current one for later drawing.
  UIGraphicsEndImageContext();
  return image;
}
}  // namespace

// --- Colours ---

std::shared_ptr<UIColor> IMStyle::color(const std::string& key) {
  auto& t = table();
  if (t) {
    auto it = t->find(key);
    // A null stored under a key counts as missing. Both cases fall through to opaque red, which
    // shows up on screen and still gives callers a colour to dereference.
    if (it != t->end() && it->second) return it->second;
  }
  return UIColor::colorWithRed(1, 0, 0, 1);
}

// Tells a stored red from the red that color() gives for a missing key; a key holding null counts
// as absent.
bool IMStyle::hasColor(const std::string& key) {
  auto& t = table();
  if (!t) return false;
  auto it = t->find(key);
  return it != t->end() && it->second;
}

void IMStyle::setColor(const std::shared_ptr<UIColor>& c, const std::string& key) {
  auto& t = table();
  // Storing null keeps the key but withdraws the colour: hasColor turns false and color gives red
  // again.
  if (!t) t = std::make_unique<std::map<std::string, std::shared_ptr<UIColor>>>();
  (*t)[key] = c;
}

bool IMStyle::isLightTheme() { return brightness(*color(kIMStyleBodyBg)) > 0.5; }

void IMStyle::makePopoverLook(const std::shared_ptr<UIColor>& fill) {
  // This is a reference to the shared default look, so the images are replaced in place and the
  // fields not set here keep their values.
  auto& look = UIPopoverContainerLook::defaultLook();
  UIGraphicsBeginImageContextWithOptions({62, 62}, false, UIScreen::mainScreen()->scale());
  auto ctx = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(ctx, fill->CGColor());
  // A rounded rectangle (radius 4) at (12, 12), 38 × 38.
  const CGFloat x0 = 12, y0 = 12, x1 = 50, y1 = 50, r = 4, k = 0.5523 * r;
  // Each corner is one cubic curve, with k the usual control length for a quarter circle: 0.5523 ×
  // 4, about 2.21. The top right corner runs from (46, 12) to (50, 16) with controls near (48.21,
  // 12) and (50, 13.79). The 12 points around the square stay transparent.
  CGContextBeginPath(ctx);
  CGContextMoveToPoint(ctx, x0 + r, y0);
  CGContextAddLineToPoint(ctx, x1 - r, y0);
  CGContextAddCurveToPoint(ctx, x1 - r + k, y0, x1, y0 + r - k, x1, y0 + r);
  CGContextAddLineToPoint(ctx, x1, y1 - r);
  CGContextAddCurveToPoint(ctx, x1, y1 - r + k, x1 - r + k, y1, x1 - r, y1);
  CGContextAddLineToPoint(ctx, x0 + r, y1);
  CGContextAddCurveToPoint(ctx, x0 + r - k, y1, x0, y1 - r + k, x0, y1 - r);
  CGContextAddLineToPoint(ctx, x0, y0 + r);
  CGContextAddCurveToPoint(ctx, x0, y0 + r - k, x0 + r - k, y0, x0 + r, y0);
  CGContextClosePath(ctx);
  CGContextFillPath(ctx);
  look.backgroundImage = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  // Each arrow has its tip on the side it is named for and its base on the opposite one, and
  // shares the panel's fill, alpha included, so the two match in tone.
  look.arrowUpImage = triangleImage({18, 14}, {CGPoint{0, 14}, {9, 0}, {17, 14}}, fill);
  look.arrowDownImage = triangleImage({18, 14}, {CGPoint{0, 0}, {9, 14}, {17, 0}}, fill);
  look.arrowLeftImage = triangleImage({14, 18}, {CGPoint{14, 0}, {0, 9}, {14, 18}}, fill);
  look.arrowRightImage = triangleImage({14, 18}, {CGPoint{0, 0}, {14, 9}, {0, 18}}, fill);
}

void IMStyle::applyGlobalAppearances() {
  UITableView::setDefaultBackgroundColor(UIColor::clearColor());
  auto app = UIApplication::sharedApplication();
  // The name refers to the status bar's text: a navigation bar of brightness 0.2 gets light
  // content, one of 0.8 the default style.
  bool lightBar = brightness(*color(kIMStyleNavbarBg)) <= 0.5;
  if (app) app->setStatusBarStyle(lightBar ? UIStatusBarStyleLightContent : UIStatusBarStyleDefault);
  // The interface style override exists from iOS 13 on. A call made before there is a key window
  // leaves the style untouched.
  if (UIDevice::currentDevice()->systemVersionValue() >= 13 && app)
    if (auto window = app->keyWindow())
      window->setOverrideUserInterfaceStyle(isLightTheme() ? UIUserInterfaceStyleLight : UIUserInterfaceStyleDark);
  // Segment titles may shrink to a quarter of their size before they are clipped: 12 points can go
  // down to 3.
  auto& labels = UISegmentedControl::labelAppearance();
  labels.adjustsFontSizeToFitWidth = true;
  labels.minimumScaleFactor = 0.25;
  labels.numberOfLines = 0;
  labels.lineBreakMode = NSLineBreakByClipping;
  makePopoverLook(withAlpha(color(kIMStyleBodyBg), 0.85));
}

// --- Styling ---

void IMStyle::styleButton(UIButton& button) {
  button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
  button.setBackgroundColor(color(kIMStyleBtnDefaultBg));
  button.setTitleColor(color(kIMStyleBtnDefaultColor), UIControlStateNormal);
  // The face changes but the size is kept, or 15 is used when there is no font, so styling a
  // button twice gives the same font.
  button.titleLabel()->setFont(themeFont(pointSizeOr(button.titleLabel()->font(), 15)));
  button.layer()->setCornerRadius(8);
  button.setClipsToBounds(true);
}

void IMStyle::styleAllButtonsInView(const std::shared_ptr<UIView>& view) {
  forEachDirectSubview(view, [](const std::shared_ptr<UIView>& v) {
    if (auto b = std::dynamic_pointer_cast<UIButton>(v)) styleButton(*b);
  });
}

void IMStyle::styleAllButtonLabelsInView(const std::shared_ptr<UIView>& view) {
  // Unlike styleAllButtonsInView this touches the text only: background, corners and clipping stay
  // as they were.
  forEachDirectSubview(view, [](const std::shared_ptr<UIView>& v) {
    auto b = std::dynamic_pointer_cast<UIButton>(v);
    if (!b) return;
    b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    b->setTitleColor(color(kIMStyleTextColor), UIControlStateNormal);
    styleLabel(*b->titleLabel());
  });
}

void IMStyle::styleAllLabelsInView(const std::shared_ptr<UIView>& view) {
  forEachDirectSubview(view, [](const std::shared_ptr<UIView>& v) {
    if (auto l = std::dynamic_pointer_cast<UILabel>(v)) styleLabel(*l);
  });
}

void IMStyle::styleLabel(UILabel& label) { styleLabel(label, pointSizeOr(label.font(), 15)); }

void IMStyle::styleLabel(UILabel& label, CGFloat size) {
  label.setFont(themeFont(size));
  label.setTextColor(color(kIMStyleTextColor));
  label.setHighlightedTextColor(color(kIMStyleBtnAccentColor));
}

void IMStyle::styleNavigationBar(UINavigationBar& bar) {
  bar.setTintColor(color(kIMStyleNavbarTint));
  // The attributes are read, changed and written back so that the others, such as a title font,
  // are kept.
  auto attributes = bar.titleTextAttributes();
  attributes.foregroundColor = color(kIMStyleNavbarText);
  bar.setTitleTextAttributes(attributes);
  bar.setBarTintColor(color(kIMStyleNavbarBg));
}

void IMStyle::stylePopoverController(UIPopoverPresentationController& popover) {
  popover.setBackgroundColor(withAlpha(color(kIMStyleNavbarBg), 0.75));
}

void IMStyle::stylePopover(UIPopoverController& popover) {
  // Uses the body colour, where stylePopoverController uses the navigation bar's.
  popover.setBackgroundColor(withAlpha(color(kIMStyleBodyBg), 0.75));
}

void IMStyle::styleSegment(UISegmentedControl& segment, bool bold) {
  segment.setTintColor(color(kIMStyleTextColor));
  auto font = bold ? UIFont::fontWithName("Futura-CondensedExtraBold", 16) : themeFont(12);
  // Matters for the bold face, which may not be installed; themeFont already has a fallback of its
  // own.
  if (!font) font = UIFont::boldSystemFontOfSize(16);
  for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateDisabled,
                         UIControlStateSelected}) {
    // Each state's own attributes are read and written back with just the font changed, so colours
    // set per state survive.
    auto attributes = segment.titleTextAttributesForState(state);
    attributes.font = font;
    segment.setTitleTextAttributes(attributes, state);
  }
}

void IMStyle::styleSwitch(UISwitch& control) { control.setOnTintColor(color(kIMStyleSelection)); }

void IMStyle::styleTabBar(UITabBar& bar) {
  bar.setBarStyle(UIBarStyleDefault);
  bar.setTintColor(color(kIMStyleAccent));
  bar.setBarTintColor(color(kIMStyleNavbarBg));
}

void IMStyle::styleTableView(UITableView& table) {
  table.setBackgroundColor(nullptr);
  table.setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  table.setTintColor(color(kIMStyleAccent));
}

void IMStyle::styleTextField(UITextField& field) {
  field.setBorderStyle(UITextBorderStyleNone);
  field.setFont(themeFont(pointSizeOr(field.font(), 17)));
  field.setTextColor(color(kIMStyleTextColor));
  field.setBackgroundColor(color(kIMStyleBtnDefaultBg));
  // A placeholder given after this call does not get the colour from here, so set the text first.
  if (!field.placeholder().empty()) field.setPlaceholderColor(color(kIMStyleTextColor));
}

void IMStyle::styleTextView(UITextView& view) {
  view.setFont(themeFont(pointSizeOr(view.font(), 17)));
  view.setTextColor(color(kIMStyleTextColor));
  view.setBackgroundColor(color(kIMStyleBtnDefaultBg));
}

void IMStyle::styleToolbar(UIToolbar& bar) {
  bar.setBarStyle(UIBarStyleDefault);
  bar.setTintColor(color(kIMStyleNavbarTint));
  bar.setBarTintColor(color(kIMStyleNavbarBg));
}

// --- Made views ---

std::shared_ptr<UILabel> IMStyle::smallHeaderForTableView(UITableView& table, long section) {
  auto label = UILabel::make();
  std::string title;
  // Without a data source the title stays empty, and a label is still returned.
  if (auto ds = table.dataSource()) title = ds->titleForHeaderInSection(table, section);
  label->setText(title);
  label->setBackgroundColor(withAlpha(color(kIMStyleBodyBg), 0.75));
  label->setTextAlignment(NSTextAlignmentCenter);
  styleLabel(*label, 16);
  label->setLineBreakMode(NSLineBreakByWordWrapping);
  label->setNumberOfLines(0);
  CGFloat width = table.bounds().size.width - 10;
  // Font, wrapping and line count are set before this, as the measured height depends on them. For
  // a table 320 wide the text is measured at 310 but the label is 315 wide, so it should not need
  // more lines than measured. Rounding the height up keeps the last line from being cut.
  CGSize fit = label->sizeThatFits({width, 10000});
  label->setFrame(CGRectMake(5, 0, table.bounds().size.width - 5, std::ceil(fit.height)));
  return label;
}

std::shared_ptr<UIVisualEffectView> IMStyle::addBlurForDialogWithParent(const std::shared_ptr<UIView>& parent) {
  // The light or dark effect is picked once, from the theme at the time of the call.
  auto blur = std::make_shared<UIVisualEffectView>(
      UIBlurEffect::effectWithStyle(isLightTheme() ? UIBlurEffectStyleLight : UIBlurEffectStyleDark));
  blur->setFrame(parent->bounds());
  // Keeps the blur covering the parent when the parent is resized, as on rotation.
  blur->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  blur->setAlpha(0);
  // The blur lands above the subviews the parent already has, so a dialog meant to be in front is
  // added after this call.
  parent->addSubview(blur);
  // Fades in from the alpha of 0 set above. The closure shares ownership of the blur, and the
  // caller gets it back so that it can remove it later.
  UIView::animateWithDuration(0.25, [blur] { blur->setAlpha(1); });
  return blur;
}
