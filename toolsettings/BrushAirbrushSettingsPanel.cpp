// The stamp tools' panel: its connections to the settings, the image menu
// and the "Add Brush" screen, renaming by the name field, packing and
// uploading. A pack or upload of a preset other than the current one never
// writes the current brush's tip or preview into it: those pictures belong
// to the preset the settings hold.
#include "toolsettings/BrushAirbrushSettingsPanel.h"

#include <cstdlib>

#include "brushes/br_rand.h"
#include "brushes/brush_alpha_generate.h"
#include "brushes/tool_table.h"
#include "panels/IMAlertController.h"
#include "panels/IMCardCurves.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "toolsettings/BrushAirbrushDownloads.h"
#include "toolsettings/BrushAirbrushImages.h"
#include "toolsettings/BrushUploadScreen.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/IMPresetCollectionCell.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"
#include "util/image.h"

BrushAirbrushSettingsPanel::BrushAirbrushSettingsPanel(std::shared_ptr<BrushAirbrushSettings> settings)
    : BrushPresetSettingsPanel(settings), airbrush_(std::move(settings)) {}

BrushAirbrushSettingsPanel::~BrushAirbrushSettingsPanel() {
  // The store's cache is written out once more as the panel goes. The shared store is checked for
  // null, since the panel may outlive it.
  if (auto store = BrushPresetStore::shared()) store->cachePersist();
}

std::shared_ptr<BrushAirbrushSettingsPanel> BrushAirbrushSettingsPanel::me() {
  // The static cast is not checked at run time. It holds because the controller behind it is this
  // very object.
  return std::static_pointer_cast<BrushAirbrushSettingsPanel>(sharedController());
}

std::shared_ptr<BrushAirbrushSettingsPanel> BrushAirbrushSettingsPanel::create(
    std::shared_ptr<BrushAirbrushSettings> settings) {
  auto panel = make<BrushAirbrushSettingsPanel>(settings);
  // The blocks below are kept by objects the panel itself owns, so they hold the panel weakly. A
  // strong pointer would form a cycle and the panel would never be destroyed.
  std::weak_ptr<BrushAirbrushSettingsPanel> weak = panel;
  panel->connectParams();
  panel->images_ = BrushAirbrushImages::make(settings, panel);
  panel->images_->setUpdateBlock([weak](const std::string& name) {
    auto p = weak.lock();
    if (p && p->params()) p->params()->updatedValue(name);
  });
  panel->downloads_ = BrushAirbrushDownloads::make(settings, panel);
  panel->downloads_->setReloadList([weak] {
    if (auto p = weak.lock()) p->loadPresetsIgnoringCache(true);
  });
  panel->downloads_->setSelectPreset([weak](const std::string&) {
    if (auto p = weak.lock()) p->selectCurrentPreset();
  });
  // Linked only now, when the parameters, images and downloads exist, so a call from the settings
  // finds a fully connected panel.
  settings->setPanelLink(panel);
  if (settings->listTag()) panel->setTag(settings->listTag());
  panel->loadPresetsIgnoringCache(false);
  return panel;
}

// The settings' parameter panel becomes the edit face; one without
// controls (made before the panels were installed) is replaced.
void BrushAirbrushSettingsPanel::connectParams() {
  // The cast gives null both for a missing parameter panel and for one of another type. Either way
  // a new one is built over the settings' values and handed back to the settings, so both sides
  // work on the same object.
  auto params = std::dynamic_pointer_cast<IMParams>(airbrush_->params());
  if (!params) {
    params = IMParams::initWithParams(BrushAirbrushSettings::paramTokens(airbrush_->tool() == 10), airbrush_->values());
    airbrush_->setParams(params);
  }
  setParams(params);
  std::weak_ptr<BrushAirbrushSettingsPanel> weak = me();
  params->setImageLoadBlock([weak](const std::shared_ptr<UIImageView>& view, const std::string& variable) {
    auto p = weak.lock();
    // images_ is looked up when the well is used, not captured, because create() makes it only
    // after this connection.
    if (p && p->images_) p->images_->imageSelectFromView(view, variable);
  });
  params->setTextEndEditBlock([weak](const std::string& variable) {
    auto p = weak.lock();
    // Other text fields end their editing here too, but only the name renames the preset folder.
    if (p && variable == "name") p->nameEditEnded();
  });
  updateAvailableCurves();
}

std::string BrushAirbrushSettingsPanel::toolLocalizedName() const {
  return tool_localized_name(airbrush_->tool()).value_or(toolName());
}

// --- Presets ---

void BrushAirbrushSettingsPanel::switchToPreset(const std::string& path) { airbrush_->switchToPreset(path); }

void BrushAirbrushSettingsPanel::settingsLoad() {
  airbrush_->settingsLoad();
  // A remembered path that is no longer a preset gives way to the first listed one. With an empty
  // list the path stays as it is.
  if (!ToolPresets::pathIsPreset(presetPath()) && !presets().empty()) switchToPreset(presets().front()->path);
  selectCurrentPreset();
}

