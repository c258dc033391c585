// The preset face: loading, the list's filter, order and layout, the
// collection view's data source, and the size and opacity controls. The
// long-press menu and its commands are in BrushPresetSettingsCommands.cpp,
// the views in BrushPresetSettingsView.cpp.
#include "toolsettings/BrushPresetSettingsPanel.h"

#include "brushes/settings/BrushPresetStore.h"
#include "panels/IMSuperSlider.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/IMPresetCollectionCell.h"
#include "toolsettings/IMPresetHeaderCell.h"
#include "toolsettings/PresetListOrder.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"

// The base is constructed first from a copy of the pointer, and only then is the argument moved
// into presetSettings_. Base and panel therefore share one settings object, and a change made
// through either is seen by both.
BrushPresetSettingsPanel::BrushPresetSettingsPanel(std::shared_ptr<BrushPresetSettings> settings)
    : BrushSettingsPanel(settings), presetSettings_(std::move(settings)) {}

BrushPresetSettingsPanel::~BrushPresetSettingsPanel() = default;

std::shared_ptr<BrushPresetSettingsPanel> BrushPresetSettingsPanel::self() {
  // The controller's shared pointer is only cast back to this class, so the result shares
  // ownership with the existing owner. Blocks that outlive a call should keep it as a weak
  // pointer.
  return std::static_pointer_cast<BrushPresetSettingsPanel>(sharedController());
}

std::string BrushPresetSettingsPanel::name() const {
  // The model holds the name as a loosely typed value. Anything that is not a string, such as an
  // unset name, reads as an empty string.
  const NSAny& n = presetSettings_->name();
  return n.isString() ? n.string() : std::string();
}

void BrushPresetSettingsPanel::setBrushPreview(std::shared_ptr<IMBrushPreview> p) {
  brushPreview_ = std::move(p);
  // p has been moved from by now, so the member is passed on. The model gets the same preview, and
  // so does the base, whose faceRect starts the face below the preview's height.
  presetSettings_->setBrushPreview(brushPreview_);
  setPreviewView(brushPreview_);
}

// --- Loading ---

void BrushPresetSettingsPanel::viewDidLoad() {
  BrushSettingsPanel::viewDidLoad();
  if (params_) setSettingsView(params_);
  // The size slider works on a curve, so sizes go in and out through setExpValue and expValue.
  // Opacity uses the plain value.
  if (sizeSlider_) sizeSlider_->setExponent(2.2);
  setPresetsViewTitle(NSString::stringWithFormat(NSLocalizedString("Select %@", ""), toolLocalizedName()));
  setSettingsViewTitle(NSString::stringWithFormat(NSLocalizedString("Edit %@", ""), toolLocalizedName()));
  navigationItem().setTitle(presetsViewTitle());
  navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  auto me = self();
  if (collection_) {
    collection_->setBackgroundColor(UIColor::clearColor());
    collection_->setOpaque(false);
    collection_->setAlwaysBounceVertical(true);
    collection_->registerSupplementaryView(UICollectionElementKindSectionHeader, IMPresetHeaderCell::kReuseIdentifier,
                                           [](const std::string&) { return IMPresetHeaderCell::make(); });
    // The reuse identifier must match the one cellForItemAtIndexPath dequeues, and the class made
    // here is the one it casts to.
    collection_->registerCell("Cell", [](const std::string&) { return IMPresetCollectionCell::make(); });
    collection_->setDataSource(me);
    collection_->setDelegate(me);
  }
  // The lists are filled before the layout is applied, because setLayout reloads the grid and
  // selects the current preset by its index in presets_.
  loadPresetsIgnoringCache(false);
  setLayout(layout());
  selectCurrentPreset();
  syncUI();
  redrawPreview();
  // The notification block holds the panel weakly, so the block itself does not keep the panel
  // alive, and it does nothing once the panel is gone.
  std::weak_ptr<BrushPresetSettingsPanel> weak = me;
  NSNotificationCenter::defaultCenter()->addObserver(me, IMPresetImportedNotification, NSAny(),
                                                     [weak](const NSNotification&) {
                                                       if (auto panel = weak.lock()) panel->onPresetsChanged();
                                                     });
}

void BrushPresetSettingsPanel::viewDidLayoutSubviews() { layOutFace(); }

// Replaces the whole list, then runs updateTags and, through it, filterAndSortPresets, so one call
// refreshes tags, order and grid. With ignoreCache the tool's cached list is dropped first;
// otherwise presets imported since could be missed.
void BrushPresetSettingsPanel::loadPresetsIgnoringCache(bool ignoreCache) {
  if (ignoreCache) ToolPresets::cacheInvalidatePresetsForTool(toolName());
  allPresets_ = ToolPresets::presetsForTool(toolName(), false);
  updateTags();
}

void BrushPresetSettingsPanel::onPresetsChanged() { loadPresetsIgnoringCache(true); }

