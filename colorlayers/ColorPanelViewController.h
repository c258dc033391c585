#pragma once
// The colour picker the drawing screens and the layer panel present: a
// wheel mode (hue ring and square, three bars, the previous/next circle,
// the eye-dropper) and a swatch mode (preview, decimal and hexadecimal
// fields, and a table of recent, reference and library swatches) over one
// colour. It never sets the brush colour: every pick goes to the change
// block, and the eye-dropper to the sample block. Every colour it reports
// is opaque; a colour set with alpha below 1 is shown opaque and kept as
// given until the user picks another.
//
//   auto panel = ColorPanelViewController::make();
//   panel->setColor(brushColor);
//   panel->setTitle(NSLocalizedString("Color Wheel", ""));
//   panel->setColorChangeBlock([](std::shared_ptr<UIColor> c) { ... });
//   auto nav = UINavigationController::make(panel);
//
// The mode outlives the panel ("colorPanelSwatch", written when the panel
// goes), and so does the swatch table's scroll offset ("colorSwatchY",
// written whenever the view will disappear).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"

class ColorPanelBar;
class ColorPanelImageButton;
class ColorPanelPrevNext;
class ColorPanelWheel;
class UIBarButtonItem;
class UIColor;
class UIViewPropertyAnimator;

inline constexpr const char* IMColorSwatchesUpdatedNotification = "IMColorSwatchesUpdatedNotification";
inline constexpr const char* kColorPanelSwatchKey = "colorPanelSwatch";
inline constexpr const char* kColorSwatchYKey = "colorSwatchY";