void BrushAirbrushSettingsPanel::settingsSave() { airbrush_->settingsSave(); }

void BrushAirbrushSettingsPanel::onPresetAdd() {
  if (downloads_) downloads_->onPresetAdd();
}

// The edits of the preset being reset are dropped first: the switch back
// to it would otherwise save them over the pristine settings.
void BrushAirbrushSettingsPanel::onPresetReset(const std::string& path) {
  if (path == presetPath()) setModified(false);
  BrushPresetSettingsPanel::onPresetReset(path);
  // This runs for a reset of any preset, not just the current one. The textures are invalidated
  // before the settings are applied, so the apply does not work with the old images.
  if (auto d = airbrush_->delegate().lock()) {
    d->invalidateTextures();
    d->onSettingsApply();
  }
}

// Compares the edited text with the current name and stops when they are equal. Otherwise it tries
// the rename, and an empty `renamed` afterwards means that the text was empty or the rename
// failed. A value that is not a string counts as empty text.
void BrushAirbrushSettingsPanel::nameEditEnded() {
  NSAny values = airbrush_->values();
  const NSAny edited = values["name"];
  const std::string text = edited.isString() ? edited.string() : std::string();
  if (text == name()) return;
  std::string renamed;
  if (!text.empty()) {
    // Pending edits are saved while the preset still has its old path, so the renamed folder
    // carries them along.
    if (modified()) airbrush_->saveChangesToCurrentPreset();
    renamed = ToolPresets::renamePreset(presetPath(), text);
  }
  if (renamed.empty()) {
    // No name, or a rename that failed (the store told the user): the
    // field shows the preset's name again.
    values.setObject(airbrush_->name(), "name");
    if (params()) params()->syncControlsToValues();
    if (brushPreview()) brushPreview()->setLabel(name());
    return;
  }
  // The new path is set before the list is reloaded and the preset switched, because the old path
  // no longer names a folder.
  airbrush_->setPresetPath(renamed);
  loadPresetsIgnoringCache(true);
  airbrush_->switchToPreset(renamed);
  selectCurrentPreset();
}

// --- Packing and uploading ---

void BrushAirbrushSettingsPanel::writeGeneratedTip(const std::string& path) {
  // The random state starts from fixed numbers, so each pack begins the generator from the same
  // state instead of giving a different tip each time.
  br_rand_s rand{};
  rand.s0 = 0xba5eba11;
  rand.s1 = 201527;
  const unsigned n = kPackedTipSide;
  uint8_t* mask = brush_alpha_generate(airbrush_->alphaGenerator(), n, &rand);
  // Without a mask nothing is written, and a "0.png" already in the folder stays.
  if (!mask) return;
  // Inverts each of the 128 * 128 = 16384 bytes: 0 becomes 255, 200 becomes 55 and 255 becomes 0.
  for (size_t i = 0; i < size_t(n) * n; i++) mask[i] = static_cast<uint8_t>(255 - mask[i]);
  auto image = image_from_gray_bytes(mask, n, n);
  std::free(mask);
  // A failed write is only logged, and packing goes on with what the folder holds.
  if (!image || !image_write_png(image, path + "/0.png")) im_log("Could not write the generated tip of %s", path.c_str());
}

NSAny BrushAirbrushSettingsPanel::packUpBrush(const std::string& path, NSAny* preview) {
  // The current preset is saved even when another one is packed. If it is the one being packed,
  // this puts its latest edits into the zip.
  if (!presetPath().empty()) airbrush_->saveChangesToCurrentPreset();
  NSAny png;
  if (path == presetPath()) {
    if (!airbrush_->alphaGenerator().isNilOrNull()) writeGeneratedTip(path);
    if (auto previewer = brushPreview())
      if (auto image = previewer->imageForPreview()) png = UIImagePNGRepresentation(image);
    // Written only when the previewer gave a picture. Otherwise `png` stays null, and so does what
    // the caller gets through `preview`.
    if (png.isData()) ns_data_write_to_file(png, path + "/preview.png", false);
  } else {
    png = ns_data_with_contents_of_file(path + "/preview.png");
  }
  if (preview) *preview = png;
  // The zip comes last, so that it takes in the tip and preview files just written to the folder.
  return ToolPreset::zipDataForPreset(path);
}

