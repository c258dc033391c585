#pragma once
// One swatch of the floating swatch strip: a 32-point colour square in a
// 48-point item. A tap makes its colour current (IMColorChangeNotification);
// a long press opens the colour panel in a popover to change it, or to
// sample a colour for it from the canvas. Its colour is kept in the user
// defaults under "color%02d" of its index (0xRRGGBB), else taken from the
// default table. While sampling, every IMColorChangeNotification from any
// source recolours it, until IMColorSampleEndNotification stores the last.
//
//   auto item = ColorSwatchItem::make(CGRectMake(0, 40 * i, 48, 48));
//   item->setIndex(i);   // loads the stored colour
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIView.h"

class NSNotification;
class UIColor;
class UIGestureRecognizer;

// A request to pick a colour from the canvas (no object).
inline constexpr const char* IMColorSampleNotification = "IMColorSampleNotification";

class ColorSwatchItem : public UIView, public UIPopoverControllerDelegate {
 public:
  static constexpr int kDefaultCount = 12;
  static constexpr CGFloat kSide = 48, kColorInset = 8, kColorSide = 32, kColorCorner = 4;
  static constexpr CGFloat kTouchScale = 1.25;
  static constexpr double kTouchSeconds = 0.125, kReleaseSeconds = 0.25;
  static constexpr CGSize kPopoverSize{320, 464};

  // 000000 424242 808080 afafaf ffffff 8fc2cc e2da82 a81831 33211f c5662c c7b188 e9dbc0
  static uint32_t defaultColor(int index);
  // "color03" for 3.
  static std::string defaultsKey(int index);

  static std::shared_ptr<ColorSwatchItem> make(CGRect frame);
  explicit ColorSwatchItem(CGRect frame);
  // Stops observing.
  ~ColorSwatchItem() override;
  std::string className() const override { return "ColorSwatchItem"; }

  int index() const { return index_; }
  // Stores the index and loads its colour (stored, else the default), opaque.
  void setIndex(int index);
  const std::shared_ptr<UIColor>& color() const { return color_; }
  void setColor(std::shared_ptr<UIColor> color);
  const std::shared_ptr<UIView>& colorView() const { return colorView_; }
  const std::shared_ptr<UIPopoverController>& popover() const { return popover_; }
  bool sampling() const { return sampling_; }

  void handleTapGesture(UIGestureRecognizer& gesture);
  void handlePressGesture(UIGestureRecognizer& gesture);
  void handleColorChange(const NSNotification& note);
  void handleColorSampleEnd(const NSNotification& note);
  void popoverControllerDidDismissPopover(UIPopoverController& popover) override;

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  std::shared_ptr<ColorSwatchItem> self() { return std::static_pointer_cast<ColorSwatchItem>(sharedView()); }
  void addRecognizers();
  void store() const;
  void scaleColorView(CGFloat scale, double seconds, unsigned options);
  void presentPanel();
  void startSampling();

  int index_ = 0;
  std::shared_ptr<UIColor> color_;
  std::shared_ptr<UIView> colorView_;
  std::shared_ptr<UIPopoverController> popover_;
  bool sampling_ = false;
};
