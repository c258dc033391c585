// Curve previews: loading and writing the curves dictionary, drawing, and
// the input-curve editor they open.
#include "panels/CurvesPreview.h"

#include <cmath>

#include "brushes/br_inputs_dict.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

CurvesPreview::ColorConversions& conversions() {
  static CurvesPreview::ColorConversions c;
  return c;
}

// The parameter keys an input's entry carries.
std::vector<const char*> parameterKeys(int input) {
  switch (input) {
    case br_input_distance: return {"distLength", "distRepeat"};
    case br_input_fade: return {"fadeSteps", "fadeRepeat"};
    case br_input_speed: return {"speedMax"};
    case br_input_time: return {"timeMax"};
    default: return {};
  }
}

// The input the scope's "input" names, or br_inputs for none of the eleven.
int inputNamed(const NSAny& key) { return key.isString() ? br_input_from_name(key.string().c_str()) : br_inputs; }

}  // namespace

void CurvesPreview::setColorConversions(ColorConversions c) { conversions() = std::move(c); }

CurvesPreview::CurvesPreview(CGRect frame) : UIView(frame), set_(br_input_set_new()) {}

CurvesPreview::~CurvesPreview() { br_input_set_free(set_); }

std::shared_ptr<CurvesPreview> CurvesPreview::initWithName(const std::string& name) {
  auto preview = std::make_shared<CurvesPreview>();
  preview->setOpaque(false);
  preview->name_ = name;
  preview->label_ = UILabel::make();
  preview->label_->setText(name);
  IMStyle::styleLabel(*preview->label_, 12);
  preview->addSubview(preview->label_);
  std::weak_ptr<CurvesPreview> weak = preview;
  preview->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(preview, [weak](UIGestureRecognizer& g) {
    if (auto p = weak.lock()) p->onTap(g);
  }));
  return preview;
}

void CurvesPreview::setDict(const NSAny& dict) {
  dict_ = dict;
  br_input_set_free(set_);
  set_ = nullptr;
  // The reader answers null for the null object and for data it rejects.
  if (dict.isDictionary() && dict.count() > 0) set_ = br_input_set_read(dict);
  if (!set_) set_ = br_input_set_new();
  setNeedsDisplay();
}

void CurvesPreview::setSet(br_input_set_s* set) {
  if (set == set_) return;
  br_input_set_free(set_);
  set_ = set ? set : br_input_set_new();
  setNeedsDisplay();
}

void CurvesPreview::fireUpdate() {
  dict_ = br_input_set_write(set_);
  if (updateBlock_) {
    auto block = updateBlock_;
    block();
  }
}

// ------------------------------------------------------------------ drawing

void CurvesPreview::drawRect(CGRect) {
  drawAxes(bounds());
  drawCurves(bounds());
}

void CurvesPreview::drawAxes(CGRect r) {
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  CGContextSetFillColorWithColor(ctx, IMStyle::color(kIMStyleBtnDefaultBg)->colorWithAlphaComponent(0.5)->CGColor());
  CGContextFillRect(ctx, CGRectInset(r, -2, -2));
  CGContextSetStrokeColorWithColor(ctx, IMStyle::color(kIMStyleTextColor)->colorWithAlphaComponent(0.5)->CGColor());
  CGContextSetLineWidth(ctx, 1);
  CGContextBeginPath(ctx);
  CGContextMoveToPoint(ctx, CGRectGetMinX(r), CGRectGetMinY(r));
  CGContextAddLineToPoint(ctx, CGRectGetMinX(r), CGRectGetMaxY(r));
  CGContextAddLineToPoint(ctx, CGRectGetMaxX(r), CGRectGetMaxY(r));
  CGContextStrokePath(ctx);
}

float CurvesPreview::curveHue(int input, float accentHue) {
  return std::fmod(static_cast<float>(input) / static_cast<float>(br_inputs) + accentHue, 1.0f);
}

void CurvesPreview::drawCurves(CGRect r) {
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  CGContextSetLineWidth(ctx, 1);
  auto accent = IMStyle::color(kIMStyleAccent);
  const auto& hsv = conversions();
  float h = 0, s = 0, v = 0;
  if (hsv.toHsv) hsv.toHsv(*accent, &h, &s, &v);
  for (int i = 0; i < br_inputs; ++i) {
    curve_s* curve = set_->curves[i];
    if (!curve) continue;
    auto colour = hsv.fromHsv ? hsv.fromHsv(curveHue(i, h), s, v) : accent->colorWithAlphaComponent(1);
    CGContextSetStrokeColorWithColor(ctx, colour->CGColor());
    CGContextBeginPath(ctx);
    for (CGFloat x = CGRectGetMinX(r); x < CGRectGetMaxX(r); x += 1) {
      const float f = curve_evaluate(curve, static_cast<float>((x - r.origin.x) / r.size.width));
      const CGFloat y = r.origin.y + (1 - f) * r.size.height;
      if (x == CGRectGetMinX(r)) CGContextMoveToPoint(ctx, x, y);
      else CGContextAddLineToPoint(ctx, x, y);
    }
    CGContextStrokePath(ctx);
  }
}

