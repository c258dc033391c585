/*
 * Builds a panel of controls over the text settings' values dictionary and turns each control
 * change into an applyValues() call on the settings. The constructor makes the controls' model,
 * viewDidLoad places it and builds the controls, and viewDidAppear refreshes them from the text
 * being edited. A font takes a longer path: the font control calls pickFont, the system picker
 * reports back to this panel as its delegate, and the chosen name goes into the same dictionary
 * before it is applied.
 */
#include "toolsettings/BrushTextSettingsPanel.h"

#include "brushes/tool_table.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UINavigationController.h"
#include "toolsettings/IMParams.h"

// The base gets a copy of the pointer before text_ takes the parameter by move, so the body must
// use text_; settings is empty by then.
BrushTextSettingsPanel::BrushTextSettingsPanel(std::shared_ptr<BrushTextSettings> settings)
    : BrushSettingsPanel(settings), text_(std::move(settings)) {
  params_ = IMParams::initWithParams(parameters(), text_->values());
  // Held weakly so that the block stored in params_ does not keep the settings alive; once they
  // are gone, a change does nothing.
  std::weak_ptr<BrushTextSettings> weak = text_;
  params_->setUpdateBlock([weak](const std::string&) {
    if (const auto text = weak.lock()) text->applyValues();
  });
  params_->setScrollEnabled(true);
  params_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

std::shared_ptr<BrushTextSettingsPanel> BrushTextSettingsPanel::create(std::shared_ptr<BrushTextSettings> settings) {
  auto panel = make<BrushTextSettingsPanel>(std::move(settings));
  panel->loadViewIfNeeded();  // viewDidLoad places the parameter panel
  return panel;
}

NSAny BrushTextSettingsPanel::parameters() {
  auto L = [](const char* label) { return NSLocalizedString(label, ""); };
  // A slider entry lists label, minimum, maximum, format and value key. The segment pairs its two
  // arrays by position, so "Right" stores 2 under "align".
  return NSAny::array({"IMParamsSectionBegin", NSAny(),
                       "IMParamsSliderExp", L("Size"), 1, 256, "%0.0f", "size",
                       "IMParamsSlider", L("Opacity"), 0, 1, "%0.0f%%", "opacity",
                       "IMParamsSpacer",
                       "IMParamsSlider", L("Tracking"), -1.0, 2.0, "%0.0f%%", "tracking",
                       "IMParamsSlider", L("Leading"), -1.0, 2.0, "%0.0f%%", "leading",
                       "IMParamsSpacer",
                       "IMParamsSegment", L("Align"), NSAny::array({"Left", "Center", "Right", "Justify"}),
                       NSAny::array({0, 1, 2, 3}), "align",
                       "IMParamsSpacer",
                       "IMParamsFont", L("Font"), "font",
                       "IMParamsSectionEnd"});
}

void BrushTextSettingsPanel::viewDidLoad() {
  BrushSettingsPanel::viewDidLoad();
  params_->setFrame(view()->bounds());
  view()->addSubview(params_);
  params_->createControls();
  // The panel owns params_, which keeps this block, so a strong pointer here would form a cycle
  // and neither would be freed. shared_from_this() also needs an existing shared owner, which
  // rules out doing this in the constructor.
  std::weak_ptr<BrushTextSettingsPanel> weak =
      std::static_pointer_cast<BrushTextSettingsPanel>(shared_from_this());
  params_->setFontPickBlock([weak](const std::shared_ptr<UIButton>&, const std::string&) {
    if (const auto panel = weak.lock()) panel->pickFont();
  });
  navigationItem().setTitle(tool_localized_name(11).value_or(""));
}

void BrushTextSettingsPanel::viewWillAppear(bool animated) {
  BrushSettingsPanel::viewWillAppear(animated);
  params_->layoutIfNeeded();  // the content size comes from laying the controls out
  if (const auto navigation = navigationController()) navigation->setPreferredContentSize(params_->contentSize());
}

void BrushTextSettingsPanel::viewDidAppear(bool animated) {
  BrushSettingsPanel::viewDidAppear(animated);
  // With no text being edited there is no selection to read, and the controls keep the stored
  // values.
  if (!text_->textController()) return;
  // The style must reach the values first, because the controls are then set from them.
  text_->takeSelectionStyle();
  params_->syncControlsToValues();
}

void BrushTextSettingsPanel::pickFont() {
  if (UIDevice::currentDevice()->systemVersionValue() < 13) return;
  UIFontPickerViewControllerConfiguration configuration;
  configuration.setIncludeFaces(true);
  auto picker = std::make_shared<UIFontPickerViewController>(configuration);
  picker->setDelegate(std::static_pointer_cast<BrushTextSettingsPanel>(shared_from_this()));
  if (const auto navigation = navigationController()) navigation->pushViewController(picker, true);
}

void BrushTextSettingsPanel::fontPickerViewControllerDidPickFont(UIFontPickerViewController& picker) {
  const auto descriptor = picker.selectedFontDescriptor();
  if (!descriptor) return;
  std::string name;
  const NSAny face = descriptor->objectForKey(UIFontDescriptorNameAttribute);
  // The descriptor's own font name wins. Without one, the first font of its family stands in, and
  // if that also fails the name stays empty and the font is left as it was.
  if (face.isString()) {
    name = face.string();
  } else {
    const NSAny family = descriptor->objectForKey(UIFontDescriptorFamilyAttribute);
    const auto names = family.isString() ? UIFont::fontNamesForFamilyName(family.string()) : std::vector<std::string>{};
    if (!names.empty()) name = names.front();
  }
  if (!name.empty()) {
    NSAny values = text_->values();
    values.setObject(name, "font");
    params_->syncControlsToValues();
    text_->applyValues();
  }
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
