// Legacy brush files (property lists with the extension "brush") turned
// into brush presets. A brush names its tip image relative to the bundle
// ("Brushes/...") or to the public documents folder; a name that is
// absolute, climbs with "..", or leads elsewhere through a link is refused,
// so a crafted brush file can move or delete nothing outside those roots
// and the preset store. Files inside the bundle are never deleted.
#include <filesystem>

#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "documents/IMDocumentProgress.h"
#include "documents/Util.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"
#include "util/json_file.h"
#include "util/paths.h"

namespace fs = std::filesystem;

namespace {

// Each row is {old tip name, preset folder name}. The second name must match a folder under
// Presets/Brush exactly, because targetPreset looks for it on disk: "01-potato" leads to
// Presets/Brush/Potato. A row whose preset is not in the store does no harm, since the brush then
// gets a new folder.
const char* const kRemap[][2] = {
    {"01-hardRound", "Hard_Round"},
    {"01-potato", "Potato"},
    {"02-softRound", "Soft_Round"},
    {"02-sponge", "Sponge"},
    {"03-chalk", "Chalk"},
    {"03-dust", "Dust"},
    {"04-charcoal", "Charcoal"},
    {"04-point", "Point"},
    {"05-fuzz", "Fuzz"},
    {"06-star", "Star"},
    {"07-spatter", "Spatter"},
    {"08-dashedCircle", "Circle_Dashed"},
    {"09-hardPaletteLeft", "Palette_Left"},
    {"10-hardPaletteRight", "Palette_Right"},
    {"11-penHatching", "Pen_Hatching_1"},
    {"12-penHatching2", "Pen_Hatching_2"},
    {"Abstract01", "Mark"},
    {"ChainLink", "Chain_Link"},
    {"CircleGrain", "Circle_Grain"},
    {"CircleSquiggle", "Squiggle"},
    {"Deco", "Deco_1"},
    {"Deco02", "Deco_2"},
    {"dots", "Dots"},
    {"ElipseRough", "Ellipse_Rough"},
    {"FlatBrushHorizontal", "Flat_Brush_Horizontal"},
    {"FlatBrushVertical", "Flat_Brush_Vertical"},
    {"GrassClump", "Grass_Clump"},
    {"GroundDirt", "Ground_Dirt"},
    {"Leaves", "Leaves_1"},
    {"Leaves02", "Leaves_2"},
    {"LeavesCluster", "Leaves_Cluster"},
    {"LeavesSharp", "Leaves_Sharp"},
    {"PencilSmudge", "Pencil_Smudge"},
    {"Pipes", "Pipes"},
    {"RakeHorizontal", "Rake_Horizontal"},
    {"RakeVertical", "Rake_Vertical"},
    {"RockMineral", "Rock_Mineral"},
    {"RockTop", "Rock_Top"},
    {"Scaffolding", "Scaffolding"},
    {"Shrub", "Shrub"},
    {"Splatter01", "Splatter_1"},
    {"Splatter02", "Splatter_2"},
    {"Splotch02", "Splotch"},
    {"TreeTop", "Tree_Top"},
};

constexpr CGRect kPreviewFrame = {{0, 0}, {320, 80}};

std::string bundleRoot() { return NSBundle::mainBundle()->bundlePath(); }
bool brush_exists(const std::string& path) { return NSFileManager::defaultManager()->fileExistsAtPath(path); }

// True only for a path strictly below the root; the root itself gives false. Both sides are
// resolved through links first, and the path need not exist in full. The comparison goes component
// by component, so "/a/bc" does not count as lying in "/a/b", which a plain prefix test would
// accept. A failed resolution counts as outside.
bool within(const std::string& path, const std::string& root) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path r = fs::weakly_canonical(root, ec);
  if (ec) return false;
  // "/a/b/" splits into "/", "a", "b" and an empty last component, and that empty one would match
  // nothing in the path.
  if (r.filename().empty()) r = r.parent_path();  // a root given with a trailing slash
  const auto [rootEnd, pathAt] = std::mismatch(r.begin(), r.end(), p.begin(), p.end());
  return rootEnd == r.end() && pathAt != p.end();
}

