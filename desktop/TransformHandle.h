#pragma once
// One of the transform tool's eight drag handles: a round image that
// follows the finger from where it was grabbed and tells its delegate, and
// a long press that switches the tool to distorting. The handle image is
// drawn once and shared by all handles.
#include <memory>

#include "platform/uikit/UIImageView.h"

class UILongPressGestureRecognizer;

class TransformHandleDelegate {
 public:
  virtual ~TransformHandleDelegate() = default;
  // Whether the drag may start.
  virtual bool transformHandleBegin(size_t index) = 0;
  virtual void transformHandleMoved(size_t index) = 0;
  virtual void transformHandleEnd() = 0;
  virtual void transformHandleLongPress(size_t index) = 0;
};

class TransformHandle : public UIImageView {
 public:
  static constexpr CGFloat kSize = 44;

  TransformHandle();
  // A handle with its long-press recogniser.
  static std::shared_ptr<TransformHandle> make(size_t index, std::weak_ptr<TransformHandleDelegate> delegate);
  std::string className() const override { return "TransformHandle"; }

  size_t index() const { return index_; }
  void setIndex(size_t index) { index_ = index; }
  bool active() const { return active_; }
  std::weak_ptr<TransformHandleDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<TransformHandleDelegate> delegate) { delegate_ = std::move(delegate); }

  // The long-press recogniser's target.
  void longPress(UIGestureRecognizer& sender);
  // The shared image: a 44 x 44 pt circle with a white-to-grey gradient at
  // the screen's scale.
  static std::shared_ptr<UIImage> handleImage();

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  bool active_ = false;
  CGPoint centerStart_{0, 0};
  CGPoint touchStart_{0, 0};
  std::weak_ptr<TransformHandleDelegate> delegate_;
  size_t index_ = 0;
};
