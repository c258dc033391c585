#pragma once
// A white background view with a numbered style (no screen gives the style
// a meaning yet) and, from the colour-stop constructor, kept copies of the
// stops; it draws nothing itself.
#include <vector>

#include "platform/uikit/UIView.h"

class GradientView : public UIView {
 public:
  explicit GradientView(CGRect frame = CGRectZero);
  GradientView(const std::vector<std::shared_ptr<UIColor>>& colors, const std::vector<CGFloat>& locations);
  std::string className() const override { return "GradientView"; }
  int32_t style() const { return style_; }
  void setStyle(int32_t s);
  size_t stopCount() const { return locations_.size(); }

 private:
  int32_t style_ = 0;
  std::vector<CGFloat> components_;  // r, g, b, a per stop
  std::vector<CGFloat> locations_;
};