void BrushPresetSettingsPanel::updateTags() {
  // Tags come from the unfiltered list, so choosing one tag does not remove the others from the
  // header.
  tags_ = ToolPresets::tagsForTool(tool(), allPresets_);
  filterAndSortPresets();
}

void BrushPresetSettingsPanel::filterAndSortPresets() {
  // The shown list is rebuilt from allPresets_ each time, so clearing a tag brings the hidden
  // presets back. Both lists hold pointers to preset records.
  presets_ = PresetListOrder::filter(allPresets_, tag_, tool());
  PresetListOrder::sort(presets_, sort());
  if (!collection_) return;
  // Reloading a UIKit collection view clears its selection, so the current preset is selected
  // again afterwards. Without a collection view the list is still updated.
  collection_->reloadData();
  selectCurrentPreset();
}

void BrushPresetSettingsPanel::setSort(int sort) {
  // The model must take the new order first, because filterAndSortPresets reads it back through
  // sort(). The choice is also stored per tool: a toolName of "Brush" gives the key "BrushSort".
  presetSettings_->setSort(sort);
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(sort), NSString::stringWithFormat("%@Sort", toolName()));
  filterAndSortPresets();
}

void BrushPresetSettingsPanel::setTag(std::optional<std::string> tag) {
  tag_ = std::move(tag);
  const std::string key = NSString::stringWithFormat("%@Tag", toolName());
  // No tag is stored as a missing key rather than as an empty value.
  if (tag_)
    NSUserDefaults::standardUserDefaults()->setObject(NSAny(*tag_), key);
  else
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(key);
  filterAndSortPresets();
}

void BrushPresetSettingsPanel::setLayout(int layout) {
  presetSettings_->setLayout(layout);
  if (!collection_) return;
  // Item sizes depend on the list's width, so layOutFace calls this method again with the same
  // layout whenever the width changes.
  const auto m = PresetListOrder::metrics(collection_->bounds().size.width, layout);
  auto flow = collection_->collectionViewLayout();
  flow->setItemSize(m.itemSize);
  flow->setMinimumInteritemSpacing(m.interItemSpacing);
  flow->setMinimumLineSpacing(m.lineSpacing);
  flow->setHeaderReferenceSize(m.headerSize);
  collection_->setCollectionViewLayout(flow);
  // Cells and header read layout() when they are loaded, so they must be loaded again after the
  // model has changed.
  collection_->reloadData();
  selectCurrentPreset();
}

void BrushPresetSettingsPanel::selectCurrentPreset() {
  if (!collection_) return;
  // If the tag filter hides the current preset there is no index path, and the selection is left
  // alone. Selecting from code does not call didSelectItemAtIndexPath in UIKit, so this does not
  // switch presets.
  if (auto ip = indexPathForPreset(presetPath()))
    collection_->selectItemAtIndexPath(*ip, false, UICollectionViewScrollPositionCenteredVertically);
}

// The index counts within presets_, the filtered and sorted list, so it is stale after the next
// filter or sort. The first match wins.
std::optional<NSIndexPath> BrushPresetSettingsPanel::indexPathForPreset(const std::string& path) const {
  for (size_t i = 0; i < presets_.size(); ++i)
    if (presets_[i]->path == path) return NSIndexPath::indexPathForItem(static_cast<long>(i), 0);
  return std::nullopt;
}

std::shared_ptr<ToolPresetInfo> BrushPresetSettingsPanel::toolPresetInfo() const {
  // The search covers the whole list, so the current preset is found even while the tag filter
  // hides it.
  for (const auto& info : allPresets_)
    if (info->path == presetPath()) return info;
  return nullptr;
}

// --- Size and opacity ---

void BrushPresetSettingsPanel::redrawPreview() {
  if (brushPreview_) brushPreview_->setNeedsDisplay();
}

void BrushPresetSettingsPanel::setSize(float size) {
  // The comparison must come before the model takes the new size, or it would find no difference.
  // The flag only goes up here: at size 10, setting 10 keeps it as it was, and setting 12 raises
  // it.
  setModified(modified() || size != presetSettings_->size());
  presetSettings_->setSize(size);
  if (sizeSlider_) sizeSlider_->setExpValue(size);
  redrawPreview();
  updateLabels();
}

void BrushPresetSettingsPanel::setOpacity(float opacity) {
  setModified(modified() || opacity != presetSettings_->opacity());
  presetSettings_->setOpacity(opacity);
  if (opacitySlider_) opacitySlider_->setValue(opacity);
  redrawPreview();
  updateLabels();
}

void BrushPresetSettingsPanel::sizeChanged() {
  if (sizeSlider_) setSize(sizeSlider_->expValue());
  // A move of the slider counts as an edit even when it ends on the stored size, which setSize
  // alone would not mark.
  setModified(true);
}

void BrushPresetSettingsPanel::opacityChanged() {
  if (opacitySlider_) setOpacity(opacitySlider_->value());
  redrawPreview();
  updateLabels();
  setModified(true);
}

