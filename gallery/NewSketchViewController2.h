#pragma once
// The dialog that chooses the size of a new canvas (new mode: a name, preset
// categories, a grid of preset tiles or the custom form) or the new size of
// the open canvas (resize mode: the custom form with a resample filter and
// proportions). Sizes are kept in pixels and shown in the chosen unit; a
// size outside the device's limits disables Create. It never dismisses
// itself: the presenter does, in the block.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIPresentationController.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"

class IMButton;
class IMTextField;
class NSNotification;
class ResolutionPreset;
class UIButton;
class UILabel;
class UIScrollView;
class UISegmentedControl;
class UISwitch;

class NewSketchViewController2 : public UIViewController,
                                 public UITextFieldDelegate,
                                 public UIAdaptivePresentationControllerDelegate {
 public:
  // Name, unit ("px", "in", "mm"), background image name, width, height,
  // DPI. Cancel hands nothing and a zero size.
  using Block = std::function<void(const std::optional<std::string>& name, const std::optional<std::string>& unit,
                                   const std::optional<std::string>& background, double width, double height,
                                   double dpi)>;
  enum Unit { kPixels = 0, kInches = 1, kMillimeters = 2 };
  static constexpr int kFilterCropToSelection = 5;
  static constexpr double kMaxArea = 67108864;  // 2^26 pixels

  // New mode.
  NewSketchViewController2();
  // Resize mode on a canvas of `size` with `layers` and a selection of
  // `selection` (zero: none).
  NewSketchViewController2(CGSize size, int layers, CGSize selection);
  ~NewSketchViewController2() override;
  static std::shared_ptr<NewSketchViewController2> make();
  static std::shared_ptr<NewSketchViewController2> makeForResizeFrom(CGSize size, int layers, CGSize selection);
  std::string className() const override { return "NewSketchViewController2"; }

  void setBlock(Block block) { block_ = std::move(block); }
  int resizeFilter() const { return resizeFilter_; }
  void setResizeFilter(int filter) { resizeFilter_ = filter; }
  bool resizeConstrain() const { return resizeConstrain_; }
  void setResizeConstrain(bool constrain) { resizeConstrain_ = constrain; }

  // --- Units and limits ---
  double pixelsFromUnits(double value) const;
  double pixelsToUnits(double pixels) const;
  // The leading decimal number of `text`, 0 when there is none.
  static double valueFromString(const std::string& text);
  // The device's maximum texture side within [1024, 32768].
  static double maximumSide();
  // Both sides from 1 to the maximum side and at most 2^26 pixels.
  static bool isValidSize(double width, double height);
  // The resample filters' names in menu order (the last only with a selection).
  static const std::vector<std::string>& filterNames();

  // --- Rebuild and check steps ---
  void updatePresets();
  void updateCustom();
  void updateMaxLayers();
  void constrainDimensions(int changed);

  // --- Actions ---
  void onUnitsChanged();
  void onFilter();
  void onConstrain();
  void onPresetsChanged();
  void onCreate();
  void cancelTapped();
  void keyboardWillShow(const NSNotification& note);
  void keyboardWillHide(const NSNotification& note);

  // --- State (read by the presenter and tests) ---
  CGSize resolution() const { return resolution_; }
  double dpi() const { return dpi_; }
  int unit() const { return unit_; }
  bool resizeMode() const { return resizeMode_; }
  CGSize originalSize() const { return originalSize_; }
  int originalLayers() const { return originalLayers_; }
  CGSize selectionSize() const { return selectionSize_; }
  const NSAny& presets() const { return presets_; }
  const std::shared_ptr<UIScrollView>& outerScrollView() const { return outerScrollView_; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<IMTextField>& nameEdit() const { return nameEdit_; }
  const std::shared_ptr<UISegmentedControl>& presetSegment() const { return presetSegment_; }
  const std::shared_ptr<UISegmentedControl>& unitSegment() const { return unitSegment_; }
  const std::shared_ptr<IMTextField>& widthEdit() const { return widthEdit_; }
  const std::shared_ptr<IMTextField>& heightEdit() const { return heightEdit_; }
  const std::shared_ptr<IMTextField>& dpiEdit() const { return dpiEdit_; }
  const std::shared_ptr<UIButton>& filterButton() const { return filterButton_; }
  const std::shared_ptr<UISwitch>& constrainSwitch() const { return constrainSwitch_; }
  const std::shared_ptr<UILabel>& maxLayersLabel() const { return maxLayersLabel_; }
  const std::shared_ptr<IMButton>& createButton() const { return createButton_; }
  // The tiles of the preset grid, in place order.
  std::vector<std::shared_ptr<ResolutionPreset>> presetTiles() const;

  // Where the "sketchNew" analytics event goes (unset: nowhere).
  using AnalyticsSink = std::function<void(const std::string& event, const NSAny& parameters)>;
  static void setAnalyticsSink(AnalyticsSink sink);

  // --- View controller and delegates ---
  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillTransitionToSize(CGSize size) override;
  bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range, const std::string& text) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;
  bool disablesAutomaticKeyboardDismissal() const { return false; }

 private:
  std::shared_ptr<NewSketchViewController2> self();
  void readDefaults();
  void buildNewModeRows();
  void addPresetTile(const NSAny& element, const std::string& category, CGSize tileSize, CGPoint& at);
  void choosePreset(CGSize size, const NSAny& element);
  void chooseFilter(int index);
  void rewriteSizeTexts(bool width, bool height);
  void writeSizeDefaults();
  std::shared_ptr<UIView> formContainer() const;
  std::string unitSuffix() const;
  std::shared_ptr<IMTextField> makeField(const std::string& text);
  void endEditingFields();

  Block block_;
  CGSize resolution_{0, 0};
  double dpi_ = 300;
  int unit_ = kPixels;
  bool resizeMode_ = false;
  CGSize originalSize_{0, 0};
  int originalLayers_ = 0;
  CGSize selectionSize_{0, 0};
  bool firstLayout_ = true;
  bool resizeConstrain_ = true;
  int resizeFilter_ = 3;
  NSAny presets_;
  CGFloat keyboardShift_ = 0;

  std::shared_ptr<UIScrollView> outerScrollView_, scrollView_;
  std::shared_ptr<UILabel> nameLabel_, presetLabel_, unitLabel_, widthLabel_, widthSubLabel_, heightLabel_,
      heightSubLabel_, dpiLabel_, dpiSubLabel_, filterLabel_, constrainLabel_, maxLayersLabel_;
  std::shared_ptr<IMTextField> nameEdit_, widthEdit_, heightEdit_, dpiEdit_;
  std::shared_ptr<UISegmentedControl> presetSegment_, unitSegment_;
  std::shared_ptr<UIButton> filterButton_;
  std::shared_ptr<UISwitch> constrainSwitch_;
  std::shared_ptr<IMButton> createButton_;
};
