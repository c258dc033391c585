// The colour panel: its views, the keeping in step of its widgets, text
// entry and the mode switch. The swatch table is in ColorPanelSwatches.cpp.
// Widget callbacks hold the panel weakly and do nothing once it is gone.
#include "colorlayers/ColorPanelViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "colorlayers/ColorHelpers.h"
#include "colorlayers/ColorPanelBar.h"
#include "colorlayers/ColorPanelImageButton.h"
#include "colorlayers/ColorPanelPrevNext.h"
#include "colorlayers/ColorPanelWheel.h"
#include "community/IMNetwork.h"
#include "panels/FieldView.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIViewPropertyAnimator.h"
#include "util/UIColorAdditions.h"

namespace {

constexpr CGFloat kPanelWidth = 320, kPanelHeight = 436;
constexpr CGFloat kBarHeight = 30, kRoundButton = 60, kSwatchTopHeight = 92;
constexpr CGFloat kHiddenSwatchScale = 0.75, kHiddenWheelScale = 1.25;

// The leading decimal integer of typed text (white space, an optional sign,
// digits), saturated; nothing when no digit leads.
std::optional<long> leadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min(value * 10 + (text[i] - '0'), 100000L);
  return negative ? -value : value;
}

CGAffineTransform hiddenScale(bool swatchRoot) {
  const CGFloat s = swatchRoot ? kHiddenSwatchScale : kHiddenWheelScale;
  return CGAffineTransformMakeScale(s, s);
}

}  // namespace

ColorPanelViewController::ColorPanelViewController() : color_(UIColor::whiteColor()) {
  setPreferredContentSize(CGSizeMake(kPanelWidth, kPanelHeight));
  setEdgesForExtendedLayout(UIRectEdgeNone);
}

ColorPanelViewController::~ColorPanelViewController() {
  NSUserDefaults::standardUserDefaults()->setBool(swatchMode_, kColorPanelSwatchKey);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<ColorPanelViewController> ColorPanelViewController::self() {
  return std::static_pointer_cast<ColorPanelViewController>(shared_from_this());
}

void ColorPanelViewController::setColorChangeBlock(ColorBlock block) {
  colorChangeBlock_ = std::move(block);
  if (colorWheel_) colorWheel_->setColorChangeBlock(colorChangeBlock_);
}

// --- Views ---

void ColorPanelViewController::loadView() {
  auto root = UIView::make(CGRectMake(0, 0, kPanelWidth, kPanelHeight));
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  root->setClipsToBounds(true);
  setView(root);
  buildWheelRoot();
  buildSwatchRoot();
  root->addSubview(colorWheelRoot_);  // the swatch root joins when first shown
}

void ColorPanelViewController::buildWheelRoot() {
  colorWheelRoot_ = UIView::make(CGRectMake(0, 0, kPanelWidth, kPanelHeight));
  colorWheel_ = std::make_shared<ColorPanelWheel>(CGRectMake(40, 8, 240, 240));
  hueBar_ = std::make_shared<ColorPanelBar>(CGRectMake(10, 256, 300, kBarHeight));
  satBar_ = std::make_shared<ColorPanelBar>(CGRectMake(10, 292, 300, kBarHeight));
  briBar_ = std::make_shared<ColorPanelBar>(CGRectMake(10, 328, 300, kBarHeight));
  prevNext_ = std::make_shared<ColorPanelPrevNext>(CGRectMake(10, 366, kRoundButton, kRoundButton));
  eyeDropButton_ = std::make_shared<ColorPanelImageButton>(CGRectMake(250, 366, kRoundButton, kRoundButton));
  for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
           colorWheel_, hueBar_, satBar_, briBar_, prevNext_, eyeDropButton_})
    colorWheelRoot_->addSubview(v);
}