void BrushPresetSettingsPanel::syncUI() {
  if (opacitySlider_) opacitySlider_->setValue(presetSettings_->opacity());
  if (sizeSlider_) {
    // The bounds go in before the value. An empty or reversed range, such as 0 to 0, is skipped
    // and the slider keeps the bounds it had.
    if (presetSettings_->sizeMax() > presetSettings_->sizeMin()) {
      sizeSlider_->setMinimumValue(presetSettings_->sizeMin());
      sizeSlider_->setMaximumValue(presetSettings_->sizeMax());
    }
    sizeSlider_->setExpValue(presetSettings_->size());
  }
  updateLabels();
}

void BrushPresetSettingsPanel::updateLabels() {
  // Opacity is a fraction shown as a whole percentage: 0.456 becomes "46%". Size is rounded the
  // same way, so 12.4 shows as "12".
  const std::string opacity = NSString::stringWithFormat("%0.0f%%", presetSettings_->opacity() * 100.0);
  const std::string size = NSString::stringWithFormat("%0.0f", static_cast<double>(presetSettings_->size()));
  for (auto state : {UIControlStateNormal, UIControlStateHighlighted}) {
    if (labelOpacity_) labelOpacity_->setTitle(opacity, state);
    if (labelSize_) labelSize_->setTitle(size, state);
  }
}

// --- Collection view ---

long BrushPresetSettingsPanel::numberOfItemsInSection(UICollectionView&, long) {
  // The add item sits one past the last preset: with five presets there are six items, and item 5
  // is the add item.
  return static_cast<long>(presets_.size()) + (includeAddButton() ? 1 : 0);
}

std::shared_ptr<UICollectionViewCell> BrushPresetSettingsPanel::cellForItemAtIndexPath(UICollectionView& view,
                                                                                        NSIndexPath ip) {
  auto cell = std::static_pointer_cast<IMPresetCollectionCell>(view.dequeueReusableCellWithReuseIdentifier("Cell", ip));
  if (ip.item() >= static_cast<long>(presets_.size())) {
    ToolPreset::loadCellForNewPreset(cell);
    // Cells are reused, so a block left from a preset must be cleared here, just as the add mark
    // is cleared for presets below.
    cell->setLongPressBlock(nullptr);
    return cell;
  }
  cell->setAddButton(false);
  const std::string path = presets_[static_cast<size_t>(ip.item())]->path;
  ToolPreset::loadCell(cell, path, tool(), layout());
  std::weak_ptr<BrushPresetSettingsPanel> weak = self();
  std::weak_ptr<IMPresetCollectionCell> weakCell = cell;
  // The path is captured by value because the list may be sorted or reloaded before the press. The
  // cell owns this block, so a strong reference to the cell would form a cycle.
  cell->setLongPressBlock([weak, weakCell, path] {
    auto panel = weak.lock();
    if (panel) panel->presentMenu(path, weakCell.lock());
  });
  return cell;
}

std::shared_ptr<UICollectionReusableView> BrushPresetSettingsPanel::viewForSupplementaryElementOfKind(
    UICollectionView& view, const std::string& kind, NSIndexPath ip) {
  auto header = std::static_pointer_cast<IMPresetHeaderCell>(
      view.dequeueReusableSupplementaryViewOfKind(kind, IMPresetHeaderCell::kReuseIdentifier, ip));
  // Kept weakly, since the collection view owns its headers. A reused header may carry old state,
  // so all of its values and blocks are set again on each request.
  header_ = header;
  header->setSort(sort());
  header->setLayout(layout());
  header->setTags(tags_);
  // A tag that stands for all presets is handed over as no tag.
  header->setTagName(PresetListOrder::tagShowsAll(tag_) ? std::nullopt : tag_);
  std::weak_ptr<BrushPresetSettingsPanel> weak = self();
  header->setLayoutBlock([weak](int layout) {
    if (auto panel = weak.lock()) panel->setLayout(layout);
  });
  header->setSortBlock([weak](int sort) {
    if (auto panel = weak.lock()) panel->setSort(sort);
  });
  header->setTagBlock([weak](const std::string& tag) {
    if (auto panel = weak.lock()) panel->setTag(tag);
  });
  return header;
}

void BrushPresetSettingsPanel::didSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  // The cell is null when the item is not on screen.
  if (auto cell = view.cellForItemAtIndexPath(ip)) cell->setSelected(true);
  // The add item has no entry in presets_, so it must be handled before the list is indexed.
  if (ip.item() >= static_cast<long>(presets_.size())) {
    onPresetAdd();
    return;
  }
  switchToPreset(presets_[static_cast<size_t>(ip.item())]->path);
}

void BrushPresetSettingsPanel::didDeselectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) {
  if (auto cell = view.cellForItemAtIndexPath(ip)) cell->setSelected(false);
}
