#pragma once
// One tool preset as a package (a folder, or a zip of the same members) and
// the thumbnail cache the preset grid draws from: "shape_<key>_<colour>.png"
// and "prev_<key>_<colour>.png" in the caches folder's "thumbs", valid only
// for the colour in their names, plus an in-memory entry per preset path.
//
//   NSAny settings = ToolPreset::settingsForPreset(folderOrZip);   // nil when unreadable
//   ToolPreset::clearThumbForPreset(folder);   // after a rename, reset or delete
//
// The thumbnail key is the preset's file name without extension through
// sanitize_file_name, with "<parent folder>_" in front unless the parent
// is "Brush" ("Pen_Gel" for Presets/Pen/Gel).
#include <string>

#include "platform/foundation/ns_any.h"

class ToolPreset {
 public:
  ToolPreset() = delete;

  // The "settings.json" dictionary of a folder or zip preset; nil (and a
  // log line for a path without attributes) when there is none.
  static NSAny settingsForPreset(const std::string& path);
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
  static void setThumbColor(const std::string& colorHex);

  // The memory cache: {"name", "shape", "preview"} of a preset path, nil
  // when none.
  static NSAny cachedPreview(const std::string& path);
  static void setCachedPreview(const std::string& path, const NSAny& entry);
  // The memory entry and the preview file only, with the colour known now.
  static void dropPreviewThumb(const std::string& path);
  // Forgets the colour and the memory entries (tests).
  static void resetThumbCache();
};
