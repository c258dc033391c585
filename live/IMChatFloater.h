#pragma once
// The live-stream chat floater over the drawing screen: while it is shown,
// a request to start streaming (IMStreamStartNotification, its object the
// stream's parameters) streams its canvas, and IMStreamStopNotification
// ends the stream. Typing into the chat belongs to it: the drawing screen
// ignores single-key commands while one is among its subviews.
#include <memory>

#include "platform/uikit/UIView.h"

class SketchView;
class UIViewController;

class IMChatFloater : public UIView {
 public:
  explicit IMChatFloater(CGRect frame);
  ~IMChatFloater() override;
  static std::shared_ptr<IMChatFloater> initWithFrame(CGRect frame);
  std::string className() const override { return "IMChatFloater"; }

  std::shared_ptr<SketchView> sketch() const { return sketch_.lock(); }
  void setSketch(const std::shared_ptr<SketchView>& sketch) { sketch_ = sketch; }
  std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
  void setParentViewController(const std::shared_ptr<UIViewController>& parent) { parent_ = parent; }

 private:
  void observe();
  std::weak_ptr<SketchView> sketch_;
  std::weak_ptr<UIViewController> parent_;
};
