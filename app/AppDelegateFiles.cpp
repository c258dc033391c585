// Files and URLs the system hands the application. Every URL is announced
// ("handleOpenURL"); a file becomes a preset, a new drawing (a picture) or a
// drawing imported into a new slot. The drawing open on screen is saved
// into its slot before a picture replaces it, and nothing a file holds can
// do more than end in the error alert.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "app/AppDelegate.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/IMImportDocument.h"
#include "panels/IMAlertController.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_coordinator.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIImage.h"
#include "toolsettings/ToolPresets.h"

namespace {

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// PNG, JPEG or GIF by the file's first bytes.
bool is_picture_file(const std::string& path) {
  char head[8] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(head, sizeof head)) return false;
  return std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 || std::memcmp(head, "\xFF\xD8\xFF", 3) == 0 ||
         std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0;
}

void show_import_result(bool imported) {
  if (imported) {
    IMAlertController::alertWithTitle(
        NSLocalizedString("Sketch imported!", ""),
        NSLocalizedString("A new sketch has been imported and stored in your save slots.", ""));
  } else {
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                      NSLocalizedString("Sorry, there was a problem loading this file.", ""));
  }
}

}  // namespace

bool AppDelegate::applicationOpenURL(UIApplication&, const std::shared_ptr<NSURL>& url, const NSAny&) {
  if (!url) return true;
  NSNotificationCenter::defaultCenter()->postNotificationName("handleOpenURL", NSAny::object(url));
  std::printf("Opened URL: %s\n", url->absoluteString().c_str());
  std::fflush(stdout);
  if (url->isFileURL()) openFile(url->path());
  return true;
}

void AppDelegate::openFile(const std::string& path) {
  const std::string extension = lowercase(NSString::pathExtension(path));
  if (extension == "inkmoorbrush" || extension == "inkmoorpreset") {
    ToolPresets::importPreset(path, std::nullopt);  // reports its own result
    return;
  }
  if (!is_picture_file(path)) {
    importDocument(path);
    return;
  }
  std::shared_ptr<UIImage> image = UIImage::imageWithContentsOfFile(path);
  if (!image) {
    im_log("Opening %s: the picture does not decode", path.c_str());
    show_import_result(false);
    return;
  }
  auto screen = std::dynamic_pointer_cast<IMDesktopViewController>(viewController());
  if (screen && screen->sketchView() && screen->sketchView()->unsavedChanges()) {
    // A failed save keeps the screen and the drawing: the picture waits.
    screen->saveWithCompletion([weak = weak_from_this(), image] {
      if (auto self = weak.lock()) self->newSketchFromImage(image, nullptr);
    });
    return;
  }
  newSketchFromImage(image, nullptr);
}

void AppDelegate::importDocument(const std::string& path) {
  auto document = std::make_shared<IMImportDocument>(NSFileCoordinator::fileURLWithPath(path));
  // A file that cannot even be read never reaches the import's block: the
  // open's own report (which comes after it) shows the error then.
  auto reported = std::make_shared<bool>(false);
  document->setCompleteBlock([reported](const NSAny& slotId) {
    *reported = true;
    show_import_result(slotId.isString());
  });
  document->openWithCompletionHandler([document, reported, path](bool success) {
    im_log("Opening import document result: %s (%s)", success ? "success" : "failed", path.c_str());
    if (!*reported) show_import_result(false);
    *reported = true;
  });
}
