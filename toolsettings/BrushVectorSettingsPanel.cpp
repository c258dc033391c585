/*
 * Builds a fixed, non-scrolling set of vector controls over the settings' values dictionary and
 * applies the values after each change. The constructor prepares the controls' model, and
 * viewDidLoad, which create() triggers, builds the controls and ties them to the safe area.
 */
#include "toolsettings/BrushVectorSettingsPanel.h"

#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "toolsettings/IMParams.h"

// vector_ takes the parameter by move after the base has copied it, so the body reads vector_ and
// not the emptied settings.
BrushVectorSettingsPanel::BrushVectorSettingsPanel(std::shared_ptr<BrushVectorSettings> settings)
    : BrushSettingsPanel(settings), vector_(std::move(settings)) {
  params_ = IMParams::initWithParams(parameters(), vector_->values());
  // A weak pointer keeps the stored block from prolonging the settings' life.
  std::weak_ptr<BrushVectorSettings> weak = vector_;
  params_->setUpdateBlock([weak](const std::string&) {
    if (const auto vector = weak.lock()) vector->applyValues();
  });
  params_->setScrollEnabled(false);
  // The constraints set in viewDidLoad decide the frame; constraints derived from an autoresizing
  // mask would conflict with them.
  params_->setTranslatesAutoresizingMaskIntoConstraints(false);
}

std::shared_ptr<BrushVectorSettingsPanel> BrushVectorSettingsPanel::create(std::shared_ptr<BrushVectorSettings> settings) {
  auto panel = make<BrushVectorSettingsPanel>(std::move(settings));
  panel->loadViewIfNeeded();  // viewDidLoad places the parameter panel
  return panel;
}

NSAny BrushVectorSettingsPanel::parameters() {
  auto L = [](const char* label) { return NSLocalizedString(label, ""); };
  // The last string of a control entry is its key in the values dictionary; sliders put minimum,
  // maximum and format before it.
  return NSAny::array({"IMParamsSpacer",
                       "IMParamsSlider", L("Size"), 1, 64, "%0.0f", "size",
                       "IMParamsSlider", L("Opacity"), 0, 1, "%0.0f%%", "opacity",
                       "IMParamsSlider", L("Simplify"), 0, 32, "%0.0f", "simplify",
                       "IMParamsSwitch", L("Smooth"), "smooth",
                       "IMParamsSwitch", L("Autoloop"), "autoloop",
                       "IMParamsSwitch", L("Fill"), "fill",
                       "IMParamsSwitch", L("Gradient"), "gradient"});
}

void BrushVectorSettingsPanel::viewDidLoad() {
  BrushSettingsPanel::viewDidLoad();
  params_->setFrame(view()->bounds());
  params_->createControls();
  view()->addSubview(params_);
  const auto guide = view()->safeAreaLayoutGuide();
  // Activated after addSubview, because constraints between two views need a common ancestor and
  // activation fails without one.
  NSLayoutConstraint::activateConstraints({
      params_->topAnchor()->constraintEqualToAnchor(guide->topAnchor()),
      params_->bottomAnchor()->constraintEqualToAnchor(guide->bottomAnchor()),
      params_->leadingAnchor()->constraintEqualToAnchor(guide->leadingAnchor()),
      params_->trailingAnchor()->constraintEqualToAnchor(guide->trailingAnchor()),
  });
}
