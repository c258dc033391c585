// One slot into the public Documents folder. What the canvas reads while
// it loads is a copy of the slot's folder path taken on the main thread.
#include "gallery/IMSketchExportOperation.h"

#include <chrono>
#include <thread>

#include "canvas/SketchView.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "documents/Util.h"
#include "gallery/SkSlotFolderSource.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/uikit/UIImage.h"

namespace {

// Writes one slot to a file and reports its size. main runs on the queue and hops to the main
// thread, where exportOnMainThread fixes the path and either writes the native document at once or
// starts loading a canvas. In the second case main may return before canvasLoaded writes the PNG
// or PSD. Both ways end in finish, with 0 for a failure; an operation that sees its cancel before
// the hop reports no finish.
uint64_t exportedFileSize(const std::string& path) {
  const NSAny attrs = NSFileManager::defaultManager()->attributesOfItemAtPath(path);
  return attrs.isDictionary() ? attrs[NSFileSize].unsignedLongLongValue() : 0;
}

}  // namespace

IMSketchExportOperation::IMSketchExportOperation(std::shared_ptr<Slot> slot, std::string format)
    : format_(std::move(format)), slot_(std::move(slot)) {}

std::string IMSketchExportOperation::exportPathFor(const std::shared_ptr<Slot>& slot, const std::string& format,
                                                   std::set<std::string>* reserved) {
  const std::string ext = format == "pnga" ? "png" : format;
  const std::string stem = Util::getPublicDocsDir() + "/" + SketchSaveSlots::filenameForExport(slot);
  auto taken = [reserved](const std::string& p) {
    return (reserved && reserved->count(p)) || NSFileManager::defaultManager()->fileExistsAtPath(p);
  };
  std::string path = stem + "." + ext;
  // With Cat.png on disk and Cat 2.png reserved, the loop stops at Cat 3.png.
  for (int n = 2; taken(path); ++n) path = stem + " " + std::to_string(n) + "." + ext;
  if (reserved) reserved->insert(path);
  return path;
}

void IMSketchExportOperation::main() {
  if (isCancelled()) return;
  if (startBlock_) dispatch_async(dispatch_get_main_queue(), startBlock_);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The second look catches a cancel made during the pause; past this point the operation does not
  // check again.
  if (isCancelled()) return;
  auto self = std::static_pointer_cast<IMSketchExportOperation>(shared_from_this());
  // A synchronous dispatch to the main queue from the main thread would deadlock.
  if (im_is_main_thread())
    exportOnMainThread();
  else
    dispatch_sync(dispatch_get_main_queue(), [self] { self->exportOnMainThread(); });
}

void IMSketchExportOperation::exportOnMainThread(const NSAny&) {
  if (!slot_) return finish(0);
  path_ = exportPathFor(slot_, format_, reserved_.get());
  if (format_ == "inkmoor") return finish(slot_->exportInkmoorFile(path_, nullptr));
  canvas_ = SketchView::create();
  canvas_->setAutoSaveEnabled(false);
  auto self = std::static_pointer_cast<IMSketchExportOperation>(shared_from_this());
  // canvas_ keeps the canvas alive while it loads, and the captured pointer keeps the operation
  // alive after the queue has let go of it.
  canvas_->loadFromObject(std::make_shared<SkSlotFolderSource>(slot_->uuid(), slot_->path()), false,
                          [self] { self->canvasLoaded(); });
}

void IMSketchExportOperation::canvasLoaded() {
  // Taken out of the member so that the operation no longer holds the canvas once this call ends.
  auto canvas = std::move(canvas_);
  canvas_.reset();
  uint64_t bytes = 0;
  if (canvas && !canvas->lastLoadRefused()) bytes = writeCanvasFile(*canvas);
  if (canvas) canvas->unload();
  finish(bytes);
}

uint64_t IMSketchExportOperation::writeCanvasFile(SketchView& canvas) const {
  if (format_ == "png" || format_ == "pnga") {
    // "png" is flattened over white and written without an alpha channel.
    const bool transparent = format_ == "pnga";
    auto image = canvas.getSaveImageAutoRotated(false, transparent);
    std::vector<uint8_t> png;
    CGPngOptions options;
    options.keepAlpha = transparent;
    if (!image || !cg_png_encode_with(image->CGImage(), options, png) || png.empty()) return 0;
    // Written beside its name and renamed: a full disk leaves nothing.
    if (!ns_data_write_to_file(png, path_, true)) return 0;
    return png.size();
  }
  // A PSD that was written but whose size cannot be read also counts as 0, a failure.
  if (format_ == "psd") return canvas.exportPSDFilename(path_, [](float) {}) ? exportedFileSize(path_) : 0;
  return 0;
}

void IMSketchExportOperation::finish(uint64_t bytes) {
  // A count of 1 or more stays above zero as a float, so the receiver's zero test still tells
  // success from failure.
  if (finishBlock_) finishBlock_(float(exportIndex_), float(bytes));
}
