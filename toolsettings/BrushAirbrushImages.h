#pragma once
// The images of a stamp preset (Brush, Eraser, Smudge): the tip "0.png",
// the texture "pattern.png" and the custom icon "thumb.png". Replaces or
// clears one from the image menu of the parameter panel's image wells (the
// clipboard, the photo library, an image file, the canvas selection, the
// image library, the pattern editor), and makes a whole new preset from an
// image. Every image written is the grey picture the brush engine reads
// (PNG, or JPEG data under the same name when wide or from a JPEG), and
// the first replacement keeps the old member as "<name>.default.png".
// An image that cannot be decoded or written changes nothing: only an
// explicit clear removes a member.
//
//   images_ = BrushAirbrushImages::make(settings, panel);
//   images_->setUpdateBlock([this](const std::string& name) { params()->update(name); });
//   images_->imageSelectFromView(well, "patternImage");
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"

class BrushAirbrushSettings;
class BrushPresetSettingsPanel;
class IMDeckController;
class UIImage;
class UIView;

// Asks the drawing screen for the canvas selection as a slot's image:
// posted with {"which": slot name}; the screen answers with setImage.
inline constexpr const char* IMBrushImageFromSelectionNotification = "IMBrushImageFromSelectionNotification";

class BrushAirbrushImages : public std::enable_shared_from_this<BrushAirbrushImages> {
 public:
  // One image slot: its member file, pristine copy and largest side.
  struct Slot {
    const char* member;
    const char* pristine;
    double largestSide;
  };
  // "shapeImage", "patternImage", and any other name for the icon.
  static Slot slotFor(const std::string& name);

  BrushAirbrushImages(std::shared_ptr<BrushAirbrushSettings> settings, std::weak_ptr<BrushPresetSettingsPanel> panel);
  static std::shared_ptr<BrushAirbrushImages> make(std::shared_ptr<BrushAirbrushSettings> settings,
                                                   std::weak_ptr<BrushPresetSettingsPanel> panel);

  // What the parameter panel does after a slot changed (the slot variable).
  void setUpdateBlock(std::function<void(const std::string& name)> block) { updateBlock_ = std::move(block); }

  // --- The image menu ---
  // "PopupImage.json" as a popover from `view`, its commands bound to the slot.
  void imageSelectFromView(const std::shared_ptr<UIView>& view, const std::string& name);
  // The menu's scope for a slot: canClear, canEdit, canLibrary, canPaste, canSelection.
  NSAny menuScope(const std::string& name) const;
  // The menu the last call opened (for checks), or nullptr.
  std::shared_ptr<IMDeckController> imageMenu() const { return menu_.lock(); }
  // The commands, as the menu runs them. "selection" posts
  // "IMBrushImageFromSelectionNotification" with {"which": name}; the
  // drawing screen answers with setImage.
  void onClear(const std::string& name);
  void onSelection(const std::string& name);
  void onPaste(const std::string& name);
  void onPhotos(const std::string& name);
  void onDocuments(const std::string& name);
  void onEdit(const std::string& name);
  void onLibrary(const std::string& name);

  // --- Replacing ---
  // Replaces the slot's image with the file's picture (`path` given) or
  // `image`; with neither, clears the slot (the tip is never cleared).
  // False when nothing changed: no image to clear for the tip, or a file
  // or image that cannot be decoded or written (the user is told "Error").
  bool loadImageFor(const std::string& name, const std::string* path, const std::shared_ptr<UIImage>& image);
  bool setImage(const std::shared_ptr<UIImage>& image, const std::string& name);
  // A new "Custom" preset of the panel's tool whose tip is the image
  // (square, at most 1024 pixels), made current. Its path, or "" when none
  // could be made (the user is told).
  std::string createNewBrushWithImage(const std::shared_ptr<UIImage>& image);

 private:
  void applyToModel(const std::string& name, const std::string& member, const std::shared_ptr<UIImage>& image);
  void afterChange(const std::string& name);
  void refreshThumbnails();

  std::shared_ptr<BrushAirbrushSettings> settings_;
  std::weak_ptr<BrushPresetSettingsPanel> panel_;
  std::function<void(const std::string& name)> updateBlock_;
  std::weak_ptr<IMDeckController> menu_;
};
