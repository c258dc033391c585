#pragma once
// The application's folders, temporary names, folder clearing and sizes,
// free space and the cache clean-up: every storing part of the application
// asks here instead of building paths itself. Class operations only; the
// private documents path is the only state, kept once it exists.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class BrushPreviewer;
class UIImage;
class UIView;

class Util {
 public:
  // Library/PrivateDocuments, created with intermediate folders when missing.
  // Kept for the process once it exists; when it cannot be made the path is
  // returned all the same and the next call tries again.
  static std::string getPrivateDocsDir();
  // "<private documents>/autosave/" (ends with "/"), created when missing.
  static std::string getAutosaveDir();
  // The user's documents folder: the first documents folder the system
  // reports for the user (tilde expanded), or the home folder plus
  // "Documents" when it reports none. Never fails.
  static std::string getPublicDocsDir();
  // The temporary folder followed by "temp_<new UUID>"; nothing is created.
  static std::string getTempFilename();
  // True when the folder exists afterwards; creates it with intermediate
  // folders, logging "Error creating private docs dir: ..." on failure.
  static bool createPath(const std::string& path);
  // Moves whatever is at `from` to `to`; a failed move (an existing
  // destination, say) is ignored and the source stays.
  static void migrate(const std::string& from, const std::string& to);
  // Deletes every entry below the folder; the folder itself stays.
  static void folderClear(const std::string& path);
  // Sum of the sizes of every entry below the folder, folders included
  // (links count as themselves, never followed); 0 for a missing folder.
  static uint64_t folderSize(const std::string& path);
  // Free bytes of the file system holding the public documents folder; 0
  // (and a log line) when it cannot be read.
  static uint64_t freeDiskspace();
  // Empties the network caches, then four folders under the caches folder:
  // the URL cache's disk store, WebKit, the image download cache, thumbs.
  static void cleanUpCaches();
  // The four folders cleanUpCaches clears, in its order.
  static std::vector<std::string> cacheFolders();

  // Writes the frames as an animated GIF at `path` on a global queue; see
  // UtilAnimatedGif.cpp. Progress (share of frames written) and the
  // completion (whether a file was written) run on the main queue, the
  // completion exactly once.
  static void writeAnimateGif(std::vector<std::shared_ptr<UIImage>> frames, int fps, bool looping,
                              const std::string& path, std::function<void(float)> progress,
                              std::function<void(bool written)> completion);

  // ---- Start-up migrations (UtilMigrations.cpp) ----
  // Brings the data of an older installation up to the present layout by
  // the version record ".version" in the private documents folder, then
  // writes the record. Returns when all but the background move of legacy
  // Documents files are done; progress shows over `rootView`.
  static void migrateDocumentsWithRootView(const std::shared_ptr<UIView>& rootView);
  // Installs the built-in brush presets missing from the store and
  // refreshes older copies, by the preset set the store has received;
  // nothing above 44.
  static void updateBrushPresetsFrom(uint64_t presets);
  // Turns the custom smudge presets into brush presets "Smudge - <name>".
  static void migrateCustomSmudgePresets();
  // Deletes the whole preset store and the version record, then migrates
  // as on a first launch (with the key window).
  static void resetToDefaultPresets();
  // Deletes the brush presets and installs the built-in ones again.
  static void resetBrushes();

  // ---- Legacy brush files (UtilLegacyBrushes.cpp) ----
  // Converts one legacy ".brush" property list into a brush preset, with
  // the preview rendered by `previewer` and old tip names mapped onto
  // built-in presets by `remap` (tip name -> preset name; nil for none).
  static void migrateBrush(const std::string& path, const std::shared_ptr<BrushPreviewer>& previewer,
                           const NSAny& remap);
  // Converts every built-in legacy brush of the bundle, in the background.
  static void convertBuiltIns(const std::shared_ptr<UIView>& rootView);
  // Converts the user's legacy brushes ("BrushSettings" in the private
  // documents folder) with the remap table, in the background.
  static void migrateBrushesToPresetsWithRootView(const std::shared_ptr<UIView>& rootView);
  // The old tip names and the built-in presets they map onto (44 entries).
  static NSAny legacyBrushRemap();
};