void ColorPanelViewController::buildSwatchRoot() {
  colorSwatchRoot_ = UIView::make(CGRectMake(0, 0, kPanelWidth, kPanelHeight));
  swatchTop_ = UIView::make(CGRectMake(0, 0, kPanelWidth, kSwatchTopHeight));
  swatchPreviewBlock_ = UIView::make(CGRectMake(10, 10, 72, 72));
  swatchPreviewBlock_->layer()->setCornerRadius(4);
  textHex_ = UITextField::make(CGRectMake(94, 10, 216, 32));
  textRed_ = UITextField::make(CGRectMake(94, 50, 68, 32));
  textGreen_ = UITextField::make(CGRectMake(168, 50, 68, 32));
  textBlue_ = UITextField::make(CGRectMake(242, 50, 68, 32));
  const std::pair<std::shared_ptr<UITextField>, const char*> fields[] = {
      {textHex_, "RRGGBB"}, {textRed_, "R"}, {textGreen_, "G"}, {textBlue_, "B"}};
  for (const auto& [field, placeholder] : fields) {
    field->setPlaceholder(placeholder);
    field->setTextAlignment(NSTextAlignmentCenter);
    field->setKeyboardType(field == textHex_ ? UIKeyboardTypeDefault : UIKeyboardTypeNumberPad);
    swatchTop_->addSubview(field);
  }
  swatchTop_->addSubview(swatchPreviewBlock_);
  swatchTable_ = UITableView::make(CGRectMake(0, kSwatchTopHeight, kPanelWidth, kPanelHeight - kSwatchTopHeight));
  colorSwatchRoot_->addSubview(swatchTop_);
  colorSwatchRoot_->addSubview(swatchTable_);
}

void ColorPanelViewController::viewDidLayoutSubviews() {
  const CGRect bounds = view()->bounds();
  for (const auto& root : {colorWheelRoot_, colorSwatchRoot_}) {
    const CGAffineTransform t = root->transform();
    root->setTransform(CGAffineTransformIdentity);
    root->setFrame(bounds);
    root->setTransform(t);
  }
  layoutWheelRoot(bounds);
  layoutSwatchRoot(bounds);
}

// The wheel as large as the width and the height left by the bars allow,
// the bars under it, the two round buttons at the bottom corners.
void ColorPanelViewController::layoutWheelRoot(CGRect bounds) {
  const CGFloat w = bounds.size.width, h = bounds.size.height;
  const CGFloat below = 3 * (kBarHeight + 6) + kRoundButton + 16;
  const CGFloat side = std::max<CGFloat>(80, std::min(w - 40, h - below - 16));
  colorWheel_->setFrame(CGRectMake(std::round((w - side) / 2), 8, side, side));
  CGFloat y = 8 + side + 8;
  for (const auto& bar : {hueBar_, satBar_, briBar_}) {
    bar->setFrame(CGRectMake(10, y, w - 20, kBarHeight));
    y += kBarHeight + 6;
  }
  prevNext_->setFrame(CGRectMake(10, y + 2, kRoundButton, kRoundButton));
  eyeDropButton_->setFrame(CGRectMake(w - 10 - kRoundButton, y + 2, kRoundButton, kRoundButton));
}

void ColorPanelViewController::layoutSwatchRoot(CGRect bounds) {
  const CGFloat w = bounds.size.width;
  swatchTop_->setFrame(CGRectMake(0, 0, w, kSwatchTopHeight));
  const CGFloat left = 94, field = std::floor((w - left - 10 - 12) / 3);
  textHex_->setFrame(CGRectMake(left, 10, w - left - 10, 32));
  textRed_->setFrame(CGRectMake(left, 50, field, 32));
  textGreen_->setFrame(CGRectMake(left + field + 6, 50, field, 32));
  textBlue_->setFrame(CGRectMake(left + 2 * (field + 6), 50, field, 32));
  long tag = 1;  // the fields' backgrounds follow them
  for (const auto& field : {textHex_, textRed_, textGreen_, textBlue_})
    if (auto back = swatchTop_->viewWithTag(tag++)) back->setFrame(field->frame());
  swatchTable_->setFrame(CGRectMake(0, kSwatchTopHeight, w, bounds.size.height - kSwatchTopHeight));
}

