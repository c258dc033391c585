#pragma once
// One tool preset as a package (a folder, or a zip of the same members),
// the readers of either form, sharing and resetting, and the thumbnail
// cache the preset grid draws from: "shape_<key>_<colour>.png" and
// "prev_<key>_<colour>.png" in the caches folder's "thumbs", valid only for
// the colour in their names, plus an in-memory entry per preset path.
//
//   ToolPreset preset;                       // a folder, empty settings
//   preset.settings().setObject("Gel", "presetName");
//   preset.setFormat(ToolPreset::kFormatZip);
//   if (!preset.saveToPath(path, "Pen")) ...  // the old package is kept
//   NSAny settings = ToolPreset::settingsForPreset(folderOrZip);   // nil when unreadable
//
// A zip is written beside its path and renamed over it, so a failed or
// killed save leaves the earlier package whole. Thumbnails are made on a
// queue of four workers, each with the colour of the moment it was queued;
// a cell takes a result only while its tag still holds the ticket it was
// given. The thumbnail key is the preset's file name without extension
// through sanitize_file_name, with "<parent folder>_" in front unless the
// parent is "Brush", and a short hash of the unsanitised folder and file
// name after it: names that sanitise alike keep apart, while a built-in
// and its custom copy (same folder and file name) share their files.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"

class IMPresetCell;
class IMPresetCollectionCell;
class UIImage;

class ToolPreset {
 public:
  static constexpr int kFormatFolder = 0;
  static constexpr int kFormatZip = 1;
  // The members import, duplicate and rename copy; the first six are the
  // ones a share may hold.
  static constexpr std::array<const char*, 9> kCopyList = {
      "0.png",     "defaults.json", "pattern.png",         "preview.png",      "settings.json",
      "thumb.png", "0.default.png", "pattern.default.png", "thumb.default.png"};
  static constexpr size_t kShareCount = 6;

  ToolPreset();

  int format() const { return format_; }
  void setFormat(int format) { format_ = format; }
  const std::shared_ptr<UIImage>& preview() const { return preview_; }
  void setPreview(std::shared_ptr<UIImage> image) { preview_ = std::move(image); }
  // Carried for the caller; never saved.
  const std::shared_ptr<UIImage>& thumbnail() const { return thumbnail_; }
  void setThumbnail(std::shared_ptr<UIImage> image) { thumbnail_ = std::move(image); }
  // The settings dictionary (the value shares it: changes through it are
  // the preset's).
  NSAny settings() const { return settings_; }
  void setSettings(NSAny settings) { settings_ = std::move(settings); }

  // Sets "presetTool" and writes the package: into an existing folder, or
  // over an existing file as a zip, else in the form `format` names (which
  // is updated). A folder gets "preview.png" and pretty "settings.json";
  // a zip gets "preview.png" then "settings.json" (pretty, keys sorted),
  // both stored. False when the package could not be written (a zip's
  // failure is also reported as the analytics event "zipPresetCrash").
  bool saveToPath(const std::string& path, const std::string& tool);

  // The "settings.json" dictionary of a folder or zip preset; nil (and a
  // log line for a path without attributes) when there is none.
  static NSAny settingsForPreset(const std::string& path);
  // {"name": name or "", "preview": image (the blank image when the
  // package has none)}; nil for a path without attributes. A found name
  // goes into the store's name cache.
  static NSAny nameAndPreviewForPreset(const std::string& path);
  // The data to share: a zip preset's file as it is; for a folder, a zip
  // of "0.png", "pattern.png", "preview.png", "settings.json", a copy of
  // "settings.json" as "defaults.json", and "thumb.png" (those present),
  // deflated at level 9. Nil for a missing path.
  static NSAny zipDataForPreset(const std::string& path);
  // Copies the pristine members of a folder preset over the edited ones
  // ("defaults.json" over "settings.json", "*.default.png" over "*.png";
  // each atomically, a missing source leaving its target), then clears
  // the thumbnails. A zip preset is left as it is.
  static void reset(const std::string& path);

  // Fills a preset grid cell: star of the tool index, then the thumbnails
  // from memory, or (folder presets only) made or read on the thumbnail
  // queue and handed back on the main queue. Layout 1 (list) adds preview
  // thumbnails. Main thread.
  static void loadCell(const std::shared_ptr<IMPresetCollectionCell>& cell, const std::string& path, int tool,
                       int layout);
  // Makes the cell the "Add" item of a list.
  static void loadCellForNewPreset(const std::shared_ptr<IMPresetCollectionCell>& cell);
  // Shows the image in a table row, then, at the next main-queue turn,
  // selects and deselects the row (or the reverse) so that its highlighted
  // look is made again.
  static void updatePreviewForPreset(const std::string& path, const std::shared_ptr<UIImage>& image,
                                     const std::shared_ptr<IMPresetCell>& cell);
  // Deletes both thumbnail files and the memory entry of the preset. While
  // no thumbnail colour is known (no cell drawn yet and no colour stored in
  // "thumb-cache-color") nothing happens.
  static void clearThumbForPreset(const std::string& path);

  // The preset's thumbnail key, and the two file paths for a colour (hex).
  static std::string thumbKeyForPreset(const std::string& path);
  static std::string shapeThumbPath(const std::string& path, const std::string& colorHex);
  static std::string previewThumbPath(const std::string& path, const std::string& colorHex);
  // The colour thumbnails are drawn in (hex), "" while none is known.
  static std::string thumbColor();
  // The memory cache: {"name", "shape", "preview"} of a preset path, nil
  // when none.
  static NSAny cachedPreview(const std::string& path);
  static void setCachedPreview(const std::string& path, const NSAny& entry);
  // The memory entry and the preview file only, with the colour known now.
  static void dropPreviewThumb(const std::string& path);
  // Empties the memory cache (files stay).
  static void clearPreviewCache();
  // Waits until every queued thumbnail operation has finished (tests).
  static void waitForThumbnails();
  // Forgets the colour and the memory entries (tests).
  static void resetThumbCache();

  // Where analytics events go (the application connects its facade).
  using AnalyticsSink = std::function<void(const std::string& name, const NSAny& parameters)>;
  static void setAnalyticsSink(AnalyticsSink sink);

 private:
  bool saveFolder(const std::string& path);
  bool saveZip(const std::string& path);

  int format_ = kFormatFolder;
  std::shared_ptr<UIImage> preview_;
  std::shared_ptr<UIImage> thumbnail_;
  NSAny settings_;
};
