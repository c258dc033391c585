// The pen panel's views, built in code: the sample stroke on top; below
// it the preset face (size and opacity rows over the preset table) or the
// edit face (the pen's parameter panel, with the preset's name above its
// controls and the reset and share buttons below them). Also the faces'
// life cycle and the font picker a Font row opens.
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIStackView.h"
#include "toolsettings/BrushPenSettingsPanel.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/IMPresetCell.h"
#include "toolsettings/ToolPreset.h"

namespace {

constexpr CGFloat kPenHeight = 480;
// Height of the size row and of the opacity row. buildSizeSection stacks them from y = 0, so they
// take 80 points of the size section.
constexpr CGFloat kPenRow = 40;
constexpr CGFloat kPenLabelWidth = 56;
constexpr CGFloat kPenMargin = 8;

// A button used as a label: buildSizeSection gives it no action, and the styling pass over button
// labels in viewDidLoad reaches it along with the rest of the section.
std::shared_ptr<UIButton> pen_value_label() {
  auto label = UIButton::buttonWithType(UIButtonTypeCustom);
  label->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  return label;
}

}  // namespace

// Builds every view of both faces, but only the sample stroke and the preset container go into the
// root. The frames below the container are relative to it: the size section starts at 0, the table
// right under it, and their heights add up to kPenHeight - kPreviewHeight. Changing one of these
// constants moves the others' share.
void BrushPenSettingsPanel::loadView() {
  const CGFloat w = kWidth;
  auto root = UIView::make(CGRectMake(0, 0, w, kPenHeight));
  root->setBackgroundColor(IMStyle::color("$body-bg"));
  setView(root);
  brushPreview_ = IMBrushPreview::make(CGRectMake(0, 0, w, kPreviewHeight));
  pen_->setBrushPreview(brushPreview_);
  presetContainer_ = UIView::make(CGRectMake(0, kPreviewHeight, w, kPenHeight - kPreviewHeight));
  buildSizeSection();
  presetTable_ = UITableView::make(
      CGRectMake(0, kSizeSectionHeight, w, kPenHeight - kPreviewHeight - kSizeSectionHeight), UITableViewStylePlain);
  presetTable_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  presetTable_->setBackgroundColor(UIColor::clearColor());
  presetContainer_->addSubview(sizeSection_);
  presetContainer_->addSubview(presetTable_);
  // The name field and the buttons are made here but stay without a superview until
  // addControlsToParams puts them into the parameter panel's column.
  buildNameAndButtons();
  root->addSubview(brushPreview_);
  root->addSubview(presetContainer_);
}

// Only the opacity slider gets its range here, 0 to 1. The size slider's limits are not set in
// this method.
void BrushPenSettingsPanel::buildSizeSection() {
  sizeSection_ = UIView::make(CGRectMake(0, 0, kWidth, kSizeSectionHeight));
  sizeSection_->setBackgroundColor(IMStyle::color("$body-bg"));
  sizeSlider_ = UISlider::make();
  opacitySlider_ = UISlider::make();
  opacitySlider_->setMinimumValue(0);
  opacitySlider_->setMaximumValue(1);
  sizeLabel_ = pen_value_label();
  opacityLabel_ = pen_value_label();
  // The panel owns the sliders and the sliders own their closures, so a strong pointer here would
  // keep the panel alive for good. The static cast in the closure relies on sharedController()
  // being this very panel.
  std::weak_ptr<UIViewController> weak = sharedController();
  auto connect = [weak](UISlider& slider, void (BrushPenSettingsPanel::*changed)()) {
    slider.addTarget(
        nullptr,
        [weak, changed](UIControl&, const std::shared_ptr<UIEvent>&) {
          if (auto panel = std::static_pointer_cast<BrushPenSettingsPanel>(weak.lock())) (panel.get()->*changed)();
        },
        UIControlEventValueChanged);
  };
  connect(*sizeSlider_, &BrushPenSettingsPanel::sizeChanged);
  connect(*opacitySlider_, &BrushPenSettingsPanel::opacityChanged);
  const std::pair<std::shared_ptr<UIButton>, std::shared_ptr<UISlider>> rows[] = {{sizeLabel_, sizeSlider_},
                                                                                   {opacityLabel_, opacitySlider_}};
  CGFloat y = 0;
  for (const auto& [label, slider] : rows) {
    label->setFrame(CGRectMake(kPenMargin, y, kPenLabelWidth, kPenRow));
    // The slider starts at 8 + 56 + 8 = 72 and is kWidth - 80 wide, so it ends at kWidth - 8 and
    // leaves the same margin on the right as the label has on the left.
    slider->setFrame(CGRectMake(2 * kPenMargin + kPenLabelWidth, y, kWidth - 3 * kPenMargin - kPenLabelWidth, kPenRow));
    sizeSection_->addSubview(label);
    sizeSection_->addSubview(slider);
    y += kPenRow;
  }
}

