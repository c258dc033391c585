#pragma once
// The pattern editor's live view: the texture repeated three times across
// the width (and as often down as the proportions give), shifted by the
// finger. Draws on request only; a pan moves the pattern, and a second pan
// continues from where the first one left it.
//
//   auto view = IMPatternEditView::make(texture);
//   view->setTexture(other);   // redraws
#include <memory>

#include "platform/uikit/MTKView.h"

class IMTexture;
class UIGestureRecognizer;
class UIPanGestureRecognizer;

class IMPatternEditView : public MTKView, public MTKViewDelegate {
 public:
  static constexpr float kRepeats = 3;

  static std::shared_ptr<IMPatternEditView> make(std::shared_ptr<IMTexture> texture);
  explicit IMPatternEditView(std::shared_ptr<IMTexture> texture);
  std::string className() const override { return "IMPatternEditView"; }

  const std::shared_ptr<IMTexture>& texture() const { return texture_; }
  // Shows `texture` from the next draw on (and asks for it).
  void setTexture(std::shared_ptr<IMTexture> texture);
  CGPoint translation() const { return translation_; }
  CGPoint translationStart() const { return translationStart_; }
  const std::shared_ptr<UIPanGestureRecognizer>& panRecognizer() const { return pan_; }

  void handlePanWithPan(UIGestureRecognizer& pan);
  void drawInMTKView(MTKView& view) override;
  void mtkView(MTKView& view, size_t width, size_t height) override;

 private:
  std::shared_ptr<IMTexture> texture_;
  CGPoint translation_{0, 0};
  CGPoint translationStart_{0, 0};
  std::shared_ptr<UIPanGestureRecognizer> pan_;
};
