#pragma once
// The on-disk store of tool presets: where a tool's built-in and custom
// presets live, the listing (read in parallel, cached per tool), free paths
// for new presets, tags, and the name, star and recent caches that outlive
// a panel (".presetStarred", ".presetRecent" in the private documents
// folder, written atomically). Class operations only, over process-wide
// state guarded by mutexes: the listing and the thumbnail workers read the
// caches from other threads, the start-up migrations from the launch queue.
//
//   ToolPresetList list = ToolPresets::presetsForTool("Eraser", false);  // Brush's folder, Eraser's stars
//   std::string path = ToolPresets::pathForNewPreset("My brush", "Smudge");
//   // <private>/Presets/Brush/My_brush.inkmoorPreset ("" when no name is free)
//   std::string folder = ToolPresets::importPreset(zipPath, std::nullopt);  // "" after an alert
//
// Presets are remembered by absolute path; a stored path from an older
// installation is found again under the current private documents folder
// (fixUpPath). A preset's "presetTool" must be one of the 13 tool names: it
// names the folder that import, duplicate and rename write into.
// install() makes this store the one the settings objects and the document
// migrations reach through BrushPresetStore.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "toolsettings/ToolPresetInfo.h"

class IMPresetCell;
class IMPresetSortCell;
class IMZip;
class UITableView;

class ToolPresets {
 public:
  ToolPresets() = delete;

  // Largest member an imported archive may hold among those the import
  // reads (64 MiB); larger ones refuse the whole import.
  static constexpr uint64_t kMaxImportMemberLength = uint64_t(64) << 20;

  // Installs the store (with the brush preview) as BrushPresetStore::shared().
  static void install();

  // "Brush" for "Smudge" and "Eraser" (they share its presets), else the name.
  static std::string folderTool(const std::string& tool);
  // One of the 13 tool names ("Brush" ... "Vector").
  static bool isToolName(const std::string& name);
  // <bundle>/Presets/<tool> (the name as given).
  static std::string builtInPresetPathForTool(const std::string& tool);
  // <private>/Presets/<folder tool>, created when missing (a failure is
  // logged and the path returned all the same).
  static std::string customPresetPathForTool(const std::string& tool);
  // A free path for a new preset, with the extension "inkmoorPreset": the
  // name with / \ ? % * | " < > : . @ and blank each replaced by "_"
  // ("Custom" when empty), followed directly by 2, 3, ... while the path or
  // the path with the extension exists; "" when the first 1024 candidates
  // are all taken, or the tool is not a tool name.
  static std::string pathForNewPreset(const std::string& name, const std::string& tool);
  static bool pathIsBuiltInPreset(const std::string& path);
  // Built-in, or existing and inside "/PrivateDocuments/Presets".
  static bool pathIsPreset(const std::string& path);
  // The path when it exists; else its part from the first component
  // "Presets" on, under the current private documents folder, when that
  // exists; else "". A path with a ".." component gives "".
  static std::string fixUpPath(const std::string& path);

  // --- Listing ---
  // The tool's presets: the custom folder's entries (folders, and files
  // ending in "inkmoorPreset" or "zip") in folder order, then, when asked,
  // the built-ins no custom entry replaces. Cached per tool name until
  // cacheInvalidatePresetsForTool; an entry without readable settings is
  // logged and left out.
  static ToolPresetList presetsForTool(const std::string& tool, bool includingBuiltin);
  // "★" (when the tool has a star), the localised "all", then the union of
  // the presets' tags sorted without regard to case.
  static std::vector<std::string> tagsForTool(int tool, const ToolPresetList& presets);
  // Drops the cached lists of every tool that shares the tool's folder.
  static void cacheInvalidatePresetsForTool(const std::string& tool);

  // --- Caches ---
  // The preset's name, from the cache or else its settings ("" when none).
  static std::string cacheGetNameForPreset(const std::string& path);
  static void cacheSetName(const std::string& name, const std::string& path);
  // Date of last use (nil when unknown), and marking a use now.
  static NSAny cacheGetRecentlyUsed(const std::string& path);
  static void cacheSetRecentlyUsed(const std::string& path);
  // Stars per tool index. Setting goes through fixUpPath (a path that does
  // not resolve changes nothing) and updates the cached lists of that
  // tool; nothing is written until cachePersist.
  static bool cacheGetStarred(const std::string& path, int tool);
  static void cacheSetStarred(bool starred, const std::string& path, int tool);
  static bool cacheHasAnyStarredForTool(int tool);
  // Writes the recent and the star file, each only when it changed.
  static void cachePersist();
  // Drops the preset's preview thumbnail (memory entry and file); the shape
  // thumbnail stays.
  static void cachePreviewInvalidate(const std::string& path);
  // Empties the name cache and the thumbnails held in memory (memory warnings).
  static void clearMemory();

  // --- Import and maintenance (main thread; alerts go to the user) ---
  // A preset zip (or an older brush zip holding "0.brush") unpacked into a
  // new folder of its tool. `name`, when given and different, renames the
  // preset. Returns the folder, or "" after the error alert, with no file
  // changed: the archive must be whole (no unsafe or oversized member),
  // name a tool, hold readable JSON and images no larger than the largest
  // texture.
  static std::string importPreset(const std::string& path, const std::optional<std::string>& name);
  // An older brush ("0.brush" property list, "0.png", "preview.png") as a
  // new Brush folder; "" (and nothing written) when it cannot be.
  static std::string importLegacyBrush(IMZip& zip, const std::optional<std::string>& name);
  // A copy with a new name and identity whose reset state is its present
  // state; "" after an alert when it cannot be made.
  static std::string duplicate(const std::string& path, const std::string& name);
  // The preset under a new name (new identity, same reset state); the old
  // package goes only once every member was copied. "" after an alert, the
  // old package kept.
  static std::string renamePreset(const std::string& path, const std::string& name);

  // --- Rows of the table-based preset lists ---
  // A preset row (style 1, reused by "PresetCell" from the table when it
  // has one) with the record's name and the package's preview, read now.
  static std::shared_ptr<IMPresetCell> cellForPreset(const ToolPresetInfo& info, bool colorized, UITableView& table,
                                                     std::function<void()> longPress);
  // The "new preset" row (style 0, not reused) with the given text.
  static std::shared_ptr<IMPresetCell> cellForNewPreset(const std::string& label);
  // The sort row with the sort titles and the current sort.
  static std::shared_ptr<IMPresetSortCell> cellForSortSection(const std::vector<std::string>& sorts, long current,
                                                              std::function<void(long)> callback);

  // Forgets the in-memory caches so that they load from disk again (a
  // restart, for tests).
  static void resetCaches();

 private:
  // Loads the star and recent caches when not yet loaded.
  static void loadCaches();
  // Sets the star of the path's records in the cached lists of the tool.
  static void markListedStar(const std::string& path, int tool, bool starred);
  static void resetListCache();
};