// Makes the two strips that frame the pen's parameters on the edit face. They are built once and
// move from one parameter panel to the next, so their text and targets survive a change of pen
// parameters.
void BrushPenSettingsPanel::buildNameAndButtons() {
  nameContainer_ = UIView::make(CGRectMake(0, 0, kWidth, kNameHeight));
  presetName_ = UITextField::make(CGRectMake(kPenMargin, 6, kWidth - 2 * kPenMargin, kNameHeight - 12));
  presetName_->setPlaceholder(NSLocalizedString("Name", ""));
  nameContainer_->addSubview(presetName_);
  resetShareContainer_ = UIView::make(CGRectMake(0, 0, kWidth, kResetShareHeight));
  resetButton_ = UIButton::buttonWithType(UIButtonTypeSystem);
  shareButton_ = UIButton::buttonWithType(UIButtonTypeSystem);
  // Three margins and two halves fill the width: 8 + half + 8 + half + 8 = kWidth.
  const CGFloat half = (kWidth - 3 * kPenMargin) / 2;
  resetButton_->setFrame(CGRectMake(kPenMargin, 4, half, kResetShareHeight - 8));
  shareButton_->setFrame(CGRectMake(2 * kPenMargin + half, 4, half, kResetShareHeight - 8));
  std::weak_ptr<UIViewController> weak = sharedController();
  resetButton_->addTarget(
      nullptr,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto panel = std::static_pointer_cast<BrushPenSettingsPanel>(weak.lock())) panel->resetTapped();
      },
      UIControlEventTouchUpInside);
  shareButton_->addTarget(
      nullptr,
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto panel = std::static_pointer_cast<BrushPenSettingsPanel>(weak.lock())) panel->shareTapped(nullptr);
      },
      UIControlEventTouchUpInside);
  resetShareContainer_->addSubview(resetButton_);
  resetShareContainer_->addSubview(shareButton_);
  // In the parameter panel's column they keep these heights.
  nameContainer_->heightAnchor()->constraintEqualToConstant(kNameHeight)->setActive(true);
  // A plain UIView has no intrinsic content size, so the height in its frame would not hold once a
  // stack view arranges it.
  resetShareContainer_->heightAnchor()->constraintEqualToConstant(kResetShareHeight)->setActive(true);
}

