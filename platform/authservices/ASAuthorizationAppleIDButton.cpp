// The Apple ID button draws itself: rounded bar, then the caption centred
// at a size that follows the height (as the platform's does).
#include "platform/authservices/ASAuthorizationAppleIDButton.h"

#include <algorithm>

#include "platform/cg/cg_current_context.h"
#include "platform/cg/cg_path.h"
#include "platform/cg/cg_text.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

ASAuthorizationAppleIDButton::ASAuthorizationAppleIDButton(ASAuthorizationAppleIDButtonType type,
                                                           ASAuthorizationAppleIDButtonStyle style)
    : UIControl(CGRectMake(0, 0, 140, 30)), type_(type), style_(style) {
  // The corners outside the rounded bar are left unpainted, so what lies behind the button must
  // show through there.
  setOpaque(false);
}

bool ASAuthorizationAppleIDButton::isAvailable() { return UIDevice::currentDevice()->systemVersionValue() >= 13; }

std::string ASAuthorizationAppleIDButton::caption() const {
  switch (type_) {
    case ASAuthorizationAppleIDButtonTypeContinue:
      return "Continue with Apple";
    case ASAuthorizationAppleIDButtonTypeSignUp:
      return "Sign up with Apple";
    // Covers the sign-in type and the default type, which share the value 0.
    default:
      return "Sign in with Apple";
  }
}

void ASAuthorizationAppleIDButton::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx) return;
  const bool black = style_ == ASAuthorizationAppleIDButtonStyleBlack;
  auto fill = black ? UIColor::blackColor() : UIColor::whiteColor();
  auto ink = black ? UIColor::whiteColor() : UIColor::blackColor();
  // A press shifts the fill towards the ink colour: black lightens to 0.25, white darkens to 0.85.
  // The caption keeps its ink.
  if (isHighlighted()) fill = UIColor::colorWithWhite(black ? 0.25 : 0.85, 1);
  // A 1 point outline is centred on its path, so the half-point inset keeps it whole within the
  // bounds: 140 by 30 becomes 139 by 29.
  const CGRect b = CGRectInset(bounds(), 0.5, 0.5);
  // The radius may not pass half the shorter side. At 139 by 29 the limit is 14.5, so the initial
  // 6 stands.
  const CGFloat r = std::min(cornerRadius_, std::min(b.size.width, b.size.height) / 2);
  auto path = CGPathCreateMutable();
  CGPathAddRoundedRect(path, nullptr, b, r, r);
  CGContextSetFillColorWithColor(ctx, fill->CGColor());
  CGContextAddPath(ctx, path);
  CGContextFillPath(ctx);
  if (style_ == ASAuthorizationAppleIDButtonStyleWhiteOutline) {
    CGContextSetStrokeColorWithColor(ctx, UIColor::blackColor()->CGColor());
    CGContextSetLineWidth(ctx, 1);
    // Filling used up the context's current path, so it is added again for the stroke.
    CGContextAddPath(ctx, path);
    CGContextStrokePath(ctx);
  }
  // The caption takes 43% of the inset height, 12.47 points for 29, and stops shrinking at 10
  // points, reached just above a height of 23.
  const auto attributes = UITextAttributes(UIFont::systemFontOfSize(std::max<CGFloat>(10, b.size.height * 0.43), 600), ink);
  const std::string text = caption();
  const CGSize size = sizeWithAttributes(text, attributes);
  drawAtPoint(text, CGPointMake(CGRectGetMidX(b) - size.width / 2, CGRectGetMidY(b) - size.height / 2), attributes);
}
