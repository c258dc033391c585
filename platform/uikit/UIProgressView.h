#pragma once
// A progress bar: a track with the progress (0…1, clamped) filled in.
#include "platform/uikit/UIView.h"

enum UIProgressViewStyle { UIProgressViewStyleDefault = 0, UIProgressViewStyleBar = 1 };

class UIProgressView : public UIView {
 public:
  explicit UIProgressView(UIProgressViewStyle style = UIProgressViewStyleDefault);
  std::string className() const override { return "UIProgressView"; }
  std::string dumpValue() const override { return std::to_string(progress()); }
  UIProgressViewStyle progressViewStyle() const { return style_; }
  float progress() const { return progress_; }
  void setProgress(float p, bool animated = false);
  const std::shared_ptr<UIColor>& progressTintColor() const { return progressTint_; }
  void setProgressTintColor(std::shared_ptr<UIColor> c) { progressTint_ = std::move(c); }
  const std::shared_ptr<UIColor>& trackTintColor() const { return trackTint_; }
  void setTrackTintColor(std::shared_ptr<UIColor> c) { trackTint_ = std::move(c); }
  CGSize sizeThatFits(CGSize size) const override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  UIProgressViewStyle style_;
  float progress_ = 0;
  std::shared_ptr<UIColor> progressTint_, trackTint_;
};