void BrushPenSettingsPanel::viewDidLoad() {
  BrushSettingsPanel::viewDidLoad();
  IMStyle::styleAllButtonLabelsInView(sizeSection_);
  IMStyle::styleAllButtonLabelsInView(resetShareContainer_);
  IMStyle::styleTextField(*presetName_);
  shareButton_->setTitle(NSLocalizedString("Share", ""), UIControlStateNormal);
  // The base class gets the sample and the preset container here; the parameter panel follows
  // through setSettingsView, since it can come later or be replaced.
  setPreviewView(brushPreview_);
  setPresetsView(presetContainer_);
  setPresetsViewTitle(NSString::stringWithFormat(NSLocalizedString("Select %@", ""), toolLocalizedName()));
  setSettingsViewTitle(NSString::stringWithFormat(NSLocalizedString("Edit %@", ""), toolLocalizedName()));
  // Reads back the title set just above, so it has to come after setPresetsViewTitle.
  navigationItem().setTitle(presetsViewTitle());
  presetName_->setDelegate(std::dynamic_pointer_cast<UITextFieldDelegate>(self()));
  presetTable_->setDataSource(self());
  presetTable_->setDelegate(self());
  presetTable_->reloadData();
  // Opens the list with its top kSortRowHeight points scrolled out of view. This follows the
  // reload, because an offset means little before the table knows its rows.
  presetTable_->setContentOffset(CGPointMake(0, kSortRowHeight));
  syncControls();
  // With no offset the shadow spreads evenly around the section instead of falling to one side.
  sizeSection_->layer()->setShadowOffset(CGSizeMake(0, 0));
  sizeSection_->layer()->setShadowOpacity(0.25f);
  // Parameters given before the view was loaded could not take the name and buttons then, as these
  // did not exist yet; setParams leaves that case to this line.
  if (params_) addControlsToParams();
  selectCurrentRow(true, false);
  std::weak_ptr<BrushPenSettingsPanel> weak = self();
  // The empty object means the notes are taken from any sender, so a change counts whoever posts
  // it.
  for (const char* note : {IMBrushSizeChangedNotification, IMBrushOpacityChangedNotification}) {
    NSNotificationCenter::defaultCenter()->addObserver(sharedController(), note, NSAny(), [weak](const NSNotification&) {
      auto panel = weak.lock();
      if (!panel) return;
      // A change from elsewhere (the stylus buttons) is an edit too.
      const auto& pen = panel->pen();
      // The sliders still show what the panel last knew, so a difference means the pen was changed
      // from outside. With the slider at 10 and the pen at 12 the preset becomes dirty; with both
      // at 12 there is only the refresh. The test must stay ahead of syncControls, or there would
      // be no difference left to find.
      if ((panel->sizeSlider_ && panel->sizeSlider_->value() != pen.size()) ||
          (panel->opacitySlider_ && panel->opacitySlider_->value() != pen.opacity()))
        panel->setDirty(true);
      panel->syncControls();
      panel->redrawPreview();
    });
  }
}

void BrushPenSettingsPanel::viewWillAppear(bool animated) {
  BrushSettingsPanel::viewWillAppear(animated);
  // The left button depends on the face, so it is set again at each appearance, for instance on
  // the way back from the font picker.
  navigationItem().setLeftBarButtonItem(isEditing() ? buttonForBack() : buttonForEdit());
  // adjustForPopover subtracts from the current height, so without the flag each new appearance
  // would make the container shorter again.
  if (!popoverAdjusted_) adjustForPopover();
  syncControls();
}

void BrushPenSettingsPanel::viewDidAppear(bool animated) {
  BrushSettingsPanel::viewDidAppear(animated);
  selectCurrentRow(true, false);
}

// Only a phone's popover: the preset container is made 15 shorter, once
// per return of the preset face.
void BrushPenSettingsPanel::adjustForPopover() {
  // When the panel sits in a navigation controller, that controller is the one presented, so its
  // style is looked at as well as the panel's own.
  auto navigation = navigationController();
  const bool inPopover = modalPresentationStyle() == UIModalPresentationPopover ||
                         (navigation && navigation->modalPresentationStyle() == UIModalPresentationPopover);
  // Returning here leaves popoverAdjusted_ false, so the next appearance checks the presentation
  // again.
  if (!inPopover || UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad) return;
  if (!presetContainer_) return;
  CGRect frame = presetContainer_->frame();
  frame.size.height -= kPopoverAdjustment;
  presetContainer_->setFrame(frame);
  popoverAdjusted_ = true;
}

// Back on the preset face, the current row shows the edited name and
// stroke.
void BrushPenSettingsPanel::switchToEdit() {
  // The parameter panel is handed over before the base class changes faces, so the edit face it
  // shows is built on the current parameters.
  if (params_) setSettingsView(params_);
  BrushSettingsPanel::switchToEdit();
  // This method toggles, and after the base call isEditing() tells the face now shown. Going into
  // the edit face ends here; the rest is for the way back.
  if (isEditing()) return;
  if (auto info = currentPresetInfo()) {
    info->name = name();
    // The presets are in section 1 of the table. A row scrolled off screen has no cell, so only a
    // visible one is updated in place; the record's name was already changed above.
    auto cell = presetTable_ ? std::dynamic_pointer_cast<IMPresetCell>(presetTable_->cellForRowAtIndexPath(
                                   NSIndexPath::indexPathForRow(presetIndex_, 1)))
                             : nullptr;
    if (cell) {
      cell->textLabel()->setText(name());
      ToolPreset::updatePreviewForPreset(info->path, brushPreview_ ? brushPreview_->imageForPreview() : nullptr,
                                         cell);
    }
  }
  // adjustForPopover does not read the flag, so it runs here in any case. If it finds no phone
  // popover, the cleared flag lets viewWillAppear try again.
  popoverAdjusted_ = false;
  adjustForPopover();
}