bool insideBundle(const std::string& path) { return within(path, bundleRoot()); }

// `relative` under `root`; "" when it is absolute, has a ".." component
// (either separator) or resolves outside the root.
std::string confined(const std::string& relative, const std::string& root) {
  if (relative.empty() || relative[0] == '/' || relative[0] == '\\') return "";
  // Backslashes become slashes only for this check, so "x\..\y" is caught too; the path below is
  // built from the name as given.
  for (const std::string& part : NSString::componentsSeparatedByString(
           NSString::stringByReplacingOccurrencesOfString(relative, "\\", "/"), "/"))
    if (part == "..") return "";
  const std::string path = NSString::stringByAppendingPathComponent(root, relative);
  // The text checks above cannot see links; this one resolves them, so a link inside the root that
  // points elsewhere gives "".
  return within(path, root) ? path : "";
}

// Where the brush's tip image is: from "alphaFile", or from the brush
// file's own name ("Brushes_Basic_01-hardRound.brush" names the bundle's
// Brushes/Basic/01-hardRound.png). `refused` is set for an unsafe name.
std::string tipPath(const NSAny& brush, const std::string& brushPath, bool* fromBundle, bool* refused) {
  const NSAny alphaFile = brush["alphaFile"];
  if (alphaFile.isString()) {
    const std::string relative = alphaFile.string();
    // The first component, compared without regard to case, picks the root. It also stays in the
    // path, so "Brushes/Basic/a.png" is looked up in the bundle's own Brushes folder.
    const std::vector<std::string> parts = NSString::pathComponents(relative);
    *fromBundle = !parts.empty() && NSString::caseInsensitiveCompare(parts[0], "Brushes") == NSOrderedSame;
    const std::string path = confined(relative, *fromBundle ? bundleRoot() : Util::getPublicDocsDir());
    *refused = path.empty();
    return path;
  }
  *fromBundle = true;
  std::string name = NSString::lastPathComponent(brushPath);
  name = NSString::stringByAppendingPathExtension(NSString::stringByDeletingPathExtension(name), "png");
  // The underscores are replaced before the check, so the result is judged as a real path:
  // ".._x.brush" becomes "../x.png" and is refused.
  const std::string path = confined(NSString::stringByReplacingOccurrencesOfString(name, "_", "/"), bundleRoot());
  *refused = path.empty();
  return path;
}

// The preset the brush becomes: the built-in the remap names when it is in
// the store, else a new folder (nullopt-like "" when it cannot be made).
std::string targetPreset(const std::string& tipName, const NSAny& remap, bool* fromScratch) {
  // With a nil remap, as convertBuiltIns uses, nothing is mapped and each brush goes to a new
  // folder.
  const NSAny mapped = remap.isDictionary() ? remap[tipName] : NSAny();
  if (mapped.isString()) {
    const std::string existing = Util::getPrivateDocsDir() + "/Presets/Brush/" + mapped.string();
    bool isDir = false;
    if (NSFileManager::defaultManager()->fileExistsAtPath(existing, &isDir) && isDir) {
      *fromScratch = false;
      return existing;
    }
  }
  *fromScratch = true;
  // Without a store there is nobody to name the folder; the "" makes migrateBrush stop before it
  // has written or deleted anything.
  auto store = BrushPresetStore::shared();
  if (!store) return "";
  const std::string folder = NSString::stringByDeletingPathExtension(store->pathForNewPreset(tipName, "Brush"));
  return Util::createPath(folder) ? folder : "";
}

