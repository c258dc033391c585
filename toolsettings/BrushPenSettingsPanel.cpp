// The pen panel's model side: the preset list and its order, loading,
// switching and saving presets, size and opacity, and the table's data.
// The preset operations are in BrushPenSettingsPresets.cpp, the views and
// faces in BrushPenSettingsView.cpp.
#include "toolsettings/BrushPenSettingsPanel.h"

#include <algorithm>
#include <cctype>

#include "brushes/settings/BrushPresetStore.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISlider.h"
#include "toolsettings/BrushProceduralSettingsPanel.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/IMPresetCell.h"
#include "toolsettings/IMPresetSortCell.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"

namespace {

// Goes byte by byte through unsigned char, because std::tolower is undefined for negative values,
// which a plain char can hold for bytes above 127. Letters made of several bytes are not folded as
// a whole.
std::string pen_lowered(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// The path from its first "/Presets/" on; the whole path without one.
std::string pen_presets_tail(const std::string& path) {
  // For example "/a/Presets/Pen/X" and "/b/Presets/Pen/X" both give "/Presets/Pen/X", so
  // switchToPreset can match a preset whose parent folder has changed.
  const size_t at = path.find("/Presets/");
  return at == std::string::npos ? path : path.substr(at);
}

// A record without a date counts as 0, the reference date itself, so it sorts after presets used
// since then.
double pen_date(const ToolPresetInfo& info) {
  return info.dateRecent.isDate() ? info.dateRecent.timeIntervalSinceReferenceDate() : 0;
}

}  // namespace

// The base class is built first and gets `settings` before the move empties it. The body may call
// toolName() because pen_ is already set by then.
BrushPenSettingsPanel::BrushPenSettingsPanel(std::shared_ptr<BrushPenSettings> settings)
    : BrushSettingsPanel(settings), pen_(std::move(settings)) {
  const NSAny stored = NSUserDefaults::standardUserDefaults()->objectForKey(
      NSString::stringWithFormat("%@Sort", toolName()));
  // With nothing stored, sort_ keeps its default of 1, by name; a stored number other than 0 also
  // becomes 1.
  if (!stored.isNil()) sort_ = stored.integerValue() != 0 ? 1 : 0;
}

// Unsaved edits are written before the preset cache is persisted. The observer is removed by its
// UIViewController address, since with several base classes `this` can have a different address
// from the controller that observeImports registered.
BrushPenSettingsPanel::~BrushPenSettingsPanel() {
  savePreset();
  if (auto store = BrushPresetStore::shared()) store->cachePersist();
  NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const UIViewController*>(this));
}

// Setup that needs self() happens here and not in the constructor, because no shared owner exists
// until make() returns. The list must be loaded before settingsLoad, which looks presets up in it.
std::shared_ptr<BrushPenSettingsPanel> BrushPenSettingsPanel::create(std::shared_ptr<BrushPenSettings> settings) {
  std::shared_ptr<BrushPenSettingsPanel> panel;
  if (settings->tool() == 6)
    panel = make<BrushProceduralSettingsPanel>(std::move(settings));
  else
    panel = make<BrushPenSettingsPanel>(std::move(settings));
  panel->observeImports();
  panel->loadPresets();
  // The tool loaded its preset when it was made; a later panel keeps the
  // live values (the stylus buttons may have changed them since).
  auto current = panel->currentPresetInfo();
  // sortPresets falls back to index 0 when the pen's path is not listed, so a record alone does
  // not prove a match; comparing the paths tells a found preset from that fallback.
  if (!current || current->path != panel->presetPath()) panel->settingsLoad();
  return panel;
}

std::shared_ptr<BrushPenSettingsPanel> BrushPenSettingsPanel::self() {
  return std::static_pointer_cast<BrushPenSettingsPanel>(sharedController());
}

std::string BrushPenSettingsPanel::toolLocalizedName() const { return NSLocalizedString(toolName(), ""); }

std::string BrushPenSettingsPanel::labelForCreateCell() const { return NSLocalizedString("Create new pen", ""); }

std::string BrushPenSettingsPanel::name() const {
  const NSAny& n = pen_->name();
  return n.isString() ? n.string() : std::string();
}

