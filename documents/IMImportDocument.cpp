// Reading an opened file: a coordinated read, the import on the reading
// thread, and only the complete block moved to the main queue.
#include "documents/IMImportDocument.h"

#include <utility>

#include "documents/SketchSaveSlots.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_file_coordinator.h"

bool IMImportDocument::readFromURL(const std::string& url, NSErrorPtr*) {
  NSFileCoordinator coordinator(nullptr);
  NSErrorPtr error;
  coordinator.coordinateReadingItemAtURL(url, 0, &error, [this](const std::string& newURL) {
    const NSAny slotId = SketchSaveSlots::importToSlotFromFile(NSFileCoordinator::pathOfURL(newURL), NSAny(), NSAny(),
                                                               false, nullptr);
    if (CompleteBlock block = std::exchange(importComplete_, nullptr))
      dispatch_async(dispatch_get_main_queue(), [block, slotId] { block(slotId); });
  });
  if (error)
    im_log("Error coordinating read for: %s Error: %s", url.c_str(), error->description().c_str());
  return true;
}