// Makes a new airbrush current, switched to the preset, and renders the
// previewer's image; on the main thread, waiting for it.
std::shared_ptr<UIImage> renderPreview(const std::string& preset, const std::shared_ptr<BrushPreviewer>& previewer) {
  std::shared_ptr<UIImage> image;
  // Waits for the main queue, so this must not be called on the main thread, where it would wait
  // for itself. The same holds for migrateBrush, which calls it. Because of the wait, capturing
  // the locals by reference is sound.
  dispatch_sync(dispatch_get_main_queue(), [&] {
    auto brush = std::make_shared<BrushAirbrush>("");
    // The new airbrush stays the shared selection; nothing here puts the former one back. This
    // happens even without a previewer, in which case the image stays null.
    Brush::sharedSelect(brush);
    brush->settings()->switchToPreset(preset);
    if (!previewer) return;
    previewer->setNeedsDisplay();
    image = previewer->imageForPreview();
  });
  return image;
}

// Lists the brush files and sets up the previewer at once, then converts in the background and
// returns. Call it off the main thread: the setup waits for the main queue. `user` selects the
// remap table and the clean-up of the source folder afterwards.
void convertFolder(const std::string& folder, const std::shared_ptr<UIView>& rootView, bool user) {
  std::vector<std::string> names;
  for (const std::string& name : NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder))
    if (NSString::lowercaseString(NSString::pathExtension(name)) == "brush") names.push_back(name);
  std::shared_ptr<BrushPreviewer> previewer;
  dispatch_sync(dispatch_get_main_queue(), [&] {
    auto store = BrushPresetStore::shared();
    previewer = store ? store->makePreviewer(kPreviewFrame) : nullptr;
    if (previewer && rootView) rootView->addSubview(previewer->previewView());
  });
  // The background work holds the view weakly, so a long conversion does not keep it alive; the
  // progress display may then be given null.
  std::weak_ptr<UIView> weakRoot = rootView;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [folder, names, previewer, weakRoot,
                                                                                  user]() mutable {
    const NSAny remap = user ? Util::legacyBrushRemap() : NSAny();
    for (size_t i = 0; i < names.size(); ++i) {
      im_log("  moving %s", names[i].c_str());
      Util::migrateBrush(folder + "/" + names[i], previewer, remap);
      // Counts the files before this one: four files report 0, 0.25, 0.5 and 0.75. The display is
      // closed by its removal below, not by reaching 1.
      const float progress = float(i) / float(names.size());
      dispatch_async(dispatch_get_main_queue(), [weakRoot, progress] {
        // Shown by the first block that finds no display. These blocks and the closing one go to
        // the main queue in order, so no progress block can bring the display back after its
        // removal.
        if (!IMDocumentProgress::showing()) IMDocumentProgress::show(weakRoot.lock(), "Migrating brushes...", true);
        IMDocumentProgress::setProgress(progress);
      });
    }
    if (user) {
      // Brush files that could not be converted stay for a later run, and
      // so does their folder; the old custom tips go only once none is left.
      auto fm = NSFileManager::defaultManager();
      // The folder is listed again because migrateBrush returns nothing; a brush file still
      // present is the sign that it was not converted.
      bool left = false;
      for (const std::string& name : fm->contentsOfDirectoryAtPath(folder))
        left = left || NSString::lowercaseString(NSString::pathExtension(name)) == "brush";
      const std::string custom = Util::getPublicDocsDir() + "/CustomBrushes";
      if (!left) fm->removeItemAtPath(folder);
      if (!left && brush_exists(custom) && fm->contentsOfDirectoryAtPath(custom).empty()) fm->removeItemAtPath(custom);
    }
    // The preview holds GPU objects: its last reference goes on the main thread.
    dispatch_async(dispatch_get_main_queue(), [previewer = std::move(previewer)] {
      if (previewer) previewer->previewView()->removeFromSuperview();
      IMDocumentProgress::remove(true);
      // Posted after the loop in either mode, even when no file was converted.
      NSNotificationCenter::defaultCenter()->postNotificationName(IMPresetImportedNotification);
    });
  });
}

}  // namespace

NSAny Util::legacyBrushRemap() {
  NSAny remap = NSAny::dictionary();
  // setObject takes the value first and the key second, so the old tip name becomes the key.
  for (const auto& entry : kRemap) remap.setObject(entry[1], entry[0]);
  return remap;
}

