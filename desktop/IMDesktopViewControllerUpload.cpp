// Publishing the drawing to the community: the upload sheet with a preview
// and the drawing's description, and the files its form asks for. The image
// sent keeps within the form's limits and is never empty: a limit of zero
// or less takes the default, and a scaled side is at least one pixel; an
// image still too large at the lowest JPEG quality is sent at that quality.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "brushes/settings/settings_get.h"
#include "canvas/SketchView.h"
#include "community/IMNetwork.h"
#include "community/IMUploadNavController.h"
#include "community/IMUploadViewController.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/screens/SketchStatsTable.h"
#include "documents/stats/SketchStats.h"
#include "panels/IMStyle.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIVisualEffectView.h"
#include "util/IMTemporaryFiles.h"
#include "util/image.h"

namespace {

constexpr float kUploadPreviewSize = 140;
constexpr float kUploadFirstQuality = 0.85f, kUploadQualityStep = 0.1f;
constexpr int kUploadQualities = 6;  // 0.85 down to 0.35

bool upload_on_tablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// A form limit; zero or less (or missing) is the default.
int upload_limit(const NSAny& fields, const char* key, int fallback) {
  const int value = settings_get_int(fields, key, fallback);
  return value > 0 ? value : fallback;
}

// The turn the page asks for, in degrees, as the canvas's extra rotation.
float upload_extra_degrees(int angle) {
  if (angle == -90 || angle == 270) return 90;
  if (angle == 90) return -90;
  return float(angle);
}

// The image with its longer side at most `limit` pixels (each side at
// least one pixel).
UIImageRef upload_fitted(const UIImageRef& image, int limit) {
  const CGImageRef cg = image ? image->CGImage() : nullptr;
  if (!cg) return image;
  const size_t w = CGImageGetWidth(cg), h = CGImageGetHeight(cg);
  if (w <= size_t(limit) && h <= size_t(limit)) return image;
  const float scale = float(limit) / float(std::max(w, h));
  const float sw = std::max(1.0f, std::floor(float(w) * scale)), sh = std::max(1.0f, std::floor(float(h) * scale));
  return image_scaled_to_size(image, sw, sh);
}

// The document written to the temporary folder and read back; nil when it
// could not be written.
NSAny upload_document(SketchView& canvas) {
  const std::string path = NSTemporaryDirectory() + "temp.inkmoor";
  const IMTemporaryFileHold hold(path);
  NSAny data;
  if (canvas.exportInkmoorFileToPath(path, nullptr)) data = NSFileManager::defaultManager()->contentsAtPath(path);
  NSFileManager::defaultManager()->removeItemAtPath(path);
  return data.isData() && data.length() > 0 ? data : NSAny();
}

// The image as "pngfile" when lossless is asked and it fits, else as
// "jpgfile" at the first quality that fits (the lowest when none does).
void upload_add_image(NSAny& files, const UIImageRef& image, bool lossy, int maxBytes) {
  if (!image) return;
  if (!lossy) {
    const NSAny png = UIImagePNGRepresentation(image);
    if (png.isData() && png.length() < size_t(maxBytes)) return files.setObject(png, "pngfile");
  }
  NSAny jpg;
  float quality = kUploadFirstQuality;
  for (int tried = 0; tried < kUploadQualities; ++tried) {
    if (tried > 0) quality -= kUploadQualityStep;
    jpg = UIImageJPEGRepresentation(image, quality);
    if (jpg.isData() && jpg.length() < size_t(maxBytes)) break;
  }
  if (jpg.isData()) files.setObject(jpg, "jpgfile");
}

}  // namespace

std::string IMDesktopViewController::uploadInfo(SketchView& canvas) {
  canvas.updateStats();
  const auto& stats = canvas.getSketchStats();
  NSAny info = NSAny::dictionary();
  if (stats) info.addEntriesFromDictionary(stats->toJSON());
  const CGSize size = canvas.getCanvasSize();
  info.setObject(NSAny::real(size.width), "width");
  info.setObject(NSAny::real(size.height), "height");
  info.setObject(NSAny::integer(0), "angle");
  info.setObject(NSAny::integer(-orientation_code_value(canvas.currentOrientation())), "baseAngle");
  return NSJSONSerialization::stringWithJSONObject(info);
}

