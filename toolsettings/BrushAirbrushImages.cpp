// Replacing, clearing and creating: the image is decoded, scaled and
// written to a hidden file beside the member first, and only a complete
// file is renamed over the member, so a failure anywhere leaves the preset
// as it was.
#include "toolsettings/BrushAirbrushImages.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "documents/Util.h"
#include "panels/IMAlertController.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "toolsettings/BrushPresetSettingsPanel.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"
#include "util/image.h"
#include "util/json_file.h"

namespace {

namespace fs = std::filesystem;

constexpr double kWidestPng = 512;
constexpr double kNewTipSide = 1024;
constexpr float kJpegQuality = 0.9f;

void alertError(const std::string& message) {
  IMAlertController::alertWithTitle(NSLocalizedString("Error", ""), NSLocalizedString(message, ""));
}

bool has_area(const std::shared_ptr<UIImage>& image) {
  return image && image->CGImage() && image->size().width >= 1 && image->size().height >= 1;
}

// The image scaled down so that its larger side is `largest`, each side
// floored but never below one pixel; nullptr when it was small enough.
std::shared_ptr<UIImage> scaled_to_fit(const std::shared_ptr<UIImage>& image, double largest) {
  const CGSize size = image->size();
  if (size.width <= largest && size.height <= largest) return nullptr;
  const double factor = largest / std::max(size.width, size.height);
  return image_scaled_to_size(image, std::max(1.0, std::floor(size.width * factor)),
                              std::max(1.0, std::floor(size.height * factor)));
}

// "<folder>/.<member>.new": where a member is written before it replaces
// the old one.
fs::path staging_path(const fs::path& member) {
  return member.parent_path() / ("." + member.filename().string() + ".new");
}

bool commit_staged(const fs::path& staged, const fs::path& member) {
  std::error_code ec;
  fs::rename(staged, member, ec);
  if (!ec) return true;
  im_log("image member: cannot replace %s: %s", member.c_str(), ec.message().c_str());
  fs::remove(staged, ec);
  return false;
}

}  // namespace

BrushAirbrushImages::Slot BrushAirbrushImages::slotFor(const std::string& name) {
  if (name == "shapeImage") return {"0.png", "0.default.png", 1024};
  if (name == "patternImage") return {"pattern.png", "pattern.default.png", 1024};
  return {"thumb.png", "thumb.default.png", 128};
}

BrushAirbrushImages::BrushAirbrushImages(std::shared_ptr<BrushAirbrushSettings> settings,
                                         std::weak_ptr<BrushPresetSettingsPanel> panel)
    : settings_(std::move(settings)), panel_(std::move(panel)) {}

std::shared_ptr<BrushAirbrushImages> BrushAirbrushImages::make(std::shared_ptr<BrushAirbrushSettings> settings,
                                                               std::weak_ptr<BrushPresetSettingsPanel> panel) {
  return std::make_shared<BrushAirbrushImages>(std::move(settings), std::move(panel));
}

bool BrushAirbrushImages::setImage(const std::shared_ptr<UIImage>& image, const std::string& name) {
  return loadImageFor(name, nullptr, image);
}

// 1. The tip is never cleared. 2. A file's picture replaces any given
//    image; a picture that does not decode changes nothing.
// 3. Larger than the slot allows: scaled down (each side at least 1).
// 4. The first change keeps the old member as the pristine copy.
// 5. A private file that needed no scaling is copied as it is; else the
//    grey picture over white is written, as JPEG data when it is wider
//    than 512 or came from a JPEG file, else as PNG.
bool BrushAirbrushImages::loadImageFor(const std::string& name, const std::string* path,
                                       const std::shared_ptr<UIImage>& given) {
  const bool clearing = !path && !given;
  if (clearing && name == "shapeImage") return false;
  std::shared_ptr<UIImage> image = path ? UIImage::imageWithContentsOfFile(*path) : given;
  if (!clearing && !has_area(image)) {
    im_log("image member: %s cannot be decoded", path ? path->c_str() : "the image");
    alertError("The image could not be read.");
    return false;
  }
  const Slot slot = slotFor(name);
  const fs::path folder = settings_->presetPath();
  const fs::path member = folder / slot.member, pristine = folder / slot.pristine;
  std::error_code ec;
  if (!fs::exists(pristine, ec) && fs::exists(member, ec)) fs::copy_file(member, pristine, ec);  // failure ignored
  if (clearing) {
    fs::remove(member, ec);
    applyToModel(name, member.string(), nullptr);
    afterChange(name);
    return true;
  }
  auto smaller = scaled_to_fit(image, slot.largestSide);
  if (smaller) image = smaller;
  const fs::path staged = staging_path(member);
  std::shared_ptr<UIImage> stored;
  const std::string privateDocs = Util::getPrivateDocsDir();
  if (path && !smaller && !privateDocs.empty() && path->find(privateDocs) != std::string::npos) {
    fs::copy_file(*path, staged, fs::copy_options::overwrite_existing, ec);
    if (!ec) stored = image;
  } else if (image->size().width > kWidestPng || (path && image_file_is_jpeg(*path))) {
    stored = image_save_gray_jpeg(image, staged.string(), kJpegQuality);
  } else {
    stored = image_write_png(image, staged.string());
  }
  if (!stored || !commit_staged(staged, member)) {
    fs::remove(staged, ec);
    alertError("The image could not be saved.");
    return false;
  }
  applyToModel(name, member.string(), stored);
  afterChange(name);
  return true;
}

