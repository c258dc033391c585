#pragma once
// The preset store as the settings objects and the start-up migrations see
// it. The store itself (preset folders, star and recent caches, thumbnails,
// the brush preview) lives with the tool panels, above the brushes and the
// documents; it installs itself here (ToolPresets::install). Before that
// shared() is null: settings read folder presets directly and nothing is
// cached, starred or previewed.
//
//   if (auto store = BrushPresetStore::shared())
//     store->cacheSetStarred(true, path, 10);
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cg/cg_geometry.h"
#include "platform/foundation/ns_any.h"

class UIImage;
class UIView;

// Posted after presets were added (with the new folder's path after an
// import, with no object after the start-up update); preset lists reload.
inline constexpr const char* IMPresetImportedNotification = "IMPresetImportedNotification";
// Posted with no object when a stamp preset's tip image was (re)loaded.
inline constexpr const char* IMBrushAlphaChangedNotification = "IMBrushAlphaChangedNotification";

// A view that paints a sample stroke with the current brush.
class BrushPreviewer {
 public:
  virtual ~BrushPreviewer() = default;
  // Draws the stroke again at the next pass.
  virtual void setNeedsDisplay() = 0;
  // The stroke black on transparent at full opacity, the view's pixel size;
  // nullptr when the view has no area or no image can be made.
  virtual std::shared_ptr<UIImage> imageForPreview() = 0;
  virtual void setLabel(const std::string& label) = 0;
  virtual void setStarred(bool starred) = 0;
  // The previewer as a view, to be placed in a view tree.
  virtual std::shared_ptr<UIView> previewView() = 0;
};

class BrushPresetStore {
 public:
  virtual ~BrushPresetStore() = default;

  static std::shared_ptr<BrushPresetStore> shared();
  static void setShared(std::shared_ptr<BrushPresetStore> store);

  // The settings dictionary of a folder or zip preset, or nil.
  virtual NSAny settingsForPreset(const std::string& path) = 0;
  // A path for a new preset of the tool that is neither a folder nor a
  // package yet, with the package extension; nothing is created. "" when
  // no such path is left.
  virtual std::string pathForNewPreset(const std::string& name, const std::string& tool) = 0;
  virtual void cacheSetRecentlyUsed(const std::string& path) = 0;
  virtual bool cacheGetStarred(const std::string& path, int tool) = 0;
  virtual void cacheSetStarred(bool starred, const std::string& path, int tool) = 0;
  // Writes the star and recent caches that changed.
  virtual void cachePersist() = 0;
  // Forgets the preset's cached thumbnails (both kinds), or only its preview
  // thumbnail.
  virtual void clearThumbForPreset(const std::string& path) = 0;
  virtual void cachePreviewInvalidate(const std::string& path) = 0;
  // A brush preview view with the frame.
  virtual std::shared_ptr<BrushPreviewer> makePreviewer(CGRect frame) = 0;
  // Tells the user that the preset's changes could not be saved.
  virtual void alertSaveFailed() = 0;
  // A stored preset path mapped into the current private documents folder
  // ("" when it resolves nowhere), and whether a path is a preset.
  virtual std::string fixUpPath(const std::string& /*path*/) { return ""; }
  virtual bool pathIsPreset(const std::string& /*path*/) { return false; }
  // The tool's presets as its list shows them: filtered by the tag (none or
  // "all" for every one) and in the list's sort (`toolIndex` picks stars).
  virtual std::vector<std::string> presetPathsForTool(const std::string& /*tool*/, int /*toolIndex*/, int /*sort*/,
                                                      const std::optional<std::string>& /*tag*/) {
    return {};
  }
};