NSAny IMDesktopViewController::uploadFiles(const std::shared_ptr<SketchView>& canvas, NSAny& fields) {
  NSAny files = NSAny::dictionary();
  if (!canvas) return files;
  const bool wantsDocument = settings_get_bool(fields, "sketch_file", false);
  const bool lossy = settings_get_bool(fields, "lossy_compress", true);
  const bool transparent = settings_get_bool(fields, "transparent", true);
  const int maxResolution = upload_limit(fields, "max_resolution", kUploadMaxResolution);
  const int maxBytes = upload_limit(fields, "max_bytes", kUploadMaxBytes);
  const float extra = upload_extra_degrees(settings_get_int(fields, "angle", 0));
  if (wantsDocument) {
    const NSAny document = upload_document(*canvas);
    if (!document.isNil()) files.setObject(document, "sketchfile");
  }
  const UIImageRef image = canvas->getSaveImageAutoRotated(true, transparent, float(double(extra) * M_PI / 180.0));
  upload_add_image(files, upload_fitted(image, maxResolution), lossy, maxBytes);
  const NSAny stats = canvas->getStats();
  if (stats.isData()) files.setObject(stats, "statsfile");
  const auto& sketchStats = canvas->getSketchStats();
  if (sketchStats && sketchStats->videoUrl() && fields.isDictionary())
    fields.setObject(NSAny::string(*sketchStats->videoUrl()), "videoUrl");
  return files;
}

void IMDesktopViewController::ioMenuOnOnlineUpload() {
  popoverKill();
  ensureSketchView();
  auto canvas = sketchView_;
  auto sheet = IMUploadViewController::make();
  sheet->setMode(IMUploadViewController::kModeSketch);
  const auto preview = canvas->getSavePreview(false, kUploadPreviewSize, true);
  if (preview) sheet->setPreviewData(UIImagePNGRepresentation(preview));
  sheet->setInfoData(uploadInfo(*canvas));
  std::weak_ptr<SketchView> weakCanvas = canvas;
  sheet->setDataBlock([weakCanvas](NSAny& fields) {
    auto sketch = weakCanvas.lock();
    NSAny files = uploadFiles(sketch, fields);
    // The canvas is let go on the main thread, where its textures must go.
    if (sketch && !im_is_main_thread()) dispatch_async(dispatch_get_main_queue(), [keep = std::move(sketch)] {});
    return files;
  });
  auto nav = IMUploadNavController::make(sheet);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  if (UIDevice::currentDevice()->systemVersionValue() >= 13) nav->setModalInPresentation(true);
  std::weak_ptr<IMDesktopViewController> weak = self();
  if (upload_on_tablet()) {
    blurView_ = IMStyle::addBlurForDialogWithParent(view());
    sheet->setDoneBlock([weak] {
      auto screen = weak.lock();
      auto blur = screen ? screen->blurView_ : nullptr;
      if (!blur) return;
      UIView::animateWithDuration(kBlurFadeSeconds, [blur] { blur->setAlpha(0); }, [weak, blur](bool) {
        blur->removeFromSuperview();
        auto s = weak.lock();
        if (s && s->blurView_ == blur) s->blurView_.reset();
      });
    });
  }
  std::weak_ptr<IMUploadNavController> weakNav = nav;
  sheet->setDrilldownBlock([weakNav, weakCanvas](const std::string&) {
    auto navigation = weakNav.lock();
    auto sketch = weakCanvas.lock();
    if (!navigation || !sketch) return;
    auto table = SketchStatsTable::make();
    table->setCanvasSize(sketch->getCanvasSize());
    table->setStats(sketch->getSketchStats());
    navigation->pushViewController(table, true);
  });
  sheet->setPostUploadBlock([weak](const NSAny& uploadId, const NSAny&) {
    const std::string id = uploadId.isString() ? uploadId.string() : std::to_string(uploadId.integerValue());
    const std::string address = IMNetwork::urlStringWithPath("/sketch/" + id);
    dispatch_async(dispatch_get_main_queue(), [weak, address] {
      if (auto screen = weak.lock()) screen->switchToWebViewWithPath(address);
    });
  });
  presentViewController(nav, true);
}
