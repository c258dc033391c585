#pragma once
// The background under the TV strip: a soft shadow along its top edge and,
// along its bottom, the colour of the screen below rising into a small
// notch under the centre, which marks the selected icon.
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class IMTVScroller : public UIView {
 public:
  using UIView::UIView;
  static std::shared_ptr<IMTVScroller> make(CGRect frame = CGRectZero) { return std::make_shared<IMTVScroller>(frame); }
  std::string className() const override { return "IMTVScroller"; }

  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;
};