class ColorPanelViewController : public UIViewController,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate,
                                 public UITextFieldDelegate {
 public:
  using ColorBlock = std::function<void(std::shared_ptr<UIColor>)>;
  static constexpr CGFloat kRowHeight = 40;
  static constexpr long kSwatchesPerRow = 8;
  static constexpr long kSwatchViewTag = 100;

  // The library's groups: names and, index-aligned, their colours.
  struct SwatchData {
    std::vector<std::string> names;
    std::vector<std::vector<std::shared_ptr<UIColor>>> colors;
  };

  ColorPanelViewController();
  ~ColorPanelViewController() override;
  static std::shared_ptr<ColorPanelViewController> make() { return std::make_shared<ColorPanelViewController>(); }
  std::string className() const override { return "ColorPanelViewController"; }

  const std::shared_ptr<UIColor>& color() const { return color_; }
  void setColor(std::shared_ptr<UIColor> color) { color_ = std::move(color); }
  void setColorChangeBlock(ColorBlock block);
  void setColorSampleBlock(std::function<void()> block) { colorSampleBlock_ = std::move(block); }
  bool showEyeDropper() const { return showEyeDropper_; }
  void setShowEyeDropper(bool show) { showEyeDropper_ = show; }
  bool swatchMode() const { return swatchMode_; }

  // The one way a picked colour enters the whole panel.
  void changeToColor(const std::shared_ptr<UIColor>& color);
  // Toggles wheel and swatch mode; animated when there is a sender.
  void switchToSwatch(const void* sender);
  void updateTextFields();

  // --- Swatches ---
  // Reads a swatch library; nothing without a "swatches" entry. Groups
  // lacking a name or colours are left out, colour strings that are not
  // hexadecimal are skipped.
  static std::optional<SwatchData> swatchDataFrom(const NSAny& json, long* revision);
  // Replaces the reference palette (nullopt: none) and tells every panel.
  static void setReferenceColors(std::optional<std::vector<std::shared_ptr<UIColor>>> colors);
  static const std::optional<std::vector<std::shared_ptr<UIColor>>>& referenceColors();
  void loadFromJson(const NSAny& json);
  void onSwatchesUpdated();
  long numReservedSections() const;
  // The colours shown by a row of the table.
  std::vector<std::shared_ptr<UIColor>> colorsForRow(long section, long row) const;
  const std::vector<std::string>& swatchNames() const { return swatchNames_; }

  // --- Outlets (made by loadView) ---
  const std::shared_ptr<UIView>& colorWheelRoot() const { return colorWheelRoot_; }
  const std::shared_ptr<ColorPanelWheel>& colorWheel() const { return colorWheel_; }
  const std::shared_ptr<ColorPanelBar>& hueBar() const { return hueBar_; }
  const std::shared_ptr<ColorPanelBar>& satBar() const { return satBar_; }
  const std::shared_ptr<ColorPanelBar>& briBar() const { return briBar_; }
  const std::shared_ptr<ColorPanelPrevNext>& prevNext() const { return prevNext_; }
  const std::shared_ptr<ColorPanelImageButton>& eyeDropButton() const { return eyeDropButton_; }
  const std::shared_ptr<UIView>& colorSwatchRoot() const { return colorSwatchRoot_; }
  const std::shared_ptr<UIView>& swatchTop() const { return swatchTop_; }
  const std::shared_ptr<UIView>& swatchPreviewBlock() const { return swatchPreviewBlock_; }
  const std::shared_ptr<UITextField>& textRed() const { return textRed_; }
  const std::shared_ptr<UITextField>& textGreen() const { return textGreen_; }
  const std::shared_ptr<UITextField>& textBlue() const { return textBlue_; }
  const std::shared_ptr<UITextField>& textHex() const { return textHex_; }
  const std::shared_ptr<UITableView>& swatchTable() const { return swatchTable_; }
  const std::shared_ptr<UIViewPropertyAnimator>& animator() const { return animator_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;

  // Table data source and delegate.
  long numberOfSectionsInTableView(UITableView& table) override;
  std::string titleForHeaderInSection(UITableView& table, long section) override;
  std::shared_ptr<UIView> viewForHeaderInSection(UITableView& table, long section) override;
  long numberOfRowsInSection(UITableView& table, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView&, NSIndexPath) override { return false; }
  std::optional<NSIndexPath> willSelectRowAtIndexPath(UITableView&, NSIndexPath) override { return std::nullopt; }
  std::optional<NSIndexPath> willDeselectRowAtIndexPath(UITableView&, NSIndexPath) override { return std::nullopt; }
  void didSelectRowAtIndexPath(UITableView&, NSIndexPath) override {}

  // Text fields.
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;

 private:
  std::shared_ptr<ColorPanelViewController> self();
  void buildWheelRoot();
  void buildSwatchRoot();
  void layoutWheelRoot(CGRect bounds);
  void layoutSwatchRoot(CGRect bounds);
  void installCallbacks();
  void showStartingColor();
  void setBars(const std::shared_ptr<UIColor>& color);
  void afterWheelChange();
  void afterBarChange();
  std::shared_ptr<UIBarButtonItem> modeButton(const std::string& image);

  std::shared_ptr<UIColor> color_;
  ColorBlock colorChangeBlock_;
  std::function<void()> colorSampleBlock_;
  bool showEyeDropper_ = true;
  bool swatchMode_ = false;
  std::vector<std::string> swatchNames_;
  std::vector<std::vector<std::shared_ptr<UIColor>>> swatches_;
  std::shared_ptr<UIViewPropertyAnimator> animator_;

  std::shared_ptr<UIView> colorWheelRoot_, colorSwatchRoot_, swatchTop_, swatchPreviewBlock_;
  std::shared_ptr<ColorPanelWheel> colorWheel_;
  std::shared_ptr<ColorPanelBar> hueBar_, satBar_, briBar_;
  std::shared_ptr<ColorPanelPrevNext> prevNext_;
  std::shared_ptr<ColorPanelImageButton> eyeDropButton_;
  std::shared_ptr<UITextField> textRed_, textGreen_, textBlue_, textHex_;
  std::shared_ptr<UITableView> swatchTable_;
};
