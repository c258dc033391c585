#pragma once
// The toast facility: short messages in a rounded panel centred at a point
// of a view, gone after their duration (or at once when tapped; the
// completion hears whether the toast was tapped). With queueing on, a toast
// waits until the view's previous one has gone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIGeometry.h"

class UIView;
class UIColor;
class UIImage;

struct UIToastStyle {
  std::shared_ptr<UIColor> backgroundColor;
  std::shared_ptr<UIColor> messageColor;
  CGFloat cornerRadius = 10;
  CGFloat padding = 10;
  double fadeDuration = 0.2;
};

class UIToastCenter {
 public:
  using Completion = std::function<void(bool didTap)>;
  static bool isQueueEnabled();
  static void setQueueEnabled(bool q);
  static UIToastStyle& sharedStyle();

  // Shows a toast on `view` centred at `center` (the view's space).
  static void showToast(const std::shared_ptr<UIView>& view, const std::string& message, double duration,
                        CGPoint center, const std::string& title, const std::shared_ptr<UIImage>& image,
                        const UIToastStyle& style, Completion completion);
  // Takes the view's toasts away at once (their completions hear no tap).
  static void hideAllToasts(const std::shared_ptr<UIView>& view);
  // The toast panels on `view` now.
  static std::vector<std::shared_ptr<UIView>> toastsOnView(const std::shared_ptr<UIView>& view);
};
