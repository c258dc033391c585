// Files that leave the application through the share sheet: JPEG, PNG
// with or without alpha, layered PSD, the single-file document and the
// animated GIF, written to the temporary folder under the sketch's title.
// Every write is checked: a file that was not written whole is removed,
// the user sees "Error", and nothing is shared.
#include <filesystem>
#include <memory>
#include <string>

#include "canvas/SketchView.h"
#include "desktop/IMDesktopViewController.h"
#include "desktop/IMGifExport.h"
#include "documents/screens/IMShareController.h"
#include "panels/ActivityView.h"
#include "panels/IMAlertController.h"
#include "platform/cg/cg_image_destination.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIImage.h"
#include "util/image.h"
#include "util/paths.h"

namespace {

struct ExportFormat {
  const char* word;
  const char* extension;
};
constexpr ExportFormat kExportFormats[] = {{"inkmoor", "inkmoor"}, {"psd", "psd"}, {"jpg", "jpg"},
                                           {"png", "png"},         {"pnga", "png"}, {"gif", "gif"}};

const char* export_extension(const std::string& format) {
  for (const ExportFormat& f : kExportFormats)
    if (format == f.word) return f.extension;
  return nullptr;
}

// A flattened picture written through an image destination of `type`.
bool export_write_image(const UIImageRef& image, const std::string& path, const char* type,
                        const CGImageDestinationProperties& properties) {
  auto destination = CGImageDestinationCreateWithURL(path, type, 1);
  if (!image || !destination) return false;
  CGImageDestinationAddImage(destination, image->CGImage(), properties);
  return CGImageDestinationFinalize(destination);
}

bool export_file_written(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0 && !ec;
}

}  // namespace

void IMDesktopViewController::exportFile(const std::string& format) {
  const char* extension = export_extension(format);
  auto canvas = sketchView_;
  if (!extension || !canvas) return;
  auto share = std::make_shared<IMShareController>();
  share->setFormat(format);
  share->setSketch(canvas);
  std::weak_ptr<IMShareController> weakShare = share;
  std::weak_ptr<IMDesktopViewController> weak = self();
  share->setCompleted([weak, weakShare] {
    auto done = weakShare.lock();
    std::error_code ignored;
    if (done && !done->dataPath().empty()) std::filesystem::remove_all(done->dataPath(), ignored);
    auto screen = weak.lock();
    if (screen && screen->shareController_ == done) screen->shareController_.reset();
  });
  shareController_ = share;
  // Ends an export: shares the file, or removes what was left and says so.
  auto finish = [weak, share](const std::string& path, bool ok) {
    auto screen = weak.lock();
    if (ok && export_file_written(path)) {
      share->setDataPath(path);
      if (screen) share->presentFromViewController(screen, screen->actionsButton_);
      return;
    }
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
    if (screen && screen->shareController_ == share) screen->shareController_.reset();
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                      NSLocalizedString("The sketch could not be exported.", ""));
  };
  if (format == "gif") {
    return exportGifWithCompletion([weak, finish](std::optional<std::string> path) {
      auto screen = weak.lock();
      if (path) return finish(*path, true);
      if (screen) screen->shareController_.reset();  // cancelled or failed: nothing to share
    });
  }
  const std::string path = temporary_directory_path() + sanitize_file_name(canvas->title()) + "." + extension;
  if (format == "inkmoor" || format == "psd") {
    ActivityView::showActivityForView(nullptr, NSLocalizedString("Exporting...", ""), true);
    ActivityView::rotateToOrientation();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [canvas, format, path, finish]() mutable {
      auto progress = [](float value) {
        dispatch_async(dispatch_get_main_queue(), [value] { ActivityView::setProgress(value); });
      };
      const bool ok = format == "psd" ? canvas->exportPSDFilename(path, progress)
                                      : canvas->exportInkmoorFileToPath(path, progress);
      // The canvas is let go on the main thread, where its textures must go.
      dispatch_async(dispatch_get_main_queue(), [finish, path, ok, keep = std::move(canvas)] {
        ActivityView::removeViewAnimated(true);
        finish(path, ok);
      });
    });
    return;
  }
  bool ok = false;
  {
    // The flattened picture is large: it goes as soon as it is encoded.
    const bool transparent = format == "pnga";
    UIImageRef image = canvas->getSaveImageAutoRotated(true, transparent);
    if (format == "jpg") {
      const CGImageDestinationProperties jpeg{.hasAlpha = false, .lossyCompressionQuality = 0.85, .pngSoftware = {}};
      ok = export_write_image(image, path, kUTTypeJPEG, jpeg);
    } else {
      const CGImageDestinationProperties png{
          .hasAlpha = transparent, .lossyCompressionQuality = std::nullopt, .pngSoftware = "Inkmoor"};
      ok = export_write_image(image, path, kUTTypePNG, png);
    }
  }
  finish(path, ok);
}

void IMDesktopViewController::exportGifWithCompletion(std::function<void(std::optional<std::string> path)> completion) {
  ensureSketchView();
  IMGifExport::make(sketchView_)->present(self(), std::move(completion));
}
