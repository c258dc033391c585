#pragma once
// The one modal progress display (HUD): a dim overlay that swallows
// touches, with a rounded panel holding a spinner, a label and optionally a
// progress bar. At most one is current; its operations are class operations.
// A fade-out removes the HUD that faded, so a HUD shown meanwhile stays up.
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UIActivityIndicatorView;
class UILabel;
class UIProgressView;

class ActivityView : public UIView {
 public:
  static constexpr CGFloat kMargin = 15;

  ActivityView(const std::string& label, bool progress);
  ~ActivityView() override;
  std::string className() const override { return "ActivityView"; }

  static std::shared_ptr<ActivityView> showActivityForView(const std::shared_ptr<UIView>& view,
                                                           const std::string& label, bool progress);
  static void removeViewAnimated(bool animated);
  static bool active();
  static std::shared_ptr<ActivityView> current();
  static void setTitle(const std::string& title);
  static void setProgress(float progress);
  static void forceFullScreen();
  static void rotateToOrientation();

  const std::shared_ptr<UIView>& borderView() const { return border_; }
  const std::shared_ptr<UILabel>& activityLabel() const { return label_; }
  const std::shared_ptr<UIActivityIndicatorView>& activityIndicator() const { return indicator_; }
  const std::shared_ptr<UIProgressView>& progressView() const { return progress_; }
  bool rotatesToOrientation() const { return rotate_; }
  void layoutSubviews() override;
  // A touch on the overlay goes nowhere.
  void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
  void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
  void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
  void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}

 private:
  void attach(const std::shared_ptr<UIView>& parent);
  void animateShow();
  void animateRemove();

  std::shared_ptr<UIActivityIndicatorView> indicator_;
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UIView> border_;
  std::shared_ptr<UIProgressView> progress_;
  bool forceFullscreen_ = false;
  bool rotate_ = false;
};