// An empty list gives nullptr too, although presetIndex_ is then 0, so callers have to check the
// result.
std::shared_ptr<ToolPresetInfo> BrushPenSettingsPanel::currentPresetInfo() const {
  if (presetIndex_ < 0 || presetIndex_ >= static_cast<long>(presets_.size())) return nullptr;
  return presets_[static_cast<size_t>(presetIndex_)];
}

// The second test covers an edited built-in: savePreset moves the record's path to the custom copy
// but leaves its builtIn flag set. Such a preset therefore still offers Reset, not Delete, and its
// name stays locked.
bool BrushPenSettingsPanel::currentIsBuiltIn() const {
  auto info = currentPresetInfo();
  return ToolPresets::pathIsBuiltInPreset(presetPath()) || (info && info->path == presetPath() && info->builtIn);
}

// --- The list ---

void BrushPenSettingsPanel::loadPresets() {
  // The records are replaced by new ones, so the index into the old list means nothing until
  // sortPresets has ordered the new list and found the current path again.
  presets_ = ToolPresets::presetsForTool(toolName(), true);
  sortPresets(sort_);
}

// Sort 1 orders by name without regard to case; any other by last use,
// newest first, equal dates by name.
void BrushPenSettingsPanel::sortPresets(int sort) {
  sort_ = sort != 0 ? 1 : 0;
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(sort_), NSString::stringWithFormat("%@Sort", toolName()));
  const bool byName = sort_ == 1;
  // By date, records at 200, 100 and no date come out in that order, and two undated ones fall
  // through to the name comparison. Being stable, the sort leaves records that compare equal in
  // their earlier order.
  std::stable_sort(presets_.begin(), presets_.end(), [byName](const auto& a, const auto& b) {
    if (!byName && pen_date(*a) != pen_date(*b)) return pen_date(*a) > pen_date(*b);
    return pen_lowered(a->name) < pen_lowered(b->name);
  });
  // Sorting moves the records, so the index is looked up again by path. It stays 0 when the path
  // is not listed; the pen itself is not changed here.
  presetIndex_ = 0;
  for (size_t i = 0; i < presets_.size(); ++i)
    if (presets_[i]->path == presetPath()) presetIndex_ = static_cast<long>(i);
  // Reloading a table clears its selection, so the current row has to be selected again
  // afterwards.
  if (presetTable_) presetTable_->reloadData();
  selectCurrentRow(false, false);
}

// Presets are in section 1, below the sort row in section 0. Selecting with position None does not
// scroll, so bringing the row into view takes the separate call.
void BrushPenSettingsPanel::selectCurrentRow(bool scroll, bool animated) {
  if (!presetTable_ || !currentPresetInfo()) return;
  const auto ip = NSIndexPath::indexPathForRow(presetIndex_, 1);
  presetTable_->selectRowAtIndexPath(ip, animated, UITableViewScrollPositionNone);
  if (scroll) presetTable_->scrollToRowAtIndexPath(ip, UITableViewScrollPositionNone, animated);
}

// --- Switching ---

void BrushPenSettingsPanel::switchToPresetIndex(long index) {
  // An index out of range is ignored, which also makes switchToPresetIndex(0) harmless on an empty
  // list. The outgoing preset is not written here: savePreset writes to the pen's current path, so
  // callers with edits to keep must call it before the path and values change.
  if (index < 0 || index >= static_cast<long>(presets_.size())) return;
  presetIndex_ = index;
  auto info = presets_[static_cast<size_t>(index)];
  pen_->setPresetPath(info->path);
  pen_->setBlend(0);
  pen_->loadSettingsFromDictionary(ToolPreset::settingsForPreset(info->path));
  // The size limit has to be settled after loading and before syncControls, which takes the
  // slider's range from the pen.
  pen_->clampMaxSize();
  syncControls();
  if (params_) params_->syncControlsToValues();
  redrawPreview();
  // Both the cache and the listed record get the new time of use, but the list is not sorted
  // again, so the row stays where it was tapped until the next sort.
  ToolPresets::cacheSetRecentlyUsed(info->path);
  info->dateRecent = NSDate::date();
  selectCurrentRow(false, true);
}

// Looks for the exact path first, then for the same part from "/Presets/" on, and otherwise takes
// the first row. The exact pass runs over the whole list first, so a similar path earlier in the
// list cannot win over the real one.
void BrushPenSettingsPanel::switchToPreset(const std::string& path) {
  for (size_t i = 0; i < presets_.size(); ++i)
    if (presets_[i]->path == path) return switchToPresetIndex(static_cast<long>(i));
  const std::string tail = pen_presets_tail(path);
  for (size_t i = 0; i < presets_.size(); ++i)
    if (pen_presets_tail(presets_[i]->path) == tail) return switchToPresetIndex(static_cast<long>(i));
  switchToPresetIndex(0);
}

