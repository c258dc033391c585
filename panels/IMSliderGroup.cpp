// The slider group's build, steppers and value title.
#include "panels/IMSliderGroup.h"

#include "panels/IMSlider.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_format.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

std::shared_ptr<IMSliderGroup> IMSliderGroup::initWithLabel(const std::string& label, const std::string& format) {
  auto group = std::make_shared<IMSliderGroup>(CGRectMake(0, 0, 320, 36));
  // build takes the group's shared pointer from sharedView(), so it runs once make_shared has
  // given the group an owner and not in the constructor.
  group->build(label, format);
  return group;
}

double IMSliderGroup::value() const { return slider_->scaledValue(); }

void IMSliderGroup::setValue(double value) {
  slider_->setScaledValue(value);
  // setScaledValue sends no control event, so handleSliderChange does not run and the title has to
  // be refreshed here.
  refreshTitle();
}

std::shared_ptr<UIButton> IMSliderGroup::makeButton(const std::string& title, CGFloat fontSize) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setTitle(title, UIControlStateNormal);
  button->setTitleColor(IMStyle::color(kIMStyleTextColor), UIControlStateNormal);
  button->setTitleColor(IMStyle::color(kIMStyleSelection), UIControlStateHighlighted);
  // Only the size of this font matters: styleLabel below reads it and puts in the theme's face at
  // the same size.
  button->titleLabel()->setFont(UIFont::systemFontOfSize(fontSize));
  button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  IMStyle::styleLabel(*button->titleLabel());
  button->sizeToFit();
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  return button;
}

void IMSliderGroup::build(const std::string& label, const std::string& format) {
  formatString_ = format;
  left_ = makeButton(label, 15);
  left_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
  right_ = makeButton("100%", 11);
  right_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  slider_ = IMSlider::make();
  slider_->setTranslatesAutoresizingMaskIntoConstraints(false);
  for (const std::shared_ptr<UIView>& v : {std::static_pointer_cast<UIView>(left_),
                                           std::static_pointer_cast<UIView>(slider_),
                                           std::static_pointer_cast<UIView>(right_)}) {
    // Constraints between views need a common ancestor, so all three are added before any
    // constraint is activated.
    addSubview(v);
  }
  // Across 320 points the name takes 63, the value 34 and the two gaps 10 each, which leaves the
  // slider 203.
  NSLayoutConstraint::activateConstraints({
      left_->leftAnchor()->constraintEqualToAnchor(leftAnchor()),
      left_->widthAnchor()->constraintEqualToConstant(63),
      left_->heightAnchor()->constraintEqualToConstant(21),
      left_->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
      right_->rightAnchor()->constraintEqualToAnchor(rightAnchor()),
      right_->widthAnchor()->constraintEqualToConstant(34),
      right_->heightAnchor()->constraintEqualToConstant(21),
      right_->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
      slider_->leftAnchor()->constraintEqualToAnchor(left_->rightAnchor(), 10),
      slider_->rightAnchor()->constraintEqualToAnchor(right_->leftAnchor(), -10),
      slider_->topAnchor()->constraintEqualToAnchor(topAnchor()),
      slider_->bottomAnchor()->constraintEqualToAnchor(bottomAnchor()),
  });
  auto self = sharedView();
  // The controls belong to the group and keep these handlers, so a strong pointer in them would
  // form a cycle and the group would never be freed.
  std::weak_ptr<IMSliderGroup> weak = std::static_pointer_cast<IMSliderGroup>(self);
  left_->addTarget(self, [weak](UIControl&, const auto&) { if (auto g = weak.lock()) g->handleLeftTap(); },
                   UIControlEventTouchUpInside);
  right_->addTarget(self, [weak](UIControl&, const auto&) { if (auto g = weak.lock()) g->handleRightTap(); },
                    UIControlEventTouchUpInside);
  slider_->addTarget(self, [weak](UIControl&, const auto&) { if (auto g = weak.lock()) g->handleSliderChange(); },
                     UIControlEventValueChanged);
}

// The tap handlers leave title and update block alone: the slider's step sends value-changed,
// which comes back through handleSliderChange.
void IMSliderGroup::handleLeftTap() { slider_->decrement(); }
void IMSliderGroup::handleRightTap() { slider_->increment(); }

void IMSliderGroup::handleSliderChange() {
  refreshTitle();
  if (updateBlock_) updateBlock_(static_cast<float>(value()));
}

void IMSliderGroup::refreshTitle() {
  double v = value();
  const std::string& f = formatString_;
  // A closing "%%" prints as a percent sign, so the share is turned into a percentage: 0.25 with
  // "%0.0f%%" shows "25%", while 12 with "%0.0f px" shows "12 px". The size is tested first
  // because size() - 2 would wrap round on a shorter string and compare would throw.
  if (f.size() >= 2 && f.compare(f.size() - 2, 2, "%%") == 0) v *= 100;
  right_->setTitle(ns_format(f, v), UIControlStateNormal);
}
