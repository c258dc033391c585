// The image menu of a stamp preset's image wells and its commands: each
// command closes the menu first (the card page does), then acts on the
// slot the menu was opened for. Pickers, the editor and the library answer
// on the main thread; a pick that brings nothing changes nothing.
#include "brushes/settings/BrushAirbrushSettings.h"
#include "gallery/IMDocumentPicker.h"
#include "panels/IMDeckController.h"
#include "panels/IMNavigationController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPasteboard.h"
#include "toolsettings/BrushAirbrushImages.h"
#include "toolsettings/BrushPresetSettingsPanel.h"
#include "toolsettings/IMImageLibraryViewController.h"
#include "toolsettings/IMPatternEditViewController.h"

namespace {

void present_form_sheet(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& root) {
  auto navigation = IMNavigationController::make(root);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  from->presentViewController(navigation, true);
}

}  // namespace

NSAny BrushAirbrushImages::menuScope(const std::string& name) const {
  const bool pattern = name == "patternImage", shape = name == "shapeImage";
  return NSAny::dictionary({{"canClear", shape ? 0 : 1},
                            {"canEdit", pattern && settings_->patternImage() ? 1 : 0},
                            {"canLibrary", shape || pattern ? 1 : 0},
                            {"canPaste", UIPasteboard::generalPasteboard()->hasImages() ? 1 : 0},
                            {"canSelection", 1}});
}

void BrushAirbrushImages::imageSelectFromView(const std::shared_ptr<UIView>& view, const std::string& name) {
  auto menu = IMDeckController::initWithLayout("PopupImage.json", menuScope(name), 0);
  std::weak_ptr<BrushAirbrushImages> weak = weak_from_this();
  using Command = void (BrushAirbrushImages::*)(const std::string&);
  const std::pair<const char*, Command> commands[] = {
      {"selection", &BrushAirbrushImages::onSelection}, {"paste", &BrushAirbrushImages::onPaste},
      {"photos", &BrushAirbrushImages::onPhotos},       {"documents", &BrushAirbrushImages::onDocuments},
      {"edit", &BrushAirbrushImages::onEdit},           {"library", &BrushAirbrushImages::onLibrary},
      {"clear", &BrushAirbrushImages::onClear}};
  for (const auto& [command, method] : commands) {
    if (std::string(command) == "clear" && name == "shapeImage") continue;  // the tip cannot be removed
    menu->handleCommand(command, [weak, method = method, name] {
      if (auto self = weak.lock()) (self.get()->*method)(name);
    });
  }
  menu_ = menu;
  if (view) menu->presentFromView(view);
}

void BrushAirbrushImages::onClear(const std::string& name) { loadImageFor(name, nullptr, nullptr); }

void BrushAirbrushImages::onSelection(const std::string& name) {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushImageFromSelectionNotification,
                                                              NSAny::dictionary({{"which", name}}));
}

// PNG data (or an image) under "public.png" first, else the clipboard's
// image. PNG data that does not decode, with no other image, is an error.
void BrushAirbrushImages::onPaste(const std::string& name) {
  auto pasteboard = UIPasteboard::generalPasteboard();
  const NSAny png = pasteboard->valueForPasteboardType("public.png");
  std::shared_ptr<UIImage> image;
  if (png.isData()) image = UIImage::imageWithData(png);
  else if (png.isObject()) image = png.objectAs<UIImage>();
  if (!image) image = pasteboard->image();
  if (!image && !png.isData()) return;
  loadImageFor(name, nullptr, image);
}

void BrushAirbrushImages::onPhotos(const std::string& name) {
  auto panel = panel_.lock();
  if (!panel) return;
  std::weak_ptr<BrushAirbrushImages> weak = weak_from_this();
  IMDocumentPicker::pickPhotoWithBlock(
      [weak, name](const std::shared_ptr<UIImage>& image, CGRect) {
        auto self = weak.lock();
        if (self && image) self->loadImageFor(name, nullptr, image);
      },
      panel, false);
}

void BrushAirbrushImages::onDocuments(const std::string& name) {
  auto panel = panel_.lock();
  if (!panel) return;
  std::weak_ptr<BrushAirbrushImages> weak = weak_from_this();
  IMDocumentPicker::pickImageWithBlock(
      [weak, name](const std::string* path) {
        auto self = weak.lock();
        if (self && path) self->loadImageFor(name, path, nullptr);
      },
      panel);
}

// The editor hands back an image only when an action made one; what it
// hands back replaces the slot (an empty answer would clear it).
void BrushAirbrushImages::onEdit(const std::string& name) {
  auto panel = panel_.lock();
  if (!panel) return;
  auto editor = IMPatternEditViewController::initWithFilename(settings_->patternFilename());
  std::weak_ptr<BrushAirbrushImages> weak = weak_from_this();
  editor->setImageBlock([weak, name](const std::shared_ptr<UIImage>& image) {
    if (auto self = weak.lock()) self->loadImageFor(name, nullptr, image);
  });
  present_form_sheet(panel, editor);
}

void BrushAirbrushImages::onLibrary(const std::string& name) {
  auto panel = panel_.lock();
  if (!panel) return;
  auto library = IMImageLibraryViewController::initWithKind(name == "patternImage" ? "pattern" : "shape");
  std::weak_ptr<BrushAirbrushImages> weak = weak_from_this();
  library->setSelectBlock([weak, name](const std::string& path) {
    if (auto self = weak.lock()) self->loadImageFor(name, &path, nullptr);
  });
  present_form_sheet(panel, library);
}
