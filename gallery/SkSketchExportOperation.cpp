// One save slot into one file of the export folder. The canvas formats load
// the slot through a copy of its folder path taken on the main thread, so
// no worker reads the library's records; encoding and writing run on a
// global queue and only the report comes back to the main queue.
#include "gallery/SkSketchExportOperation.h"

#include <chrono>
#include <thread>

#include "canvas/SketchView.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkSlotFolderSource.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_progress.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UIImage.h"
#include "util/IMTemporaryFiles.h"

namespace {

// The size of the file at `path`, 0 when it cannot be read.
uint64_t fileSize(const std::string& path) {
  const NSAny attrs = NSFileManager::defaultManager()->attributesOfItemAtPath(path);
  return attrs.isDictionary() ? attrs[NSFileSize].unsignedLongLongValue() : 0;
}

bool pathTaken(const std::string& path, const std::set<std::string>* reserved) {
  return (reserved && reserved->count(path)) || NSFileManager::defaultManager()->fileExistsAtPath(path);
}

}  // namespace

SkSketchExportOperation::SkSketchExportOperation(std::shared_ptr<Slot> slot, std::string format,
                                                 std::set<std::string>* reserved)
    : filename_(fileNameFor(slot, format)), format_(std::move(format)), slot_(std::move(slot)) {
  url_ = freeExportPath(filename_, reserved);
  urlHold_ = std::make_shared<IMTemporaryFileHold>(url_);
  if (slot_) folder_ = slot_->path();
}

std::string SkSketchExportOperation::exportFolderURL() {
  const std::string folder = NSString::stringByAppendingPathComponent(NSTemporaryDirectory(), "export");
  auto fm = NSFileManager::defaultManager();
  if (!fm->fileExistsAtPath(folder)) fm->createDirectoryAtPath(folder, true);
  return folder;
}

std::string SkSketchExportOperation::fileNameFor(const std::shared_ptr<Slot>& slot, const std::string& format) {
  return SketchSaveSlots::filenameForExport(slot) + "." + format;
}

std::string SkSketchExportOperation::freeExportPath(const std::string& filename, std::set<std::string>* reserved) {
  const std::string base = NSString::stringByAppendingPathComponent(exportFolderURL(), filename);
  std::string path = base;
  const size_t dot = filename.rfind('.');
  const std::string stem = dot == std::string::npos ? base : base.substr(0, base.size() - (filename.size() - dot));
  const std::string ext = dot == std::string::npos ? "" : filename.substr(dot);
  for (int n = 2; pathTaken(path, reserved); ++n) path = stem + " " + std::to_string(n) + ext;
  if (reserved) reserved->insert(path);
  return path;
}

void SkSketchExportOperation::cancelExport() {
  cancel();
  if (progress_) progress_->cancel();
}

void SkSketchExportOperation::main() {
  if (isCancelled()) return;
  if (startBlock_) {
    if (im_is_main_thread())
      startBlock_();
    else
      dispatch_async(dispatch_get_main_queue(), startBlock_);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(10));  // lets the page show the start
  if (isCancelled()) return;
  if (format_ == "png" || format_ == "psd")
    exportWithCanvas();
  else
    exportNative();
}

void SkSketchExportOperation::exportNative() {
  progress_ = NSProgress::discreteProgressWithTotalUnitCount(100);
  progress_->setCancellable(true);
  if (isCancelled()) progress_->cancel();
  const uint64_t bytes = Slot::exportInkmoorFolder(folder_, url_, progress_);
  dispatch_sync(dispatch_get_main_queue(), [this, bytes] { report(bytes); });
}

void SkSketchExportOperation::exportWithCanvas() {
  canvas_ = SketchView::create();
  canvas_->setAutoSaveEnabled(false);
  auto self = std::static_pointer_cast<SkSketchExportOperation>(shared_from_this());
  auto source = std::make_shared<SkSlotFolderSource>(slot_ ? slot_->uuid() : std::string(), folder_);
  canvas_->loadFromObject(source, false, [self] { self->canvasLoaded(); });
}

void SkSketchExportOperation::canvasLoaded() {
  auto canvas = canvas_;
  if (isCancelled() || !canvas) return report(0);
  if (canvas->lastLoadRefused()) return report(0);
  auto self = std::static_pointer_cast<SkSketchExportOperation>(shared_from_this());
  if (format_ == "png") {
    // The flattened picture is made on the main thread; encoding and the
    // write go to a worker.
    auto image = canvas->getSaveImageAutoRotated(false, true);
    canvas->unload();
    canvas_.reset();
    dispatch_async(dispatch_get_global_queue(0, 0), [self, image] {
      uint64_t bytes = 0;
      if (image && !self->isCancelled()) {
        const NSAny png = UIImagePNGRepresentation(image);
        if (png.isData() && png.length() > 0 && ns_data_write_to_file(png, self->url_, true)) bytes = png.length();
      }
      dispatch_async(dispatch_get_main_queue(), [self, bytes] { self->report(bytes); });
    });
    return;
  }
  // The worker borrows the canvas: `canvas_` keeps it until the report on
  // the main thread, where its textures must go.
  dispatch_async(dispatch_get_global_queue(0, 0), [self, raw = canvas.get()] {
    const uint64_t bytes = self->isCancelled() ? 0 : self->writeCanvasFile(*raw);
    dispatch_async(dispatch_get_main_queue(), [self, bytes] { self->report(bytes); });
  });
}

uint64_t SkSketchExportOperation::writeCanvasFile(SketchView& canvas) {
  if (format_ != "psd") return 0;
  if (!canvas.exportPSDFilename(url_, [](float) {})) return 0;
  return fileSize(url_);
}

void SkSketchExportOperation::report(uint64_t bytes) {
  if (canvas_) {
    canvas_->unload();
    canvas_.reset();
  }
  if (isCancelled()) {
    // Too late to stop it: what it wrote goes too.
    if (bytes > 0) NSFileManager::defaultManager()->removeItemAtPath(url_);
    if (droppedBlock_) droppedBlock_();
    return;
  }
  if (finishBlock_) finishBlock_(float(exportIndex_), float(bytes));
}
