/*
 * Styles a text field once, when it is constructed, and recolours its clear button on every layout
 * pass. The layout pass searches the subviews for the button, because it need not exist before
 * then, draws tinted copies of its two images the first time they are found, and sets the kept
 * copies again on later passes.
 */
#include "panels/IMTextField.h"

#include "panels/IMStyle.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"

IMTextField::IMTextField(CGRect frame) : UITextField(frame) { setup(); }

void IMTextField::setup() {
  layer()->setCornerRadius(5);
  setBorderStyle(UITextBorderStyleNone);
  // Only the face changes: the size of the font already set is kept, or 17 without one. A face
  // that can't be loaded leaves the old font in place.
  auto size = font() ? font()->pointSize() : 17;
  auto face = UIFont::fontWithName(IMStyle::defaultFontFace(), size);
  if (face) setFont(face);
  setTextColor(IMStyle::color(kIMStyleTextColor));
  setBackgroundColor(IMStyle::color(kIMStyleBtnDefaultBg));
  if (!placeholder().empty()) setPlaceholderColor(IMStyle::color(kIMStyleTextColor));
}

// A field of 200 × 30 leaves 184 × 22 for its text, starting at (8, 4).
CGRect IMTextField::textRectForBounds(CGRect bounds) const { return CGRectInset(bounds, 8, 4); }
CGRect IMTextField::editingRectForBounds(CGRect bounds) const { return CGRectInset(bounds, 8, 4); }

void IMTextField::layoutSubviews() {
  UITextField::layoutSubviews();
  tintButtonClear();
}

std::shared_ptr<UIButton> IMTextField::buttonClear() const {
  for (auto& sub : subviews())
    if (auto b = std::dynamic_pointer_cast<UIButton>(sub)) return b;
  return nullptr;
}

void IMTextField::tintButtonClear() {
  auto button = buttonClear();
  if (!button) return;
  auto tint = IMStyle::color(kIMStyleTextColor);
  // Both source images are read before either is replaced below, so neither copy is drawn from an
  // already tinted one.
  if (!clearHighlighted_)
    if (auto image = button->imageForState(UIControlStateHighlighted)) clearHighlighted_ = imageWithImage(image, tint);
  if (!clearNormal_)
    if (auto image = button->imageForState(UIControlStateNormal)) clearNormal_ = imageWithImage(image, tint);
  if (clearHighlighted_ && clearNormal_) {
    button->setImage(clearHighlighted_, UIControlStateHighlighted);
    button->setImage(clearNormal_, UIControlStateNormal);
  }
}

std::shared_ptr<UIImage> IMTextField::imageWithImage(const std::shared_ptr<UIImage>& image,
                                                     const std::shared_ptr<UIColor>& tint) {
  if (!image || !tint) return nullptr;
  CGSize size = image->size();
  UIGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
  auto ctx = UIGraphicsGetCurrentContext();
  CGRect r = CGRectMake(0, 0, size.width, size.height);
  image->drawInRect(r);
  // Source-in paints the tint only where the image has alpha, so a half-transparent pixel becomes
  // half-transparent tint. This needs the non-opaque context made above.
  CGContextSetBlendMode(ctx, kCGBlendModeSourceIn);
  CGContextSetFillColorWithColor(ctx, tint->CGColor());
  CGContextFillRect(ctx, r);
  auto out = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return out;
}
