#pragma once
// The on-disk store of tool presets: where a tool's built-in and custom
// presets live, free paths for new presets, and the star and recent caches
// that outlive a panel (".presetStarred", ".presetRecent" in the private
// documents folder). Class operations only, over process-wide state that a
// mutex guards (the start-up migrations use it from the launch queue).
//
//   std::string path = ToolPresets::pathForNewPreset("My brush", "Smudge");
//   // <private>/Presets/Brush/My_brush.inkmoorPreset
//   ToolPresets::cacheSetStarred(true, folder, 10);
//   ToolPresets::cachePersist();
//
// Presets are remembered by absolute path; a stored path from an older
// installation is found again under the current private documents folder
// (fixUpPath). install() makes this store the one the settings objects and
// the document migrations reach through BrushPresetStore.
#include <string>

#include "platform/foundation/ns_any.h"

class ToolPresets {
 public:
  ToolPresets() = delete;

  // Installs the store (with the brush preview) as BrushPresetStore::shared().
  static void install();

  // "Brush" for "Smudge" and "Eraser" (they share its presets), else the name.
  static std::string folderTool(const std::string& tool);
  // <bundle>/Presets/<tool> (the name as given).
  static std::string builtInPresetPathForTool(const std::string& tool);
  // <private>/Presets/<folder tool>, created when missing (a failure is
  // logged and the path returned all the same).
  static std::string customPresetPathForTool(const std::string& tool);
  // A free path for a new preset, with the extension "inkmoorPreset": the
  // name with / \ ? % * | " < > : . @ and blank each replaced by "_"
  // ("Custom" when empty), followed directly by 2, 3, ... while the path or
  // the path with the extension exists; the 1024th candidate is taken
  // whether free or not.
  static std::string pathForNewPreset(const std::string& name, const std::string& tool);
  static bool pathIsBuiltInPreset(const std::string& path);
  // The path when it exists; else its part from the first component
  // "Presets" on, under the current private documents folder, when that
  // exists; else "".
  static std::string fixUpPath(const std::string& path);

  // Date of last use (nil when unknown), and marking a use now.
  static NSAny cacheGetRecentlyUsed(const std::string& path);
  static void cacheSetRecentlyUsed(const std::string& path);
  // Stars per tool index. Setting goes through fixUpPath (a path that does
  // not resolve changes nothing); nothing is written until cachePersist.
  static bool cacheGetStarred(const std::string& path, int tool);
  static void cacheSetStarred(bool starred, const std::string& path, int tool);
  // Writes the recent and the star file, each only when it changed.
  static void cachePersist();
  // Drops the preset's preview thumbnail (memory entry and file); the shape
  // thumbnail stays.
  static void cachePreviewInvalidate(const std::string& path);

  // Forgets the in-memory caches so that they load from disk again (a
  // restart, for tests).
  static void resetCaches();
};