void ColorPanelViewController::viewDidLoad() {
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<ColorPanelViewController> weak = self();
  center->addObserver(self(), IMColorSwatchesUpdatedNotification, NSAny(), [weak](const NSNotification&) {
    if (auto panel = weak.lock()) panel->onSwatchesUpdated();
  });
  navigationItem().setRightBarButtonItem(modeButton("color_swatch"));
  IMStyle::styleAllLabelsInView(colorSwatchRoot_);
  long tag = 1;
  for (const auto& field : {textHex_, textRed_, textGreen_, textBlue_}) {
    IMStyle::styleTextField(*field);
    field->setDelegate(self());
    auto back = std::make_shared<FieldView>(field->frame());
    back->setTag(tag++);
    swatchTop_->addSubview(back);
    swatchTop_->sendSubviewToBack(back);
  }
  eyeDropButton_->setHidden(!showEyeDropper_);
  hueBar_->setType(ColorPanelBar::kHue);
  satBar_->setType(ColorPanelBar::kSaturation);
  briBar_->setType(ColorPanelBar::kBrightness);
  if (colorChangeBlock_) colorWheel_->setColorChangeBlock(colorChangeBlock_);
  installCallbacks();
  showStartingColor();
  swatchTable_->setRowHeight(kRowHeight);
  IMStyle::styleTableView(*swatchTable_);
  swatchTable_->setDataSource(self());
  swatchTable_->setDelegate(self());
  const NSAny library = IMNetwork::resourceJsonNamed("ColorSwatches.json");
  if (library.isDictionary()) loadFromJson(library);
  else swatchTable_->reloadData();
  if (NSUserDefaults::standardUserDefaults()->boolForKey(kColorPanelSwatchKey))
    switchToSwatch(showEyeDropper_ ? nullptr : this);
}

std::shared_ptr<UIBarButtonItem> ColorPanelViewController::modeButton(const std::string& image) {
  std::weak_ptr<ColorPanelViewController> weak = self();
  return UIBarButtonItem::itemWithImage(UIImage::imageNamed(image), UIBarButtonItemStylePlain,
                                        [weak](UIBarButtonItem& sender) {
                                          if (auto panel = weak.lock()) panel->switchToSwatch(&sender);
                                        });
}

void ColorPanelViewController::installCallbacks() {
  std::weak_ptr<ColorPanelViewController> weak = self();
  colorWheel_->setHueChangeBlock([weak](float h) {
    auto p = weak.lock();
    if (!p) return;
    p->color_ = p->colorWheel_->color();
    p->hueBar_->setValue(h);
    for (const auto& bar : {p->hueBar_, p->satBar_, p->briBar_})
      bar->setHue(h, p->colorWheel_->saturation(), p->colorWheel_->brightness());
    p->afterWheelChange();
  });
  colorWheel_->setSatBriChangeBlock([weak](float s, float v) {
    auto p = weak.lock();
    if (!p) return;
    p->color_ = p->colorWheel_->color();
    p->satBar_->setValue(s);
    p->briBar_->setValue(v);
    for (const auto& bar : {p->satBar_, p->briBar_}) bar->setHue(p->colorWheel_->hue(), s, v);
    p->afterWheelChange();
  });
  hueBar_->setChangeBlock([weak](float x) {
    auto p = weak.lock();
    if (!p) return;
    p->colorWheel_->setHue(x);
    p->satBar_->setHue(x, p->colorWheel_->saturation(), p->colorWheel_->brightness());
    p->afterBarChange();
  });
  satBar_->setChangeBlock([weak](float x) {
    auto p = weak.lock();
    if (!p) return;
    p->colorWheel_->setSaturation(x);
    p->afterBarChange();
  });
  briBar_->setChangeBlock([weak](float x) {
    auto p = weak.lock();
    if (!p) return;
    p->colorWheel_->setBrightness(x);
    p->satBar_->setHue(p->colorWheel_->hue(), p->colorWheel_->saturation(), x);
    p->afterBarChange();
  });
  prevNext_->setChangeBlock([weak](std::shared_ptr<UIColor> c) {
    if (auto p = weak.lock()) p->changeToColor(c);
  });
  eyeDropButton_->setBlock([weak] {
    auto p = weak.lock();
    if (p && p->colorSampleBlock_) p->colorSampleBlock_();
  });
}

// The wheel has already reported the colour through the change block.
void ColorPanelViewController::afterWheelChange() {
  prevNext_->setNext(color_);
  swatchPreviewBlock_->setBackgroundColor(color_);
  updateTextFields();
}

void ColorPanelViewController::afterBarChange() {
  auto c = colorWheel_->color();
  prevNext_->setNext(c);
  if (colorChangeBlock_) colorChangeBlock_(c);
  color_ = c;
  swatchPreviewBlock_->setBackgroundColor(c);
  updateTextFields();
}

void ColorPanelViewController::showStartingColor() {
  auto opening = color_opaque(*color_);
  colorWheel_->setColor(opening);
  prevNext_->setPrev(opening);
  prevNext_->setNext(opening);
  swatchPreviewBlock_->setBackgroundColor(opening);
  setBars(color_);
  updateTextFields();
}

