#pragma once
// The panel of the pen tool (and, as BrushProceduralSettingsPanel, of the
// procedural tool): a table of the tool's built-in and custom presets with
// a sort row and a create row on the preset face, the pen's parameter
// panel with the preset's name, reset and share on the edit face, and size
// and opacity sliders. It edits a BrushPenSettings model; every edit marks
// the preset dirty, and a dirty preset is written before anything replaces
// it. A built-in preset is never written: its edits go to a custom copy of
// the same folder name, which the store lists in its place.
//
//   auto panel = BrushPenSettingsPanel::create(penSettings);   // loads the remembered preset
//   panel->switchToPreset(path);
#include <memory>
#include <string>

#include "brushes/settings/BrushPenSettings.h"
#include "platform/uikit/UIFontPickerViewController.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITextField.h"
#include "toolsettings/BrushSettingsPanel.h"
#include "toolsettings/ToolPresetInfo.h"

class IMBrushPreview;
class IMDeckController;
class IMParams;
class IMPresetCell;
class UIActivityViewController;
class UISlider;

class BrushPenSettingsPanel : public BrushSettingsPanel,
                              public UITableViewDataSource,
                              public UITableViewDelegate,
                              public UITextFieldDelegate,
                              public UIFontPickerViewControllerDelegate {
 public:
  static constexpr CGFloat kWidth = 320;
  static constexpr CGFloat kPreviewHeight = 80;
  static constexpr CGFloat kSizeSectionHeight = 80;
  static constexpr CGFloat kSortRowHeight = 36;
  static constexpr CGFloat kPresetRowHeight = 44;
  static constexpr CGFloat kNameHeight = 44;
  static constexpr CGFloat kResetShareHeight = 44;
  static constexpr CGFloat kPopoverAdjustment = 15;

  explicit BrushPenSettingsPanel(std::shared_ptr<BrushPenSettings> settings);
  ~BrushPenSettingsPanel() override;
  // The tool's panel, made current, with its presets listed and the
  // remembered preset loaded.
  // The procedural tool's settings get a BrushProceduralSettingsPanel.
  static std::shared_ptr<BrushPenSettingsPanel> create(std::shared_ptr<BrushPenSettings> settings);
  std::string className() const override { return "BrushPenSettings"; }

  // --- What the tool answers ---
  const std::string& toolName() const { return pen_->toolName(); }
  std::string toolLocalizedName() const;
  // The create row's text; none (no create row) for the procedural tool.
  virtual std::string labelForCreateCell() const;
  // The built-in preset chosen when nothing is remembered.
  virtual std::string defaultPresetName() const { return "Gel Pen"; }
  bool hasCreateRow() const { return !labelForCreateCell().empty(); }

  // --- The model ---
  BrushPenSettings& pen() const { return *pen_; }
  bool dirty() const { return pen_->modified(); }
  void setDirty(bool dirty) { pen_->setModified(dirty); }
  std::string name() const;
  const std::string& presetPath() const { return pen_->presetPath(); }
  int sort() const { return sort_; }
  long presetIndex() const { return presetIndex_; }
  const ToolPresetList& presets() const { return presets_; }
  // The record at the preset index, or nullptr.
  std::shared_ptr<ToolPresetInfo> currentPresetInfo() const;
  bool currentIsBuiltIn() const;

  // --- Presets ---
  void settingsLoad();
  void settingsSave();
  void loadPresets();
  void sortPresets(int sort);
  void switchToPresetIndex(long index);
  void switchToPreset(const std::string& path);
  void selectPresetByPath(const std::string& path);
  void savePreset();
  void resetPreset();
  void deletePreset();
  void duplicatePreset();
  // The create row's answer: a new basic pen named `text` ("Custom" when empty).
  void createPreset(const std::string& text);
  void handleLongPress(const std::string& path);
  void shareTapped(const std::shared_ptr<UIView>& anchor);
  void resetTapped();
  void onPresetImport(const std::string& path);
  // The menu and the share sheet last opened (for checks), or nullptr.
  std::shared_ptr<IMDeckController> presetMenu() const { return presetMenu_.lock(); }
  std::shared_ptr<UIActivityViewController> shareSheet() const { return shareSheet_.lock(); }

  // --- The pen's parameters ---
  void setParams(std::shared_ptr<IMParams> params);
  const std::shared_ptr<IMParams>& params() const { return params_; }
  void addControlsToParams();
  // The font picker a Font row opened, while it is on screen.
  std::shared_ptr<UIFontPickerViewController> fontPicker() const { return fontPicker_.lock(); }
  void fontPickerViewControllerDidPickFont(UIFontPickerViewController& picker) override;

  // --- Size, opacity and labels ---
  void setSize(float size);
  void setOpacity(float opacity);
  void sizeChanged();
  void opacityChanged();
  void syncControls();
  void updateLabels();

  // --- Views (made by loadView) ---
  const std::shared_ptr<IMBrushPreview>& brushPreview() const { return brushPreview_; }
  const std::shared_ptr<UIView>& presetContainer() const { return presetContainer_; }
  const std::shared_ptr<UITableView>& presetTable() const { return presetTable_; }
  const std::shared_ptr<UIView>& nameContainer() const { return nameContainer_; }
  const std::shared_ptr<UITextField>& presetName() const { return presetName_; }
  const std::shared_ptr<UIView>& resetShareContainer() const { return resetShareContainer_; }
  const std::shared_ptr<UIButton>& resetButton() const { return resetButton_; }
  const std::shared_ptr<UIButton>& shareButton() const { return shareButton_; }
  const std::shared_ptr<UIView>& sizeSection() const { return sizeSection_; }
  const std::shared_ptr<UISlider>& sizeSlider() const { return sizeSlider_; }
  const std::shared_ptr<UIButton>& sizeLabel() const { return sizeLabel_; }
  const std::shared_ptr<UISlider>& opacitySlider() const { return opacitySlider_; }
  const std::shared_ptr<UIButton>& opacityLabel() const { return opacityLabel_; }

  // --- View life cycle and faces ---
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void switchToEdit() override;
  bool prefersStatusBarHidden() const override { return true; }
  bool popoverAdjusted() const { return popoverAdjusted_; }

  // --- Table and text field ---
  long numberOfSectionsInTableView(UITableView&) override { return 2; }
  long numberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
  CGFloat heightForRowAtIndexPath(UITableView&, NSIndexPath ip) override;
  void didSelectRowAtIndexPath(UITableView& table, NSIndexPath ip) override;
  void textFieldDidEndEditing(UITextField& field) override;

 private:
  std::shared_ptr<BrushPenSettingsPanel> self();
  void observeImports();
  void buildSizeSection();
  void buildNameAndButtons();
  void promptForNewPen();
  void afterPresetsChanged(const std::string& select, bool animated);
  void selectCurrentRow(bool scroll, bool animated);
  void adjustForPopover();
  void refreshCurrentRow();
  void openFontPicker();
  void redrawPreview();
  bool writePreset(const std::string& path);

  std::shared_ptr<BrushPenSettings> pen_;
  int sort_ = 1;
  long presetIndex_ = 0;
  ToolPresetList presets_;
  bool popoverAdjusted_ = false;
  std::shared_ptr<IMParams> params_;
  std::shared_ptr<IMBrushPreview> brushPreview_;
  std::shared_ptr<UIView> presetContainer_, nameContainer_, resetShareContainer_, sizeSection_;
  std::shared_ptr<UITableView> presetTable_;
  std::shared_ptr<UITextField> presetName_;
  std::shared_ptr<UIButton> resetButton_, shareButton_, sizeLabel_, opacityLabel_;
  std::shared_ptr<UISlider> sizeSlider_, opacitySlider_;
  std::weak_ptr<IMDeckController> presetMenu_;
  std::weak_ptr<UIActivityViewController> shareSheet_;
  std::weak_ptr<UIFontPickerViewController> fontPicker_;
  bool observing_ = false;
};
