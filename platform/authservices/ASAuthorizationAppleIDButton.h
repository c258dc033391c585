#pragma once
// The platform's "Sign in with Apple" button: a rounded bar in one of
// three looks with a fixed caption by type. It exists from system 13 on:
// isAvailable() reads the device profile's system version, so a test can
// stand for an older system.
#include <memory>
#include <string>

#include "platform/uikit/UIControl.h"

enum ASAuthorizationAppleIDButtonType {
  ASAuthorizationAppleIDButtonTypeSignIn = 0,
  ASAuthorizationAppleIDButtonTypeContinue = 1,
  ASAuthorizationAppleIDButtonTypeSignUp = 2,
  ASAuthorizationAppleIDButtonTypeDefault = ASAuthorizationAppleIDButtonTypeSignIn,
};

enum ASAuthorizationAppleIDButtonStyle {
  ASAuthorizationAppleIDButtonStyleWhite = 0,
  ASAuthorizationAppleIDButtonStyleWhiteOutline = 1,
  ASAuthorizationAppleIDButtonStyleBlack = 2,
};

class ASAuthorizationAppleIDButton : public UIControl {
 public:
  ASAuthorizationAppleIDButton(ASAuthorizationAppleIDButtonType type, ASAuthorizationAppleIDButtonStyle style);
  // The default type in black.
  static std::shared_ptr<ASAuthorizationAppleIDButton> make() {
    return make(ASAuthorizationAppleIDButtonTypeDefault, ASAuthorizationAppleIDButtonStyleBlack);
  }
  static std::shared_ptr<ASAuthorizationAppleIDButton> make(ASAuthorizationAppleIDButtonType type,
                                                             ASAuthorizationAppleIDButtonStyle style) {
    return std::make_shared<ASAuthorizationAppleIDButton>(type, style);
  }
  // Whether the system has the button (system version 13 or later).
  static bool isAvailable();

  std::string className() const override { return "ASAuthorizationAppleIDButton"; }
  std::string dumpText() const override { return caption(); }
  ASAuthorizationAppleIDButtonType buttonType() const { return type_; }
  ASAuthorizationAppleIDButtonStyle buttonStyle() const { return style_; }
  CGFloat cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(CGFloat r) {
    cornerRadius_ = r;
    setNeedsDisplay();
  }
  // "Sign in with Apple", "Continue with Apple" or "Sign up with Apple".
  std::string caption() const;

  CGSize sizeThatFits(CGSize) const override { return CGSizeMake(140, 30); }
  CGSize intrinsicContentSize() const override { return sizeThatFits(CGSizeZero); }
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  ASAuthorizationAppleIDButtonType type_;
  ASAuthorizationAppleIDButtonStyle style_;
  CGFloat cornerRadius_ = 6;
};
