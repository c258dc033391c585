#include "colorlayers/ColorSwatchItem.h"

#include <cstdio>

#include "canvas/SketchView.h"
#include "colorlayers/ColorHelpers.h"
#include "colorlayers/ColorPanelViewController.h"
#include "panels/IMPopoverController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "util/UIColorAdditions.h"

namespace {

constexpr uint32_t kDefaultSwatches[ColorSwatchItem::kDefaultCount] = {
    0x000000, 0x424242, 0x808080, 0xafafaf, 0xffffff, 0x8fc2cc,
    0xe2da82, 0xa81831, 0x33211f, 0xc5662c, 0xc7b188, 0xe9dbc0,
};

void post_color(const std::shared_ptr<UIColor>& color) {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMColorChangeNotification, NSAny::object(color));
}

}  // namespace

uint32_t ColorSwatchItem::defaultColor(int index) {
  return index >= 0 && index < kDefaultCount ? kDefaultSwatches[index] : 0;
}

std::string ColorSwatchItem::defaultsKey(int index) {
  char key[32];
  std::snprintf(key, sizeof key, "color%02d", index);
  return key;
}

std::shared_ptr<ColorSwatchItem> ColorSwatchItem::make(CGRect frame) {
  auto item = std::make_shared<ColorSwatchItem>(frame);
  item->addSubview(item->colorView_);
  item->addRecognizers();
  return item;
}

ColorSwatchItem::ColorSwatchItem(CGRect frame) : UIView(frame) {
  colorView_ = UIView::make(CGRectMake(kColorInset, kColorInset, kColorSide, kColorSide));
  colorView_->layer()->setCornerRadius(kColorCorner);
  colorView_->setUserInteractionEnabled(false);
}

ColorSwatchItem::~ColorSwatchItem() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void ColorSwatchItem::addRecognizers() {
  std::weak_ptr<ColorSwatchItem> weak = self();
  addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(sharedView(), [weak](UIGestureRecognizer& g) {
    if (auto item = weak.lock()) item->handleTapGesture(g);
  }));
  addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(sharedView(), [weak](UIGestureRecognizer& g) {
    if (auto item = weak.lock()) item->handlePressGesture(g);
  }));
}

void ColorSwatchItem::setIndex(int index) {
  index_ = index;
  const NSAny stored = NSUserDefaults::standardUserDefaults()->objectForKey(defaultsKey(index));
  const uint32_t rgb = stored.isNil() ? defaultColor(index) : uint32_t(stored.integerValue());
  setColor(color_from_rgb_hex(rgb & 0xffffffu));
}

void ColorSwatchItem::setColor(std::shared_ptr<UIColor> color) {
  color_ = std::move(color);
  colorView_->setBackgroundColor(color_);
}

void ColorSwatchItem::store() const {
  if (color_) NSUserDefaults::standardUserDefaults()->setInteger(color_packed_rgb(*color_), defaultsKey(index_));
}

void ColorSwatchItem::scaleColorView(CGFloat scale, double seconds, unsigned options) {
  std::weak_ptr<UIView> weak = colorView_;
  UIView::animateWithDuration(
      seconds, 0, options,
      [weak, scale] {
        if (auto v = weak.lock()) v->setTransform(CGAffineTransformMakeScale(scale, scale));
      },
      nullptr);
}

void ColorSwatchItem::handleTapGesture(UIGestureRecognizer& gesture) {
  if (gesture.state() == UIGestureRecognizerStateEnded) post_color(color_);
}

void ColorSwatchItem::handlePressGesture(UIGestureRecognizer& gesture) {
  if (gesture.state() == UIGestureRecognizerStateBegan) presentPanel();
}

void ColorSwatchItem::presentPanel() {
  auto panel = ColorPanelViewController::make();
  panel->setColor(color_);
  panel->setTitle(NSLocalizedString("Color Wheel", ""));
  std::weak_ptr<ColorSwatchItem> weak = self();
  const int index = index_;
  panel->setColorChangeBlock([weak, index](std::shared_ptr<UIColor> color) {
    post_color(color);
    if (auto item = weak.lock()) item->setColor(color);
    NSUserDefaults::standardUserDefaults()->setInteger(color_packed_rgb(*color), defaultsKey(index));
  });
  panel->setColorSampleBlock([weak] {
    if (auto item = weak.lock()) item->startSampling();
  });
  if (popover_) popover_->dismissPopoverAnimated(false);
  auto nav = UINavigationController::make(panel);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  popover_ = std::make_shared<IMPopoverController>(nav);
  popover_->setDelegate(self());
  popover_->setPopoverContentSize(kPopoverSize);
  if (auto strip = superview()) popover_->presentPopoverFromRect(frame(), strip, UIPopoverArrowDirectionAny, true);
}

void ColorSwatchItem::startSampling() {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMColorSampleNotification);
  if (popover_) popover_->dismissPopoverAnimated(true);
  popover_.reset();
  scaleColorView(1, kReleaseSeconds, 0);
  auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this);
  std::weak_ptr<ColorSwatchItem> weak = self();
  center->addObserver(self(), IMColorChangeNotification, NSAny(), [weak](const NSNotification& note) {
    if (auto item = weak.lock()) item->handleColorChange(note);
  });
  center->addObserver(self(), IMColorSampleEndNotification, NSAny(), [weak](const NSNotification& note) {
    if (auto item = weak.lock()) item->handleColorSampleEnd(note);
  });
  sampling_ = true;
}

void ColorSwatchItem::handleColorChange(const NSNotification& note) {
  if (auto color = note.object().objectAs<UIColor>()) setColor(color_opaque(*color));
}

void ColorSwatchItem::handleColorSampleEnd(const NSNotification&) {
  store();
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  sampling_ = false;
}

void ColorSwatchItem::popoverControllerDidDismissPopover(UIPopoverController&) {
  popover_.reset();
  scaleColorView(1, kReleaseSeconds, 0);
}

void ColorSwatchItem::touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  scaleColorView(kTouchScale, kTouchSeconds, UIViewAnimationOptionCurveEaseIn);
}

void ColorSwatchItem::touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}

void ColorSwatchItem::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  if (!popover_) scaleColorView(1, kTouchSeconds, UIViewAnimationOptionCurveEaseOut);
}

void ColorSwatchItem::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  touchesEnded(touches, event);
}