void ColorPanelViewController::setBars(const std::shared_ptr<UIColor>& color) {
  float h = 0, s = 0, v = 0;
  color_to_hsv(*color, &h, &s, &v);
  const float values[] = {h, s, v};
  int i = 0;
  for (const auto& bar : {hueBar_, satBar_, briBar_}) {
    bar->setHue(h, s, v);
    bar->setValue(values[i++]);
  }
}

void ColorPanelViewController::changeToColor(const std::shared_ptr<UIColor>& color) {
  if (!color) return;
  color_ = color;
  if (colorChangeBlock_) colorChangeBlock_(color);
  if (!isViewLoaded()) return;
  updateTextFields();
  colorWheel_->setColor(color);
  prevNext_->setNext(color);
  swatchPreviewBlock_->setBackgroundColor(color);
  setBars(color);
}

// --- Text ---

void ColorPanelViewController::updateTextFields() {
  if (!textHex_) return;
  CGFloat r = 0, g = 0, b = 0, a = 0;
  color_->getRed(&r, &g, &b, &a);
  const std::pair<const std::shared_ptr<UITextField>&, CGFloat> parts[] = {{textRed_, r}, {textGreen_, g}, {textBlue_, b}};
  char text[16];
  for (const auto& [field, component] : parts) {
    std::snprintf(text, sizeof text, "%d", int(component * 255));
    field->setText(text);
  }
  std::snprintf(text, sizeof text, "%.6X", unsigned(color_packed_rgb(*color_)));
  textHex_->setText(text);
}

// Unreadable text changes nothing and reports nothing: the fields are
// written again from the colour.
void ColorPanelViewController::textFieldDidEndEditing(UITextField& field) {
  std::shared_ptr<UIColor> picked;
  if (&field == textHex_.get()) {
    uint32_t rgb = 0;
    if (color_read_hex(field.text(), &rgb)) picked = color_from_rgb_hex(rgb);
  } else if (auto typed = leadingInteger(field.text())) {
    CGFloat c[4] = {0, 0, 0, 0};
    color_->getRed(&c[0], &c[1], &c[2], &c[3]);
    const int at = &field == textRed_.get() ? 0 : &field == textGreen_.get() ? 1 : 2;
    c[at] = std::clamp(CGFloat(*typed) / 255, CGFloat(0), CGFloat(1));
    picked = UIColor::colorWithRed(c[0], c[1], c[2], 1);
  }
  if (picked) changeToColor(picked);
  else updateTextFields();
}

bool ColorPanelViewController::textFieldShouldReturn(UITextField& field) {
  field.resignFirstResponder();
  return true;
}

// --- Modes ---

void ColorPanelViewController::switchToSwatch(const void* sender) {
  if (!isViewLoaded()) return;
  swatchMode_ = !swatchMode_;
  auto incoming = swatchMode_ ? colorSwatchRoot_ : colorWheelRoot_;
  auto outgoing = swatchMode_ ? colorWheelRoot_ : colorSwatchRoot_;
  auto root = view();
  if (!incoming->isDescendantOfView(root)) {
    incoming->setAlpha(0);
    root->addSubview(incoming);
  }
  incoming->setTransform(CGAffineTransformIdentity);
  incoming->setFrame(root->bounds());
  if (incoming->alpha() == 0) incoming->setTransform(hiddenScale(swatchMode_));
  root->sendSubviewToBack(outgoing);
  navigationItem().setRightBarButtonItem(modeButton(swatchMode_ ? "color_wheel" : "color_swatch"));
  const bool toSwatch = swatchMode_;
  auto change = [this, incoming, outgoing, toSwatch] {
    setTitle(NSLocalizedString(toSwatch ? "Color Swatch" : "Color Wheel", ""));
    outgoing->setAlpha(0);
    outgoing->setTransform(hiddenScale(!toSwatch));
    incoming->setTransform(CGAffineTransformIdentity);
    incoming->setAlpha(1);
  };
  if (!sender) {
    change();
    return;
  }
  animator_ = UIViewPropertyAnimator::runningPropertyAnimatorWithDuration(
      0.25, 0, UIViewAnimationOptionBeginFromCurrentState, change, nullptr);
}

void ColorPanelViewController::viewWillDisappear(bool) {
  if (swatchTable_) NSUserDefaults::standardUserDefaults()->setFloat(float(swatchTable_->contentOffset().y), kColorSwatchYKey);
}