// Checks come first, then the writes, and the brush file is removed near the end, so a return for
// an unreadable file, a refused tip or a missing target leaves the source in place for another
// run. Must run off the main thread because of renderPreview.
void Util::migrateBrush(const std::string& path, const std::shared_ptr<BrushPreviewer>& previewer, const NSAny& remap) {
  const NSAny data = ns_data_with_contents_of_file(path);
  const NSAny brush = data.isNil() ? NSAny() : NSPropertyListSerialization::propertyListWithData(data);
  if (!brush.isDictionary()) return;
  bool fromBundle = false, refused = false;
  const std::string tip = tipPath(brush, path, &fromBundle, &refused);
  if (refused) {
    im_log("Refusing the tip image of %s: it lies outside its folder", path.c_str());
    return;
  }
  auto fm = NSFileManager::defaultManager();
  if (!brush_exists(tip)) {
    // A brush that names its image is useless once the image is gone, so its file is deleted. One
    // whose tip was only derived from its file name is kept.
    if (brush["alphaFile"].isString() && !insideBundle(path)) fm->removeItemAtPath(path);
    return;
  }
  const std::string tipName = NSString::stringByDeletingPathExtension(NSString::lastPathComponent(tip));
  bool fromScratch = true;
  const std::string target = targetPreset(tipName, remap, &fromScratch);
  if (target.empty()) return;

  // Starts from a copy, so keys not touched below carry over into the preset.
  NSAny settings = brush.mutableCopy();
  if (brush["alphaFile"].isString())
    settings.setObject(NSString::stringByDeletingPathExtension(NSString::lastPathComponent(brush["alphaFile"].string())),
                       "presetName");
  settings.setObject("Brush", "presetTool");
  // A new id on each conversion, so two presets made from the same brush do not share one.
  settings.setObject(uuid_string_create(), "presetUuid");
  settings.setObject("0.png", "alphaFile");
  settings.removeObjectForKey("patternData");
  json_save_file(target + "/settings.json", settings);
  // An existing preset found through the remap keeps its own defaults and tip image; only its
  // settings.json was replaced above.
  if (fromScratch) {
    json_save_file(target + "/defaults.json", settings);
    const std::string to = target + "/0.png";
    if (fromBundle) {
      fm->copyItemAtPath(tip, to);
    } else if (!fm->moveItemAtPath(tip, to)) {
      im_log("Failed to move %s to %s", tip.c_str(), to.c_str());
    }
  }
  // Comes after the settings and the tip are in place, because the airbrush is switched to this
  // very folder. Without an image no preview.png is written.
  if (auto image = renderPreview(target, previewer))
    ns_data_write_to_file(UIImagePNGRepresentation(image), target + "/preview.png", false);
  if (!insideBundle(path)) fm->removeItemAtPath(path);
  // After a move into a new preset the tip is no longer here. It still is when the remap chose an
  // existing preset, and then it goes now.
  if (!fromBundle && brush_exists(tip) && !insideBundle(tip)) fm->removeItemAtPath(tip);
}

void Util::convertBuiltIns(const std::shared_ptr<UIView>& rootView) {
  // A nil remap and no clean-up follow from `false`: each brush becomes a new preset, even one the
  // table knows, and the bundle's folder stays.
  convertFolder(bundleRoot() + "/Brushes/DefaultSettings", rootView, false);
}

void Util::migrateBrushesToPresetsWithRootView(const std::shared_ptr<UIView>& rootView) {
  const std::string folder = getPrivateDocsDir() + "/BrushSettings";
  auto fm = NSFileManager::defaultManager();
  bool isDir = false;
  if (!fm->fileExistsAtPath(folder, &isDir) || !isDir) return;
  bool any = false;
  for (const std::string& name : fm->contentsOfDirectoryAtPath(folder))
    any = any || NSString::lowercaseString(NSString::pathExtension(name)) == "brush";
  // A folder without brush files is removed whole, whatever else it holds, and no previewer or
  // progress display is set up.
  if (!any) {
    fm->removeItemAtPath(folder);
    return;
  }
  convertFolder(folder, rootView, true);
}