// Unlike switchToPreset, a path that is not listed leaves the current preset alone.
void BrushPenSettingsPanel::selectPresetByPath(const std::string& path) {
  for (size_t i = 0; i < presets_.size(); ++i)
    if (presets_[i]->path == path) return switchToPresetIndex(static_cast<long>(i));
}

// The remembered preset (found again after the documents folder moved);
// else the tool's own built-in; else the first listed.
void BrushPenSettingsPanel::settingsLoad() {
  const std::string remembered =
      NSUserDefaults::standardUserDefaults()->stringForKey(pen_->presetDefaultsKey()).string();
  const std::string path = remembered.empty() ? std::string() : ToolPresets::fixUpPath(remembered);
  if (!path.empty() && ToolPresets::pathIsPreset(path)) return switchToPreset(path);
  if (presets_.empty()) return;
  const std::string fallback = ToolPresets::builtInPresetPathForTool(toolName()) + "/" + defaultPresetName();
  if (ToolPresets::pathIsPreset(fallback)) return switchToPreset(fallback);
  switchToPresetIndex(0);
}

void BrushPenSettingsPanel::settingsSave() {
  // Saving comes first because it can move an edited built-in to its custom copy; the path
  // remembered must be the one in use after that.
  savePreset();
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(presetPath()), pen_->presetDefaultsKey());
}

// --- Saving ---

bool BrushPenSettingsPanel::writePreset(const std::string& path) {
  // Writes the pen's current values to `path` without changing the pen's own path or its dirty
  // flag, which lets duplicatePreset write a copy while the original stays current. Before the
  // view is loaded there is no preview image to store.
  ToolPreset preset;
  preset.setPreview(brushPreview_ ? brushPreview_->imageForPreview() : nullptr);
  NSAny settings = NSAny::dictionary();
  pen_->saveSettingsToDictionary(settings);
  preset.setSettings(settings);
  return preset.saveToPath(path, toolName());
}

// A built-in preset's edits go to the custom folder under the built-in's
// folder name: the store then lists that copy in the built-in's place.
void BrushPenSettingsPanel::savePreset() {
  std::string path = presetPath();
  // With no path there is nowhere to write, and without edits no need to, so only the flag is
  // cleared. deletePreset relies on this by emptying the path.
  if (path.empty() || !dirty()) {
    setDirty(false);
    return;
  }
  // An edited built-in whose folder is "Gel Pen" is written to the tool's custom folder plus "/Gel
  // Pen".
  if (ToolPresets::pathIsBuiltInPreset(path))
    path = ToolPresets::customPresetPathForTool(toolName()) + "/" + NSString::lastPathComponent(path);
  // A failed write leaves the path and the dirty flag as they were, so the next save tries again.
  if (!writePreset(path)) return;
  pen_->setPresetPath(path);
  // The record must follow the pen to the new path, since currentIsBuiltIn and sortPresets compare
  // the two.
  if (auto info = currentPresetInfo()) info->path = path;
  ToolPresets::cacheInvalidatePresetsForTool(toolName());
  ToolPreset::clearThumbForPreset(path);
  setDirty(false);
}

// --- Size and opacity ---

void BrushPenSettingsPanel::redrawPreview() {
  if (brushPreview_) brushPreview_->setNeedsDisplay();
}

void BrushPenSettingsPanel::setSize(float size) {
  pen_->setSize(size);
  setDirty(true);
  // Slider and label read the value back from the pen, so they show what it stored, which need not
  // be the number passed in.
  if (sizeSlider_ && sizeSlider_->value() != pen_->size()) sizeSlider_->setValue(pen_->size());
  redrawPreview();
  updateLabels();
}

void BrushPenSettingsPanel::setOpacity(float opacity) {
  pen_->setOpacity(opacity);
  setDirty(true);
  if (opacitySlider_ && opacitySlider_->value() != pen_->opacity()) opacitySlider_->setValue(pen_->opacity());
  redrawPreview();
  updateLabels();
}

void BrushPenSettingsPanel::sizeChanged() {
  if (sizeSlider_) setSize(sizeSlider_->value());
}

