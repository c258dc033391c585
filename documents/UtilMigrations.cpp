// The start-up migrations: the version record ".version" (a binary property
// list {"version", "build", "presets"}) says what the last run left; each
// step older data needs runs in order, and the record is written only when
// something changed, so a launch of the same version touches nothing.
// Steps only move, delete and rewrite what they name; a failed move leaves
// the source where it was. The preset store is reached through
// BrushPresetStore (installed by the tool panels).
#include <sstream>

#include "brushes/settings/BrushPresetStore.h"
#include "documents/IMDocumentProgress.h"
#include "util/IMTemporaryFiles.h"
#include "documents/Util.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "util/json_file.h"
#include "util/paths.h"

namespace {

// Written into the record after a run. The literal 44 in deleteWithdrawnBrushes,
// migrateDocumentsWithRootView and updateBrushPresetsFrom is this number less one, so they have to
// move together: a store recorded at 44 is updated, one at 45 is left alone.
constexpr int64_t kPresetSet = 45;  // the set of built-in presets this build ships
// The last builds that still need each step, compared with <=: a record of build 208006 runs the
// pen rework, 208007 does not.
constexpr uint64_t kBuildPenRework = 208006, kBuildSmudgeTool = 208009, kBuildSmudgeMerge = 210022;

// The defaults stand for an installation without a record. "1.13" lies before "1.13.1", and the
// zeros lie below each build and preset limit, so all steps run.
struct VersionRecord {
  std::string version = "1.13";
  uint64_t build = 0;
  int64_t presets = 0;
};

std::string privatePath(const std::string& name) { return Util::getPrivateDocsDir() + "/" + name; }
std::string presetsPath(const std::string& tool) { return privatePath("Presets/" + tool); }
bool migration_exists(const std::string& path) { return NSFileManager::defaultManager()->fileExistsAtPath(path); }

VersionRecord readVersionRecord() {
  VersionRecord record;
  const NSAny data = ns_data_with_contents_of_file(privatePath(".version"));
  const NSAny plist = data.isNil() ? NSAny() : NSPropertyListSerialization::propertyListWithData(data);
  // A missing or unreadable record gives the defaults. Below, each key is taken on its own, so a
  // record that lacks "presets" still keeps its version and build.
  if (!plist.isDictionary()) return record;
  if (plist["version"].isString() || plist["version"].isNumber()) record.version = plist["version"].stringValue();
  if (!plist["build"].isNil()) record.build = plist["build"].unsignedLongLongValue();
  if (!plist["presets"].isNil()) record.presets = plist["presets"].integerValue();
  return record;
}

// Dotted versions compared numerically part by part; a missing part is 0.
int compareVersions(const std::string& a, const std::string& b) {
  // Numbers decide, not text: "1.9" comes before "1.15" because 9 < 15. With "1.13" against
  // "1.13.1" the third part is 0 against 1, so the shorter one is older.
  const auto pa = NSString::componentsSeparatedByString(a, "."), pb = NSString::componentsSeparatedByString(b, ".");
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const int64_t x = i < pa.size() ? NSAny(pa[i]).integerValue() : 0;
    const int64_t y = i < pb.size() ? NSAny(pb[i]).integerValue() : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool before(const VersionRecord& r, const char* version) { return compareVersions(r.version, version) < 0; }

std::string runningVersion() {
  return NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
}
NSAny runningBuild() { return NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"); }

// Deletes the named presets of a tool folder that exist, in order; brush
// presets also drop their cached thumbnails.
void deletePresets(const std::string& tool, std::initializer_list<const char*> names) {
  auto fm = NSFileManager::defaultManager();
  auto store = BrushPresetStore::shared();
  for (const char* name : names) {
    const std::string path = presetsPath(tool) + "/" + name;
    // Names that are absent are skipped, so a list may name presets that an earlier list already
    // removed.
    if (!migration_exists(path)) continue;
    fm->removeItemAtPath(path);
    if (tool == "Brush" && store) store->clearThumbForPreset(path);
  }
}

// Returns at once and moves the files one after another in the background. A failed move is logged
// and the loop goes on with the next name.
void moveLegacyDocuments(std::vector<std::string> names) {
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [names] {
    auto fm = NSFileManager::defaultManager();
    const std::string from = Util::getPublicDocsDir();
    for (size_t i = 0; i < names.size(); ++i) {
      im_log("  moving %s", names[i].c_str());
      NSErrorPtr error;
      if (!fm->moveItemAtPath(NSString::stringByAppendingPathComponent(from, names[i]), privatePath(names[i]), &error))
        im_log("  error: %s", error ? error->description().c_str() : "");
      const float progress = float(i) / float(names.size());
      dispatch_async(dispatch_get_main_queue(), [progress] { IMDocumentProgress::setProgress(progress); });
    }
    const std::string text = "Migrated " + std::to_string(names.size()) + " files.";
    ns_data_write_to_file(NSAny::data(text.data(), text.size()), privatePath(".migrated"), true);
    // Queued after the last progress block, so on the main queue it also runs after it.
    dispatch_async(dispatch_get_main_queue(), [] { IMDocumentProgress::remove(true); });
  });
}

// The oldest layout kept drawings in the public Documents folder: they move
// into the private one, once (".migrated" marks it done).
void migrateLegacyDocuments(const std::shared_ptr<UIView>& rootView) {
  if (migration_exists(privatePath(".migrated"))) return;
  im_log("Performing data migration...");
  std::vector<std::string> names;
  for (const std::string& name : NSFileManager::defaultManager()->contentsOfDirectoryAtPath(Util::getPublicDocsDir())) {
    const std::string ext = NSString::lowercaseString(NSString::pathExtension(name));
    // The extension was lowercased, so "A.PNG" counts as well. Everything else in the public
    // folder stays where it is.
    if (ext == "png" || ext == "plist" || ext == "stats") names.push_back(name);
  }
  // With nothing to move, the marker is written right away and no progress display appears.
  if (names.empty()) {
    ns_data_write_to_file(NSAny::data(), privatePath(".migrated"), true);
    return;
  }
  im_log("Migrating %zu files...", names.size());
  // Queued before the background move starts, so the display is up before the first setProgress
  // and before the removal reach the main queue.
  dispatch_async(dispatch_get_main_queue(), [rootView] {
    IMDocumentProgress::show(rootView, "Migrating files...", true);
  });
  moveLegacyDocuments(std::move(names));
}

void stepBefore1_13_1(const std::shared_ptr<UIView>& rootView) {
  auto fm = NSFileManager::defaultManager();
  const std::string downloads = caches_directory_path() + "DownloadCache";
  if (migration_exists(downloads)) fm->removeItemAtPath(downloads);
  // May return while files are still moving in the background; the later steps do not wait for
  // them.
  migrateLegacyDocuments(rootView);
  IMTemporaryFiles::clearUnheld();
}

void stepBefore1_15() {
  auto fm = NSFileManager::defaultManager();
  // Both lie in the folder that migrateBrushesToPresetsWithRootView converts, so once deleted here
  // they are not turned into presets by a later conversion.
  for (const char* name : {"Brushes_Basic_01-hardRound.brush", "Brushes_Basic_02-softRound.brush"}) {
    const std::string path = privatePath(std::string("BrushSettings/") + name);
    if (migration_exists(path)) fm->removeItemAtPath(path);
  }
}

void stepBefore1_17() {
  auto fm = NSFileManager::defaultManager();
  const std::string pen = presetsPath("Pen"), procedural = presetsPath("Procedural");
  // An existing Procedural folder means the split has been made, and the pens are then left alone.
  // The cache folders further down are removed in either case.
  if (migration_exists(pen) && !migration_exists(procedural)) {
    NSErrorPtr error;
    if (!fm->createDirectoryAtPath(procedural, true, &error)) {
      im_log("Error creating procedural preset dir: %s", error ? error->description().c_str() : "");
    } else {
      for (const char* name : {"DoubleHelix", "Particles", "Rake", "Ribbon"}) {
        const std::string from = pen + "/" + name, to = procedural + "/" + name;
        if (!migration_exists(from)) continue;
        NSErrorPtr moveError;
        if (!fm->moveItemAtPath(from, to, &moveError))
          im_log("Error moving %s to %s: %s", from.c_str(), to.c_str(),
                 moveError ? moveError->description().c_str() : "");
      }
    }
  }
  for (const char* folder : {"/Library/Caches/brushes/", "/Library/Caches/templates/"}) {
    const std::string path = NSHomeDirectory() + folder;
    if (!migration_exists(path)) continue;
    im_log("Removing %s", path.c_str());
    fm->removeItemAtPath(path);
  }
}

// Pens of the old pen engine: some became procedural, three were withdrawn
// and the rest are kept as "Legacy <name>".
void stepPenRework() {
  auto fm = NSFileManager::defaultManager();
  const std::string vertices = presetsPath("Pen") + "/Vertices";
  // The target folder is made first because the 1.17 step, which also creates it, may not have
  // run. If Procedural already has a Vertices preset, the move fails and the one under Pen stays.
  if (migration_exists(vertices) && Util::createPath(presetsPath("Procedural")))
    fm->moveItemAtPath(vertices, presetsPath("Procedural") + "/Vertices");
  deletePresets("Pen", {"Basic", "Dashed", "Dotted"});
  for (const char* name : {"Calligraphy", "Fountain_pen", "Sharp", "Smoothed", "Thicker", "Thinner"}) {
    const std::string folder = presetsPath("Pen") + "/" + name;
    if (!migration_exists(folder)) continue;
    NSAny settings = json_load_file(folder + "/settings.json");
    // Missing or unreadable settings become an empty dictionary, so the preset still gets its
    // name.
    settings = settings.isDictionary() ? settings.mutableCopy() : NSAny::dictionary();
    // Built from the folder name, not from the stored name, so a second run gives the same result
    // instead of a doubled prefix: "Fountain_pen" becomes "Legacy Fountain pen". The folder itself
    // is not renamed.
    settings.setObject("Legacy " + NSString::stringByReplacingOccurrencesOfString(name, "_", " "), "presetName");
    json_save_file(folder + "/settings.json", settings);
  }
}

// Withdrawn built-in brushes, by the preset set the store received.
void deleteWithdrawnBrushes(int64_t presets) {
  // The limits add up: a store at 0 goes through all the lists, one at 42 only through the last
  // two. This runs before updateBrushPresetsFrom, which copies presets whose folder is missing, so
  // a deleted name that the bundle still ships comes back as a fresh copy.
  if (presets <= 37)
    deletePresets("Brush", {"Chain_Link", "Chain_Link_2", "Chunky_Watercolor", "Dots_Texture", "Finger_Painting",
                            "Grass_Clump", "Halftone_Dots", "Leaves_1", "Leaves_2", "Leaves_Cluster", "Leaves_Sharp",
                            "Old_Ink_Brush", "Slime", "Star", "Wet_Blend"});
  if (presets <= 39) deletePresets("Brush", {"Wet_Acrylic"});
  if (presets <= 40) deletePresets("Brush", {"Eywa", "Finger_Painting", "Slime", "Wet_Acrylic", "Wet_Blend"});
  if (presets <= 41) deletePresets("Brush", {"Wet_Acrylic", "Wet_Blend"});
  if (presets <= 43) deletePresets("Brush", {"Bokeh", "Old_Ink_Brush"});
  if (presets <= 44) deletePresets("Brush", {"Palette_Left", "Palette_Right"});
}

void writeVersionRecord() {
  const NSAny record = NSAny::dictionary(
      {{"version", runningVersion()}, {"build", runningBuild().stringValue()}, {"presets", NSAny(kPresetSet)}});
  NSErrorPtr error;
  const NSAny data = NSPropertyListSerialization::dataWithPropertyList(record, NSPropertyListBinaryFormat_v1_0, 0, &error);
  // Without data the old record stays, so the next launch sees the same old state and runs the
  // steps again.
  if (data.isNil()) return;
  if (!ns_data_write_to_file(data, privatePath(".version"), true)) im_log("Error writing the version record");
}

}  // namespace

void Util::migrateDocumentsWithRootView(const std::shared_ptr<UIView>& rootView) {
  const std::string docs = getPrivateDocsDir();
  auto fm = NSFileManager::defaultManager();
  bool isDir = false;
  // getPrivateDocsDir has already tried to create the folder but returns the path even on failure,
  // so it is checked here. Without the folder no step runs and no record is written.
  if (!(fm->fileExistsAtPath(docs, &isDir) && isDir)) {
    NSErrorPtr error;
    if (!fm->createDirectoryAtPath(docs, true, &error)) {
      im_log("Error creating private docs dir: %s", error ? error->description().c_str() : "");
      return;
    }
  }
  // Read once; all the steps compare against this state, however much the earlier ones have
  // changed.
  const VersionRecord record = readVersionRecord();
  if (before(record, "1.13.1")) stepBefore1_13_1(rootView);
  if (before(record, "1.15")) stepBefore1_15();
  if (before(record, "1.17")) stepBefore1_17();
  if (record.build <= kBuildPenRework) stepPenRework();
  bool cleanCaches = false;
  if (record.build <= kBuildSmudgeTool) {
    deletePresets("Pen", {"Calligraphy Pen"});
    deletePresets("Procedural", {"Dripper"});
  }
  if (record.build <= kBuildSmudgeMerge) {
    migrateCustomSmudgePresets();
    // Only noted here; the caches are emptied at the very end, after the record has been written.
    cleanCaches = true;
  }
  deleteWithdrawnBrushes(record.presets);
  const bool changed = record.presets <= 44;
  // A negative number is raised to 0 first: -1 turned into an unsigned value would be far above
  // 44, and the update would be skipped.
  updateBrushPresetsFrom(uint64_t(std::max<int64_t>(record.presets, 0)));
  const uint64_t build = runningBuild().unsignedLongLongValue();
  // An unchanged version, an equal build and a preset set of 45 write nothing. Going back to an
  // older version does write, since the versions then differ.
  if (changed || record.version != runningVersion() || record.build < build) writeVersionRecord();
  if (cleanCaches) cleanUpCaches();
}

void Util::updateBrushPresetsFrom(uint64_t presets) {
  if (presets > 44) return;
  auto fm = NSFileManager::defaultManager();
  const std::string source = NSBundle::mainBundle()->bundlePath() + "/Presets/Brush";
  const std::string destination = presetsPath("Brush");
  createPath(destination);
  for (const std::string& name : fm->contentsOfDirectoryAtPath(source, NSDirectoryEnumerationSkipsHiddenFiles)) {
    const std::string from = source + "/" + name, to = destination + "/" + name;
    // A missing preset is copied whole. One that exists goes on to the file-by-file refresh below,
    // which leaves its other files alone.
    if (!migration_exists(to)) {
      // Copied aside and renamed into place, so a preset is never half there.
      const std::string aside = destination + "/." + name + ".tmp-" + uuid_string_create();
      if (fm->copyItemAtPath(from, aside) && fm->moveItemAtPath(aside, to)) continue;
      fm->removeItemAtPath(aside);
      // If the preset has appeared in the meantime, it is refreshed like any other existing one;
      // otherwise this name is given up and the loop moves on.
      if (!migration_exists(to)) continue;
    }
    for (const char* file : {"defaults.json", "0.png", "settings.json"}) {
      const std::string f(file);
      // defaults.json is refreshed at any set up to 44, the tip image only up to 20 and the
      // settings only up to 37. A store at 30 thus gets new defaults and settings but keeps its
      // 0.png.
      if ((f == "0.png" && presets > 20) || (f == "settings.json" && presets > 37)) continue;
      // Checked before the removal, so a file the bundle does not have is not deleted from the
      // store.
      if (!migration_exists(from + "/" + f)) continue;
      // The copy does not overwrite, so the old file has to go first.
      fm->removeItemAtPath(to + "/" + f);
      fm->copyItemAtPath(from + "/" + f, to + "/" + f);
    }
  }
  NSNotificationCenter::defaultCenter()->postNotificationNameOnMainQueue(IMPresetImportedNotification);
}

void Util::migrateCustomSmudgePresets() {
  auto fm = NSFileManager::defaultManager();
  const std::string smudge = presetsPath("Smudge"), brush = presetsPath("Brush");
  // The Brush folder is made here because this step runs before updateBrushPresetsFrom, which
  // would otherwise create it.
  if (!migration_exists(smudge) || !createPath(brush)) return;
  auto store = BrushPresetStore::shared();
  for (const std::string& name : fm->contentsOfDirectoryAtPath(smudge)) {
    const std::string from = smudge + "/" + name;
    // Entries without both files are left in the Smudge folder, as are those whose settings carry
    // no name.
    if (!migration_exists(from + "/0.png") || !migration_exists(from + "/settings.json")) continue;
    const NSAny old = json_load_file(from + "/settings.json");
    if (!old.isDictionary() || !old["presetName"].isString()) continue;
    NSAny settings = old.mutableCopy();
    settings.setObject("Brush", "presetTool");
    settings.setObject("Smudge - " + old["presetName"].string(), "presetName");
    if (old["paint"].boolValue()) settings.setObject("YES", "smudgePaint");
    if (old["orient"].boolValue()) settings.setObject(1.0, "strokeOrient");
    settings.setObject(old["size"], "sizeSmudge");
    settings.setObject(old["opacity"], "opacitySmudge");
    settings.setObject(old["pressureSize"].floatValue(), "pressureScaleAmount");
    settings.setObject(old["pressureFlow"].floatValue(), "pressureOpacityAmount");
    // Takes the folder name, not the preset's title: "Soft.inkmoorPreset" becomes "Smudge - Soft".
    const std::string to =
        brush + "/Smudge - " + NSString::stringByReplacingOccurrencesOfString(name, ".inkmoorPreset", "");
    // A brush preset of that name is never overwritten; the smudge preset then stays where it is.
    if (migration_exists(to)) continue;
    NSErrorPtr error;
    // The folder is moved before the new settings are written into it, so a failed move leaves the
    // old preset with its old settings.
    if (!fm->moveItemAtPath(from, to, &error)) {
      im_log("Error moving %s to %s: %s", from.c_str(), to.c_str(), error ? error->description().c_str() : "");
      continue;
    }
    json_save_file(to + "/settings.json", settings);
    json_save_file(to + "/defaults.json", settings);
    if (store) store->cacheSetStarred(true, to, 10);
  }
  // Once after the loop, covering all the stars set in it.
  if (store) store->cachePersist();
}

void Util::resetToDefaultPresets() {
  auto fm = NSFileManager::defaultManager();
  fm->removeItemAtPath(privatePath("Presets"));
  // Without the record the defaults apply and all steps run from preset set 0, which installs the
  // bundled brushes again. The ".migrated" marker is kept, so if it exists the legacy documents
  // are not searched again.
  fm->removeItemAtPath(privatePath(".version"));
  std::shared_ptr<UIView> window = UIApplication::sharedApplication()->keyWindow();
  migrateDocumentsWithRootView(window);
}

void Util::resetBrushes() {
  // Takes the user's own brush presets along with the built-in ones. The 0 then has each bundled
  // preset copied in, and the version record is not touched.
  NSFileManager::defaultManager()->removeItemAtPath(presetsPath("Brush"));
  updateBrushPresetsFrom(0);
}