void BrushAirbrushSettingsPanel::onPresetUpload(const std::string& path) {
  NSAny preview;
  // Packing comes before the settings are read below, because it saves pending edits. The title
  // and notes sent are then the same as those in the zip.
  const NSAny zip = packUpBrush(path, &preview);
  if (!zip.isData()) return;
  const NSAny settings = ToolPreset::settingsForPreset(path);
  const NSAny name = settings["presetName"], notes = settings["notes"], uuid = settings["presetUuid"];
  BrushUpload upload;
  upload.title = name.isString() ? name.string() : std::string();
  upload.description = notes.isString() ? notes.string() : std::string();
  upload.version = kUploadDataVersion;
  upload.uuid = uuid.isString() ? uuid.string() : std::string();
  upload.preview = preview;
  // The block holds its own zip value, since it can be called after this function has returned.
  upload.files = [zip] { return NSAny::dictionary({{"brushfile", zip}}); };
  upload.uploaded = [](const NSAny& message) {
    if (message.isString() && !message.string().empty())
      IMAlertController::alertWithTitle(NSLocalizedString("Uploaded", ""), message.string());
  };
  if (auto sheet = BrushUploadScreen::make(std::move(upload))) presentViewController(sheet, true);
}

// --- What the settings tell the panel ---

void BrushAirbrushSettingsPanel::sizeControlsChanged() { syncUI(); }

void BrushAirbrushSettingsPanel::updateAvailableCurves() {
  auto params = this->params();
  auto curves = params ? params->curvesFor("curves") : nullptr;
  // There are no curves to update until the parameter panel has built its "curves" control, so an
  // early call does nothing.
  if (!curves) return;
  curves->setHasMixing(airbrush_->mixMode() != 0);
  curves->setHasTexture(airbrush_->patternImage() != nullptr);
}

void BrushAirbrushSettingsPanel::reloadPresetCell(const std::string& path) {
  auto collection = presetCollectionView();
  auto ip = indexPathForPreset(path);
  if (!collection || !ip) return;
  // A collection view has cells only for items on screen. For a preset scrolled out of view the
  // result is null and nothing is reloaded.
  if (auto cell = std::dynamic_pointer_cast<IMPresetCollectionCell>(collection->cellForItemAtIndexPath(*ip)))
    ToolPreset::loadCell(cell, path, tool(), layout());
}

void BrushAirbrushSettingsPanel::tagsChanged(const NSAny& tags) {
  if (auto info = toolPresetInfo()) info->tags = tags;
  updateTags();
}

// --- View life cycle ---

void BrushAirbrushSettingsPanel::switchToEdit() {
  // The base class goes first because it builds the edit face, whose controls the next two calls
  // adjust.
  BrushPresetSettingsPanel::switchToEdit();
  airbrush_->clampMaxSize();
  updateAvailableCurves();
}

void BrushAirbrushSettingsPanel::viewDidLoad() {
  BrushPresetSettingsPanel::viewDidLoad();
  IMStyle::styleAllButtonLabelsInView(sizeSection());
  // Must come before the star is looked up below, since it may switch to another preset and so
  // change presetPath().
  settingsLoad();
  if (auto preview = brushPreview()) {
    preview->setShowStar(true);
    auto store = BrushPresetStore::shared();
    preview->setStarred(store && store->cacheGetStarred(presetPath(), tool()));
    std::weak_ptr<BrushAirbrushSettingsPanel> weak = me();
    preview->setStarBlock([weak](bool starred) {
      auto p = weak.lock();
      if (!p) return;
      // The path is read when the star is tapped, so the star goes to the preset current at that
      // moment, not the one at loading.
      ToolPresets::cacheSetStarred(starred, p->presetPath(), p->tool());
      ToolPresets::cachePersist();
      p->loadPresetsIgnoringCache(true);
    });
  }
  syncUI();
  selectCurrentPreset();
  addPresetAddButton();
}

void BrushAirbrushSettingsPanel::addPresetAddButton() {
  std::weak_ptr<BrushAirbrushSettingsPanel> weak = me();
  auto add = UIBarButtonItem::itemWithImage(UIImage::imageNamed(kAddImage), UIBarButtonItemStylePlain,
                                            [weak](UIBarButtonItem&) {
                                              if (auto p = weak.lock()) p->onPresetAdd();
                                            });
  // An item already on the right is kept, with the add button after it. Meant to run once per
  // panel, as a second call could show the button twice.
  auto existing = navigationItem().rightBarButtonItem();
  if (existing)
    navigationItem().setRightBarButtonItems({existing, add});
  else
    navigationItem().setRightBarButtonItems({add});
}

void BrushAirbrushSettingsPanel::viewWillAppear(bool animated) {
  BrushPresetSettingsPanel::viewWillAppear(animated);
  // The left button follows the face that is showing, which may have changed while the panel was
  // away: back on the edit face, edit on the preset face.
  navigationItem().setLeftBarButtonItem(isEditing() ? buttonForBack() : buttonForEdit());
  selectCurrentPreset();
  if (auto preview = brushPreview()) preview->setHidden(false);
}

void BrushAirbrushSettingsPanel::viewWillDisappear(bool animated) {
  BrushPresetSettingsPanel::viewWillDisappear(animated);
  // The preview is hidden apart from the panel's own view, and viewWillAppear shows it again.
  if (auto preview = brushPreview()) preview->setHidden(true);
}