void BrushPenSettingsPanel::opacityChanged() {
  if (opacitySlider_) setOpacity(opacitySlider_->value());
}

void BrushPenSettingsPanel::updateLabels() {
  // An opacity of 0.256 shows as "26%" and a size of 12.34 as "12.3".
  const std::string opacity = NSString::stringWithFormat("%0.0f%%", pen_->opacity() * 100.0);
  const std::string size = NSString::stringWithFormat("%0.1f", static_cast<double>(pen_->size()));
  for (auto state : {UIControlStateNormal, UIControlStateHighlighted}) {
    if (opacityLabel_) opacityLabel_->setTitle(opacity, state);
    if (sizeLabel_) sizeLabel_->setTitle(size, state);
  }
}

void BrushPenSettingsPanel::syncControls() {
  if (sizeSlider_) {
    // The range is set before the value because a slider clamps its value to the range it has,
    // which may still be the previous preset's. The maximum is never put below the minimum: limits
    // of 5 and 3 give a range of 5 to 5.
    sizeSlider_->setMinimumValue(pen_->sizeMin());
    sizeSlider_->setMaximumValue(std::max(pen_->sizeMin(), pen_->sizeMax()));
    sizeSlider_->setValue(pen_->size());
  }
  if (opacitySlider_) opacitySlider_->setValue(pen_->opacity());
  if (presetName_) {
    presetName_->setText(name());
    const bool custom = !currentIsBuiltIn();
    presetName_->setEnabled(custom);
    presetName_->setAlpha(custom ? 1 : 0.5);
  }
  if (resetButton_) {
    // The title uses the same test as resetTapped, so the button names what a tap will do.
    const std::string title = NSLocalizedString(currentIsBuiltIn() ? "Reset" : "Delete", "");
    resetButton_->setTitle(title, UIControlStateNormal);
  }
  updateLabels();
}

// --- Table ---

long BrushPenSettingsPanel::numberOfRowsInSection(UITableView&, long section) {
  if (section == 0) return 1;
  // The create row comes after the presets: with 5 presets it is row 5, the sixth. The cell and
  // selection methods recognise it by a row number not below the list's size.
  return static_cast<long>(presets_.size()) + (hasCreateRow() ? 1 : 0);
}

CGFloat BrushPenSettingsPanel::heightForRowAtIndexPath(UITableView&, NSIndexPath ip) {
  return ip.section == 0 ? kSortRowHeight : kPresetRowHeight;
}

std::shared_ptr<UITableViewCell> BrushPenSettingsPanel::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  // The callbacks hold the panel weakly, because the panel owns the table and the table its cells;
  // a strong pointer would keep them all alive.
  std::weak_ptr<BrushPenSettingsPanel> weak = self();
  if (ip.section == 0) {
    return ToolPresets::cellForSortSection({NSLocalizedString("Date", ""), NSLocalizedString("Name", "")}, sort_,
                                           [weak](long sort) {
                                             auto panel = weak.lock();
                                             if (!panel) return;
                                             panel->savePreset();
                                             panel->sortPresets(static_cast<int>(sort));
                                           });
  }
  if (ip.row >= static_cast<long>(presets_.size())) return ToolPresets::cellForNewPreset(labelForCreateCell());
  const auto& info = presets_[static_cast<size_t>(ip.row)];
  // The long press remembers the path and not the row, since sorting, deleting or importing can
  // move the preset to another row.
  const std::string path = info->path;
  return ToolPresets::cellForPreset(*info, true, table, [weak, path] {
    if (auto panel = weak.lock()) panel->handleLongPress(path);
  });
}

void BrushPenSettingsPanel::didSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  if (ip.section != 1) return;
  if (ip.row >= static_cast<long>(presets_.size())) return promptForNewPen();
  // Edits must be written before the switch overwrites the pen's values. Saving neither reorders
  // nor resizes the list, so the tapped row number still holds.
  savePreset();
  switchToPresetIndex(ip.row);
  syncControls();
}

// Changes the name in the pen and in the listed record; the package keeps its path, and the new
// name reaches the disk with the next savePreset.
void BrushPenSettingsPanel::textFieldDidEndEditing(UITextField& field) {
  setDirty(true);
  pen_->setName(NSAny(field.text()));
  if (auto info = currentPresetInfo()) info->name = field.text();
}
