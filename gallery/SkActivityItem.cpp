// The share-sheet item of one exported sketch file.
#include "gallery/SkActivityItem.h"

#include "documents/Slot.h"
#include "gallery/SkSketchExportOperation.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIImage.h"

// Offers an exported file to the system's sharing interface as a file URL with an optional
// thumbnail. The constructors build on one another, from slot to file name to path, and item()
// later hands out that path without writing a file itself.
SkActivityItem::SkActivityItem(std::shared_ptr<Slot> slot, std::string format)
    : SkActivityItem(SkSketchExportOperation::fileNameFor(slot, format), std::move(format), std::move(slot)) {}

SkActivityItem::SkActivityItem(std::string filename, std::string format, std::shared_ptr<Slot> slot)
    : SkActivityItem(SkSketchExportOperation::freeExportPath(filename, nullptr), std::move(filename), std::move(format),
                     std::move(slot)) {}

// The base class is initialised before the members, so url is still intact when the placeholder is
// built from it.
SkActivityItem::SkActivityItem(std::string url, std::string filename, std::string format, std::shared_ptr<Slot> slot)
    : UIActivityItemProvider(NSURL::fileItem(url)),
      filename_(std::move(filename)),
      format_(std::move(format)),
      slot_(std::move(slot)),
      url_(std::move(url)) {}

std::string SkActivityItem::typeIdentifierForFormat(const std::string& format) {
  if (format == "png") return "public.png";
  if (format == "psd") return "com.adobe.photoshop-image";
  // Formats match by exact lower-case name; anything else counts as a sketch.
  return "com.inkmoor.sketch";
}

NSAny SkActivityItem::item() { return NSURL::fileItem(url_); }

std::shared_ptr<UIImage> SkActivityItem::thumbnailImageForActivityType(UIActivityViewController&, const std::string&,
                                                                       CGSize) {
  // The requested size is ignored, and an item without a slot has no thumbnail.
  return slot_ ? UIImage::imageWithData(slot_->loadThumbnail()) : nullptr;
}
