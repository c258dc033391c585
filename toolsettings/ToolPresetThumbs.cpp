// Preset grid thumbnails: the colour check, the memory cache, and the
// workers (at most four at once) that read or make the thumbnail files of a
// folder preset. Each worker gets the colour, the layout flag and a ticket
// when it is queued; its result reaches the cell on the main queue only
// while the cell's tag still holds that ticket, and reaches the memory
// cache only while the colour and layout are still those it drew with.
#include <atomic>
#include <cstdio>

#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "toolsettings/IMPresetCollectionCell.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresetThumbState.h"
#include "toolsettings/ToolPresets.h"
#include "util/UIColorAdditions.h"
#include "util/image.h"
#include "util/paths.h"

namespace {

constexpr CGFloat kThumbSide = 128;

std::atomic<long> g_ticket{0};

std::shared_ptr<NSOperationQueue> thumbQueue() {
  static const auto queue = [] {
    auto q = std::make_shared<NSOperationQueue>();
    q->setMaxConcurrentOperationCount(4);
    q->setName("preset thumbnails");
    return q;
  }();
  return queue;
}

std::string hexOf(const UIColor& color) {
  char out[9];
  std::snprintf(out, sizeof out, "%08x", argbHex(color));
  return out;
}

// What a worker draws with, fixed when it is queued.
struct ThumbJob {
  std::string path;
  std::string hex;
  std::shared_ptr<UIColor> color;
  bool withPreview = false;
};

// The colour and layout of this load; a change empties the memory cache,
// and a colour other than the one the files were drawn in empties "thumbs".
ThumbJob checkColor(int layout) {
  ThumbJob job;
  job.color = IMStyle::color(kIMStyleBtnDefaultColor);
  job.hex = hexOf(*job.color);
  job.withPreview = layout == 1;
  ToolPresetThumbState& s = tool_preset_thumbs();
  {
    std::lock_guard lock(s.mutex);
    const bool same = s.colorHex == job.hex && s.withPreview == job.withPreview;
    s.color = job.color;
    if (same) return job;
    s.colorHex = job.hex;
    s.withPreview = job.withPreview;
    s.entries.clear();
  }
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->stringForKey(kToolPresetThumbColorKey).string() != job.hex) {
    auto fm = NSFileManager::defaultManager();
    if (fm->fileExistsAtPath(tool_preset_thumbs_folder())) fm->removeItemAtPath(tool_preset_thumbs_folder());
    defaults->setObject(job.hex, kToolPresetThumbColorKey);
  }
  return job;
}

std::shared_ptr<UIImage> clearSquare() {
  CGContextRef c = bitmap_context_create(uint32_t(kThumbSide), uint32_t(kThumbSide));
  auto image = c ? UIImage::imageWithCGImage(CGBitmapContextCreateImage(c)) : nullptr;
  bitmap_context_release(c);
  return image;
}

void writePng(const std::shared_ptr<UIImage>& image, const std::string& path) {
  const NSAny png = UIImagePNGRepresentation(image);
  if (!png.isData() || !ns_data_write_to_file(png, path, true)) im_log("Error writing thumbnail %s", path.c_str());
}

// {"name", "shape", "preview"} of the preset, from the files when they are
// there, else drawn and written.
NSAny makeThumbs(const ThumbJob& job) {
  const std::string shapePath = ToolPreset::shapeThumbPath(job.path, job.hex);
  const std::string previewPath = ToolPreset::previewThumbPath(job.path, job.hex);
  auto fm = NSFileManager::defaultManager();
  std::shared_ptr<UIImage> shape, preview;
  if (fm->fileExistsAtPath(shapePath) && (!job.withPreview || fm->fileExistsAtPath(previewPath))) {
    shape = UIImage::imageWithContentsOfFile(shapePath);
    if (job.withPreview) preview = UIImage::imageWithContentsOfFile(previewPath);
  }
  if (!shape) {
    fm->createDirectoryAtPath(tool_preset_thumbs_folder(), true);
    auto source = UIImage::imageWithContentsOfFile(job.path + "/thumb.png");
    if (!source) source = UIImage::imageWithContentsOfFile(job.path + "/0.png");
    auto square = source ? image_scaled_to_size(source, kThumbSide, kThumbSide) : clearSquare();
    shape = image_colorized_from_gray(square, job.color);
    if (shape) writePng(shape, shapePath);
    auto full = job.withPreview ? UIImage::imageWithContentsOfFile(job.path + "/preview.png") : nullptr;
    preview = full ? image_colorized_from_gray(full, job.color) : nullptr;
    if (preview) writePng(preview, previewPath);
  }
  const std::string name = ToolPresets::cacheGetNameForPreset(job.path);
  return NSAny::dictionary({{"name", name},
                            {"shape", shape ? NSAny::object(shape) : NSAny::null()},
                            {"preview", preview ? NSAny::object(preview) : NSAny::null()}});
}

void showEntry(IMPresetCollectionCell& cell, const NSAny& entry) {
  cell.shape()->setImage(entry["shape"].objectAs<UIImage>());
  cell.preview()->setImage(entry["preview"].objectAs<UIImage>());
  cell.label()->setText(entry["name"].string());
  cell.imagesUpdated();
}

void deliver(const std::weak_ptr<IMPresetCollectionCell>& weak, long ticket, const ThumbJob& job,
             const NSAny& entry) {
  auto cell = weak.lock();
  if (!cell || cell->tag() != ticket) return;
  if (entry["shape"].isObject()) {
    ToolPresetThumbState& s = tool_preset_thumbs();
    std::lock_guard lock(s.mutex);
    if (s.colorHex == job.hex && s.withPreview == job.withPreview) s.entries[job.path] = entry;
  }
  showEntry(*cell, entry);
  if (!entry["name"].string().empty()) ToolPresets::cacheSetName(entry["name"].string(), job.path);
}

}  // namespace

ToolPresetThumbState& tool_preset_thumbs() {
  static ToolPresetThumbState state;
  return state;
}

std::string tool_preset_thumbs_folder() { return caches_directory_path() + "thumbs"; }

void ToolPreset::loadCell(const std::shared_ptr<IMPresetCollectionCell>& cell, const std::string& path, int tool,
                          int layout) {
  const NSAny attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(path);
  if (attributes.isNil()) {
    im_log("Error opening %s", path.c_str());
    return;
  }
  const long ticket = ++g_ticket;  // a result still on its way for this cell is not taken
  cell->setTag(ticket);
  cell->setAddButton(false);
  cell->setStarred(ToolPresets::cacheGetStarred(path, tool));
  cell->clearImages();
  cell->label()->setText("");
  ThumbJob job = checkColor(layout);
  job.path = path;
  const NSAny hit = cachedPreview(path);
  if (!hit.isNil()) {
    showEntry(*cell, hit);
    return;
  }
  if (attributes[NSFileType].string() != NSFileTypeDirectory) return;  // zip presets get no thumbnail
  std::weak_ptr<IMPresetCollectionCell> weak = cell;
  thumbQueue()->addOperationWithBlock([job, weak, ticket] {
    NSAny entry = makeThumbs(job);
    dispatch_async(dispatch_get_main_queue(), [job, weak, ticket, entry] { deliver(weak, ticket, job, entry); });
  });
}

void ToolPreset::waitForThumbnails() { thumbQueue()->waitUntilAllOperationsAreFinished(); }

void ToolPreset::loadCellForNewPreset(const std::shared_ptr<IMPresetCollectionCell>& cell) {
  cell->setAddButton(true);
  cell->setNeedsLayout();
}