void BrushAirbrushImages::applyToModel(const std::string& name, const std::string& member,
                                       const std::shared_ptr<UIImage>& image) {
  BrushAirbrushSettings& s = *settings_;
  if (name == "shapeImage") {
    s.setAlphaGenerator(NSAny());
    s.setShapeImage(image);
    s.setAlphaFilename(member);
    if (!s.thumbImage()) refreshThumbnails();
  } else if (name == "patternImage") {
    s.setPatternImage(image);
    s.setPatternFilename(image ? member : std::string());
  } else {
    s.setThumbImage(image);
    refreshThumbnails();
  }
}

void BrushAirbrushImages::afterChange(const std::string& name) {
  BrushAirbrushSettings& s = *settings_;
  s.setModified(true);
  s.setUuid(NSUUID::UUID()->UUIDString());
  s.syncToParamValues();
  if (updateBlock_) updateBlock_(name);
  if (auto preview = s.brushPreview()) preview->setNeedsDisplay();
  if (auto delegate = s.delegate().lock()) {
    delegate->invalidateTextures();
    delegate->onSettingsApply();
  }
}

void BrushAirbrushImages::refreshThumbnails() {
  ToolPreset::clearThumbForPreset(settings_->presetPath());
  auto panel = panel_.lock();
  if (!panel) return;
  if (auto grid = panel->presetCollectionView()) grid->reloadData();
  panel->selectCurrentPreset();
}

// 1. Back to the panel's first screen. 2. A free "Custom" folder of the
// tool. 3. At most 1024 on the larger side, centred in a square. 4. The
// grey tip, the four settings the load fills the rest from, the preview
// of the brush as it is now. 5. The list reloads and the preset is current.
std::string BrushAirbrushImages::createNewBrushWithImage(const std::shared_ptr<UIImage>& source) {
  if (!has_area(source)) {
    alertError("The image could not be read.");
    return "";
  }
  auto panel = panel_.lock();
  if (panel && panel->navigationController()) panel->navigationController()->popToRootViewControllerAnimated(true);
  const std::string tool = panel ? panel->toolName() : settings_->toolName();
  const std::string path = ToolPresets::pathForNewPreset("Custom", tool);
  if (path.empty() || !Util::createPath(path)) {
    alertError("A new brush could not be made.");
    return "";
  }
  std::shared_ptr<UIImage> image = source;
  if (auto smaller = scaled_to_fit(image, kNewTipSide)) image = smaller;
  image = image_square_padded(image);
  const fs::path folder = path;
  const NSAny settings = NSAny::dictionary({{"presetName", "Custom"},
                                            {"presetTool", tool},
                                            {"presetUuid", NSUUID::UUID()->UUIDString()},
                                            {"alphaFile", "0.png"}});
  if (!image || !image_write_png(image, (folder / "0.png").string()) ||
      !json_save_file((folder / "settings.json").string(), settings)) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    alertError("A new brush could not be made.");
    return "";
  }
  if (auto preview = settings_->brushPreview()) {
    preview->setNeedsDisplay();
    if (auto picture = preview->imageForPreview())
      ns_data_write_to_file(UIImagePNGRepresentation(picture), (folder / "preview.png").string(), false);
  }
  if (panel) {
    panel->loadPresetsIgnoringCache(true);
    panel->switchToPreset(path);
    panel->selectCurrentPreset();
  }
  return path;
}