// --- The pen's parameters ---

// A new panel marks the preset dirty on every change and redraws the
// sample; the model's own reaction (the pen, the size limits) runs too.
void BrushPenSettingsPanel::setParams(std::shared_ptr<IMParams> params) {
  // Setting the same panel again must do nothing: its update block is already the wrapper made
  // below, and a second pass would wrap the wrapper.
  if (params == params_) return;
  if (params_ && params_->superview()) params_->removeFromSuperview();
  params_ = std::move(params);
  if (!params_) return;
  std::weak_ptr<BrushPenSettingsPanel> weak = self();
  params_->setFontPickBlock([weak](const std::shared_ptr<UIButton>&, const std::string&) {
    if (auto panel = weak.lock()) panel->openFontPicker();
  });
  // The block is taken before it is replaced, so the wrapper can call it. It runs even when the
  // settings panel is gone, and syncControls comes after it so that the size and opacity rows
  // follow what the model changed.
  auto modelUpdate = params_->updateBlock();
  params_->setUpdateBlock([weak, modelUpdate](const std::string& variable) {
    auto panel = weak.lock();
    if (panel) panel->setDirty(true);
    if (panel) panel->redrawPreview();
    if (modelUpdate) modelUpdate(variable);
    if (panel) panel->syncControls();
  });
  // Without a loaded view there are no name and button strips to place; viewDidLoad makes this
  // call later.
  if (isViewLoaded()) addControlsToParams();
}

// Puts the name first and the buttons last in the column, with the pen's own controls between
// them. Both setParams and viewDidLoad come here, and whichever runs while the strips or the
// parameters are still absent does nothing.
void BrushPenSettingsPanel::addControlsToParams() {
  if (!params_ || !nameContainer_) return;
  auto column = params_->contentsStack();
  if (!column) return;
  // The strips may still sit in the column of the former parameter panel, so they leave it before
  // they join the new one.
  for (const auto& v : {nameContainer_, resetShareContainer_})
    if (v->superview()) v->removeFromSuperview();
  column->insertArrangedSubview(nameContainer_, 0);
  column->addArrangedSubview(resetShareContainer_);
  setSettingsView(params_);
  params_->setNeedsLayout();
}

// The picker is pushed, not presented, so without a navigation controller the Font row does
// nothing.
void BrushPenSettingsPanel::openFontPicker() {
  auto navigation = navigationController();
  if (!navigation) return;
  UIFontPickerViewControllerConfiguration configuration;
  // Lets the user pick single faces, such as a bold one, and not just families.
  configuration.setIncludeFaces(true);
  auto picker = std::make_shared<UIFontPickerViewController>(configuration);
  picker->setDelegate(std::dynamic_pointer_cast<UIFontPickerViewControllerDelegate>(self()));
  fontPicker_ = picker;
  navigation->pushViewController(picker, true);
}

void BrushPenSettingsPanel::fontPickerViewControllerDidPickFont(UIFontPickerViewController& picker) {
  const auto& descriptor = picker.selectedFontDescriptor();
  if (!descriptor || !params_) return;
  // A descriptor may carry only a family. Then the first font name UIFont lists for that family is
  // used: a bare "Courier" gives the first Courier face. If that finds nothing either, the method
  // returns with the picker still open and the font unchanged.
  std::string font = descriptor->objectForKey(UIFontDescriptorNameAttribute).string();
  if (font.empty()) {
    const auto names = UIFont::fontNamesForFamilyName(descriptor->objectForKey(UIFontDescriptorFamilyAttribute).string());
    if (!names.empty()) font = names.front();
  }
  if (font.empty()) return;
  params_->setValue(NSAny(font), "font");
  params_->syncControlsToValues();
  if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
