#pragma once
// The preset face of a preset-based tool panel: the tool's presets in a
// grid or a list (header with sort, layout and tag filter), a long-press
// menu per preset (delete, duplicate, rename, reset, share, upload), size
// and opacity sliders with their value labels, and the live brush
// preview. It edits a BrushPresetSettings model (brushes/settings/), which
// keeps the current preset's name, path, identity, values, sort and layout.
//
//   class StampPanel : public BrushPresetSettingsPanel {   // supplies the tool
//     std::string toolName() const override { return "Brush"; }
//     void switchToPreset(const std::string& path) override { ... }
//   };
//
// A subclass answers the tool and what choosing, adding or uploading a
// preset does; the panel's own views are made by loadView (the subclass
// may lay them out again). Commands act only on the preset pressed.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brushes/settings/BrushPresetSettings.h"
#include "platform/uikit/UICollectionView.h"
#include "toolsettings/BrushSettingsPanel.h"
#include "toolsettings/ToolPresetInfo.h"

class IMBrushPreview;
class IMDeckController;
class IMParams;
class IMPresetCollectionCell;
class IMPresetHeaderCell;
class IMSuperSlider;
class UIActivityViewController;

class BrushPresetSettingsPanel : public BrushSettingsPanel,
                                 public UICollectionViewDataSource,
                                 public UICollectionViewDelegate {
 public:
  explicit BrushPresetSettingsPanel(std::shared_ptr<BrushPresetSettings> settings);
  ~BrushPresetSettingsPanel() override;
  std::string className() const override { return "BrushPresetSettingsPanel"; }

  // --- What the subclass answers ---
  virtual std::string toolName() const { return ""; }
  virtual std::string toolLocalizedName() const { return ""; }
  virtual std::string defaultPresetName() const { return ""; }
  // Whether an "Add" item follows the presets.
  virtual bool includeAddButton() const { return false; }
  virtual std::string labelForCreateCell() const { return ""; }
  // Loads the preset and makes it current.
  virtual void switchToPreset(const std::string& /*path*/) {}
  virtual void onPresetAdd() {}
  virtual void onPresetUpload(const std::string& /*path*/) {}
  virtual void onPresetFile(const std::string& /*path*/) {}

  // --- The model ---
  BrushPresetSettings& presetSettings() const { return *presetSettings_; }
  int tool() const { return presetSettings_->tool(); }
  std::string name() const;
  const std::string& presetPath() const { return presetSettings_->presetPath(); }
  bool modified() const { return presetSettings_->modified(); }
  void setModified(bool modified) { presetSettings_->setModified(modified); }
  int layout() const { return presetSettings_->layout(); }
  int sort() const { return presetSettings_->sort(); }
  const std::optional<std::string>& tag() const { return tag_; }
  // The filtered, sorted list on screen; the tool's whole list; its tags.
  const ToolPresetList& presets() const { return presets_; }
  const ToolPresetList& allPresets() const { return allPresets_; }
  const std::vector<std::string>& tags() const { return tags_; }

  // --- Views (made by loadView) ---
  const std::shared_ptr<IMBrushPreview>& brushPreview() const { return brushPreview_; }
  void setBrushPreview(std::shared_ptr<IMBrushPreview> p);
  const std::shared_ptr<UIView>& container() const { return container_; }
  const std::shared_ptr<UICollectionView>& presetCollectionView() const { return collection_; }
  const std::shared_ptr<UIView>& sizeSection() const { return sizeSection_; }
  const std::shared_ptr<UIButton>& labelOpacity() const { return labelOpacity_; }
  const std::shared_ptr<UIButton>& labelSize() const { return labelSize_; }
  const std::shared_ptr<IMSuperSlider>& opacitySlider() const { return opacitySlider_; }
  const std::shared_ptr<IMSuperSlider>& sizeSlider() const { return sizeSlider_; }
  const std::shared_ptr<IMParams>& params() const { return params_; }
  void setParams(std::shared_ptr<IMParams> params) { params_ = std::move(params); }
  // The header last handed to the list, or nullptr.
  std::shared_ptr<IMPresetHeaderCell> header() const { return header_.lock(); }

  // --- The list ---
  void loadPresetsIgnoringCache(bool ignoreCache);
  void onPresetsChanged();
  void updateTags();
  void filterAndSortPresets();
  void setSort(int sort);
  void setTag(std::optional<std::string> tag);
  void setLayout(int layout);
  void selectCurrentPreset();
  std::optional<NSIndexPath> indexPathForPreset(const std::string& path) const;
  std::shared_ptr<ToolPresetInfo> toolPresetInfo() const;

  // --- Size and opacity ---
  void setSize(float size);
  void setOpacity(float opacity);
  void sizeChanged();
  void opacityChanged();
  void syncUI();
  void updateLabels();

  // --- The long press and its commands ---
  void longPressPreset(const std::string& path);
  // The menu the last long press opened (for checks), or nullptr.
  std::shared_ptr<IMDeckController> presetMenu() const { return presetMenu_.lock(); }
  void onPresetDelete(const std::string& path);
  void onPresetDuplicate(const std::string& path);
  void onPresetRename(const std::string& path);
  virtual void onPresetReset(const std::string& path);
  void onPresetShare(const std::string& path);
  // The share sheet the last share opened (for checks), or nullptr.
  std::shared_ptr<UIActivityViewController> shareSheet() const { return shareSheet_.lock(); }

  // --- View life cycle ---
  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // --- Collection view ---
  long numberOfItemsInSection(UICollectionView&, long section) override;
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView& view,
                                                                             const std::string& kind,
                                                                             NSIndexPath ip) override;
  void didSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  void didDeselectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;

 private:
  std::shared_ptr<BrushPresetSettingsPanel> self();
  void layOutFace();
  void presentMenu(const std::string& path, const std::shared_ptr<UIView>& anchor);
  void removeRecords(const std::string& path);
  void afterDelete(long index);
  void switchAndSelect(const std::string& path, bool animated, unsigned position);
  void redrawPreview();

  std::shared_ptr<BrushPresetSettings> presetSettings_;
  std::shared_ptr<IMBrushPreview> brushPreview_;
  std::shared_ptr<UIView> container_;
  std::shared_ptr<UICollectionView> collection_;
  std::shared_ptr<UIView> sizeSection_;
  std::shared_ptr<UIButton> labelOpacity_, labelSize_;
  std::shared_ptr<IMSuperSlider> opacitySlider_, sizeSlider_;
  std::shared_ptr<IMParams> params_;
  std::optional<std::string> tag_;
  ToolPresetList presets_, allPresets_;
  std::vector<std::string> tags_;
  std::weak_ptr<IMPresetHeaderCell> header_;
  std::weak_ptr<IMDeckController> presetMenu_;
  std::weak_ptr<UIActivityViewController> shareSheet_;
  std::shared_ptr<void> importObserver_;
};
