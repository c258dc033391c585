#pragma once
// Small value types of the view toolkit: edge insets, offsets, and the
// enumerations views, controls and touches share.
#include <algorithm>
#include <cstdint>

#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_text.h"  // text alignment and line-break modes

struct UIEdgeInsets {
  CGFloat top = 0, left = 0, bottom = 0, right = 0;
};
inline constexpr UIEdgeInsets UIEdgeInsetsZero{0, 0, 0, 0};
inline constexpr UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
  return {top, left, bottom, right};
}
inline bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets a, UIEdgeInsets b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
// The rectangle with its edges moved inward by the insets.
inline CGRect UIEdgeInsetsInsetRect(CGRect r, UIEdgeInsets i) {
  return CGRectMake(r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
                    r.size.height - i.top - i.bottom);
}

// How far each edge of `rect` reaches beyond `area` (zero where it stays
// inside): the insets that keep `rect`'s content within `area`.
inline UIEdgeInsets UIEdgeInsetsOutside(CGRect rect, CGRect area) {
  return {std::max<CGFloat>(0, CGRectGetMinY(area) - CGRectGetMinY(rect)),
          std::max<CGFloat>(0, CGRectGetMinX(area) - CGRectGetMinX(rect)),
          std::max<CGFloat>(0, CGRectGetMaxY(rect) - CGRectGetMaxY(area)),
          std::max<CGFloat>(0, CGRectGetMaxX(rect) - CGRectGetMaxX(area))};
}

struct UIOffset {
  CGFloat horizontal = 0, vertical = 0;
};
inline constexpr UIOffset UIOffsetZero{0, 0};

// How a view fits its content (an image, a drawing) into its bounds.
enum UIViewContentMode {
  UIViewContentModeScaleToFill = 0,
  UIViewContentModeScaleAspectFit = 1,
  UIViewContentModeScaleAspectFill = 2,
  UIViewContentModeRedraw = 3,
  UIViewContentModeCenter = 4,
  UIViewContentModeTop = 5,
  UIViewContentModeBottom = 6,
  UIViewContentModeLeft = 7,
  UIViewContentModeRight = 8,
  UIViewContentModeTopLeft = 9,
  UIViewContentModeTopRight = 10,
  UIViewContentModeBottomLeft = 11,
  UIViewContentModeBottomRight = 12,
};
// Where content of `contentSize` lands inside `bounds` for `mode`.
CGRect UIViewContentModeRect(UIViewContentMode mode, CGSize contentSize, CGRect bounds);

// Which of a view's edges and sizes follow its superview's size.
enum UIViewAutoresizing : unsigned {
  UIViewAutoresizingNone = 0,
  UIViewAutoresizingFlexibleLeftMargin = 1u << 0,
  UIViewAutoresizingFlexibleWidth = 1u << 1,
  UIViewAutoresizingFlexibleRightMargin = 1u << 2,
  UIViewAutoresizingFlexibleTopMargin = 1u << 3,
  UIViewAutoresizingFlexibleHeight = 1u << 4,
  UIViewAutoresizingFlexibleBottomMargin = 1u << 5,
};

// Edges of a rectangle or screen, combined as bits.
enum UIRectEdge : unsigned {
  UIRectEdgeNone = 0,
  UIRectEdgeTop = 1u << 0,
  UIRectEdgeLeft = 1u << 1,
  UIRectEdgeBottom = 1u << 2,
  UIRectEdgeRight = 1u << 3,
  UIRectEdgeAll = 15u,
};

enum UIUserInterfaceIdiom {
  UIUserInterfaceIdiomUnspecified = -1,
  UIUserInterfaceIdiomPhone = 0,
  UIUserInterfaceIdiomPad = 1,
};

enum UIInterfaceOrientation {
  UIInterfaceOrientationUnknown = 0,
  UIInterfaceOrientationPortrait = 1,
  UIInterfaceOrientationPortraitUpsideDown = 2,
  UIInterfaceOrientationLandscapeLeft = 4,
  UIInterfaceOrientationLandscapeRight = 3,
};
inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o) {
  return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}

// The interface orientations a screen supports: bit (1 << orientation).
using UIInterfaceOrientationMask = unsigned;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 1u << UIInterfaceOrientationPortrait;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown =
    1u << UIInterfaceOrientationPortraitUpsideDown;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft =
    1u << UIInterfaceOrientationLandscapeLeft;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight =
    1u << UIInterfaceOrientationLandscapeRight;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscape =
    UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskPortraitUpsideDown | UIInterfaceOrientationMaskLandscape;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAllButUpsideDown =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape;

enum UIDeviceOrientation {
  UIDeviceOrientationUnknown = 0,
  UIDeviceOrientationPortrait = 1,
  UIDeviceOrientationPortraitUpsideDown = 2,
  UIDeviceOrientationLandscapeLeft = 3,
  UIDeviceOrientationLandscapeRight = 4,
  UIDeviceOrientationFaceUp = 5,
  UIDeviceOrientationFaceDown = 6,
};

enum UIUserInterfaceStyle {
  UIUserInterfaceStyleUnspecified = 0,
  UIUserInterfaceStyleLight = 1,
  UIUserInterfaceStyleDark = 2,
};

enum UIStatusBarStyle { UIStatusBarStyleDefault, UIStatusBarStyleLightContent, UIStatusBarStyleDarkContent };
