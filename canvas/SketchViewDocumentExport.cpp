// The drawing as one single-file document, and the thumbnail read back out
// of such a file. The export encodes every layer to a PNG in the temporary
// folder (in parallel when it runs off the main thread), then hands all
// members to the document writer, which builds the file aside and renames
// it over the path only when it was written whole: a layer that could not
// be encoded, or a failed write, leaves any earlier file at the path as it
// was and reports false. The layer files are held for the whole export, so
// clearing the temporary folder meanwhile leaves them.
#include <cstdio>
#include <memory>
#include <vector>

#include "canvas/SketchDocumentWriter.h"
#include "canvas/SketchView.h"
#include "canvas/document_thumbnail.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMLayer.h"
#include "util/IMTemporaryFiles.h"
#include "util/paths.h"

namespace {

void report(const std::function<void(float)>& progress, float value) {
  if (progress) progress(value);
}

// The file's bytes; nil when it cannot be read or is empty.
NSAny encoded_layer(const std::string& path) {
  const NSAny data = NSFileManager::defaultManager()->contentsAtPath(path);
  return data.isNil() || data.length() == 0 ? NSAny() : data;
}

}  // namespace

bool SketchView::exportInkmoorFileToPath(const std::string& path, const std::function<void(float)>& progress) {
  report(progress, 0);
  auto& factory = SketchDocumentWriter::singleFileFactory();
  std::unique_ptr<SketchDocumentWriter> writer = factory ? factory(path) : nullptr;
  if (!writer) {
    im_log("No document writer for %s", path.c_str());
    return false;
  }
  const uint32_t count = std::min(_layerCount, kLayerSlots);
  std::vector<std::string> temporary(count);
  std::vector<std::unique_ptr<IMTemporaryFileHold>> holds;  // released after the files are removed
  std::vector<char> encoded(count, 0);
  const bool yDown = writer->yDown();
  auto group = dispatch_group_create();
  const bool inline_ = im_is_main_thread();  // layer rows are read on the main thread
  for (uint32_t i = 0; i < count; ++i) {
    temporary[i] = NSTemporaryDirectory() + uuid_string_create() + ".png";
    holds.push_back(std::make_unique<IMTemporaryFileHold>(temporary[i]));
    auto layer = _layers[i];
    auto encode = [&, i, layer] { encoded[i] = layer && layer->pngSave(temporary[i], yDown, [](float) {}, true); };
    if (inline_) encode();
    else dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), encode);
  }
  report(progress, 0.7f);
  NSAny thumbnail, settings;
  dispatch_sync(dispatch_get_main_queue(), [&] {
    thumbnail = saveThumbnail();
    const CGAffineTransform view = transform();
    settings = saveSketchSettings(&view);
  });
  settings.setObject(yDown, "yDown");
  bool ok = writer->writeSettings(settings);
  writer->writeStats(getStats());
  writer->writeThumbnail(thumbnail);
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
  for (uint32_t i = 0; i < count && ok; ++i) {
    const NSAny data = encoded[i] ? encoded_layer(temporary[i]) : NSAny();
    if (data.isNil()) {
      im_log("Layer %u of %s could not be encoded", i, path.c_str());
      ok = false;
    }
    writer->writeLayerIndex(int(i), data);
  }
  if (ok) report(progress, 0.8f);
  ok = ok && writer->finish();
  for (const auto& file : temporary) std::remove(file.c_str());
  if (!ok) {
    im_log("Error exporting %s", path.c_str());
    return false;
  }
  report(progress, 1.0f);
  return true;
}

std::shared_ptr<UIImage> SketchView::getThumbnailForSketch(const std::string& path) {
  const NSBytes bytes = document_thumbnail_read_file(path);
  if (bytes.empty()) return nullptr;
  return UIImage::imageWithData(NSAny::data(bytes));
}