void CurvesPreview::layoutSubviews() {
  UIView::layoutSubviews();
  label_->sizeToFit();
  label_->setCenter(CGPointMake(bounds().size.width / 2, bounds().size.height - 10));
}

// ------------------------------------------------------------------ editor

void CurvesPreview::onTap(UIGestureRecognizer& recognizer) {
  if (recognizer.state() != UIGestureRecognizerStateRecognized) return;
  NSAny scope = NSAny::dictionary();
  auto controller = IMDeckController::initWithLayout(kEditorLayout, scope, IMDeckOptionScrollView);
  int input = br_input_distance;
  for (int i = br_inputs - 1; i >= 0; --i) {
    if (set_->curves[i]) input = i;
  }
  change(controller, input, set_);
  auto deck = controller->deck();
  deck->updateLayout();
  auto self = std::static_pointer_cast<CurvesPreview>(sharedView());
  controller->presentFromView(self);
  std::weak_ptr<IMDeckController> weakController = controller;
  deck->setChangeBlock([self, scope, weakController](const std::string& path) {
    self->editorChanged(path, scope, weakController.lock());
  });
  editor_ = controller;
}

void CurvesPreview::editorChanged(const std::string& path, const NSAny& scope,
                                  const std::shared_ptr<IMDeckController>& controller) {
  const int input = inputNamed(scope.objectForKey("input"));
  if (input >= br_inputs) return;  // an input none of the eleven: nothing to change
  if (path == "input") {
    if (!controller) return;
    change(controller, input, set_);
    controller->deck()->updateLayout();
    if (auto scroll = controller->scrollView()) scroll->flashScrollIndicators();
    return;
  }
  if (path == "curve") {
    curve_free(set_->curves[input]);
    set_->curves[input] = curve_from_dict(scope.objectForKey("curve"));
    setNeedsDisplay();
  } else if (path == "min_value" || path == "max_value") {
    NSAny v = scope.objectForKey(path);
    const float f = v.floatValue();
    if (!v.isNumber() || !std::isfinite(f)) return;
    (path == "min_value" ? set_->min : set_->max) = f;
  } else {
    readParameters(input, scope);
  }
  fireUpdate();
}

// The input's parameters as the brush engine's reader takes them from an
// entry; values it rejects (a fade of no steps, a speed maximum of 0) leave
// the parameters as they were.
void CurvesPreview::readParameters(int input, const NSAny& scope) {
  NSAny entry = NSAny::dictionary({{"type", br_input_name(input)}});
  for (const char* key : parameterKeys(input)) {
    NSAny v = scope.objectForKey(key);
    if (!v.isNil()) entry.setObject(v, key);
  }
  br_input_set_s* read = br_input_set_read(NSAny::dictionary({{"inputs", NSAny::array({entry})}}));
  if (!read) return;
  set_->params[input] = read->params[input];
  br_input_set_free(read);
}

void CurvesPreview::change(const std::shared_ptr<IMDeckController>& controller, int input,
                           const br_input_set_s* set) {
  if (!controller || !set || input < 0 || input >= br_inputs) return;
  auto deck = controller->deck();
  NSAny scope = deck->scope();
  scope.setObject(NSAny(set->min), "min_value");
  scope.setObject(NSAny(set->max), "max_value");
  scope.setObject(br_input_name(input), "input");
  scope.setObject(curve_to_dict(set->curves[input]), "curve");
  scope.setObject(br_input_display_name(input), "x-axis");
  scope.setObject(name_, "y-axis");
  scope.setObject(br_input_name(input), "type");
  const br_input_param_s& p = set->params[input];
  switch (input) {
    case br_input_distance:
      scope.setObject(NSAny(p.dist.dist_length), "distLength");
      scope.setObject(NSAny(p.dist.dist_repeat), "distRepeat");
      break;
    case br_input_fade:
      scope.setObject(NSAny::integer(p.fade.fade_steps), "fadeSteps");
      scope.setObject(NSAny(p.fade.fade_repeat), "fadeRepeat");
      break;
    case br_input_speed:
      scope.setObject(NSAny(p.speed.speed_max), "speedMax");
      break;
    case br_input_time:
      scope.setObject(NSAny(p.time.time_max), "timeMax");
      break;
    default:
      break;
  }
  deck->digest();
}
