/*
 * Holds a slider's range, value, look and drag state. The value setter and the two rectangle
 * methods are virtual, and both drawing and tracking go through them, so a subclass that overrides
 * one changes what is shown and how touches are read together.
 */
#pragma once
// A slider: a value between minimum and maximum, a track across the
// bounds and a thumb at the value. A touch that starts on the thumb drags
// it; value-changed is sent while dragging when `continuous`, else once at
// the end.
#include <map>
#include <memory>

#include "platform/uikit/UIControl.h"

class UIImage;

class UISlider : public UIControl {
 public:
  explicit UISlider(CGRect frame = CGRectZero);
  // The caller shares ownership of the new slider.
  static std::shared_ptr<UISlider> make(CGRect frame = CGRectZero) { return std::make_shared<UISlider>(frame); }
  std::string className() const override { return "UISlider"; }
  std::string dumpValue() const override { return std::to_string(value()); }
  static constexpr CGFloat kThumbSize = 28;
  static constexpr CGFloat kTrackHeight = 2;

  float value() const { return value_; }
  // Clamped to [minimum, maximum].
  virtual void setValue(float v, bool animated = false);
  float minimumValue() const { return min_; }
  void setMinimumValue(float v);
  float maximumValue() const { return max_; }
  void setMaximumValue(float v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }
  // Stored under the exact state given; lookup falls back to the normal state.
  void setThumbImage(std::shared_ptr<UIImage> image, unsigned state) { thumbs_[state] = std::move(image); }
  std::shared_ptr<UIImage> thumbImageForState(unsigned state) const;
  // The state is ignored for track images: one image serves all states, and the last one set wins.
  void setMinimumTrackImage(std::shared_ptr<UIImage> image, unsigned) { minTrack_ = std::move(image); }
  void setMaximumTrackImage(std::shared_ptr<UIImage> image, unsigned) { maxTrack_ = std::move(image); }
  const std::shared_ptr<UIImage>& minimumTrackImage() const { return minTrack_; }
  const std::shared_ptr<UIImage>& maximumTrackImage() const { return maxTrack_; }
  const std::shared_ptr<UIColor>& minimumTrackTintColor() const { return minTint_; }
  void setMinimumTrackTintColor(std::shared_ptr<UIColor> c) { minTint_ = std::move(c); }
  const std::shared_ptr<UIColor>& maximumTrackTintColor() const { return maxTint_; }
  void setMaximumTrackTintColor(std::shared_ptr<UIColor> c) { maxTint_ = std::move(c); }

  // Overrides should keep the thumb's width independent of the value, since valueAt measures it at
  // the minimum.
  virtual CGRect trackRectForBounds(CGRect bounds) const;
  virtual CGRect thumbRectForBounds(CGRect bounds, CGRect trackRect, float value) const;

  bool beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  bool continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  CGSize sizeThatFits(CGSize size) const override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  float valueAt(CGPoint p) const;
  // The range setters keep min_ <= max_, and setValue keeps value_ between them.
  float value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
  bool dragging_ = false;
  // Horizontal distance from the thumb's centre to the finger at the start of a drag, in points.
  CGFloat grabOffset_ = 0;
  std::map<unsigned, std::shared_ptr<UIImage>> thumbs_;
  // Null means that part of the track is filled with a colour instead.
  std::shared_ptr<UIImage> minTrack_, maxTrack_;
  // Null falls back to the view's tint colour for the minimum side and to light grey for the
  // maximum side.
  std::shared_ptr<UIColor> minTint_, maxTint_;
};
