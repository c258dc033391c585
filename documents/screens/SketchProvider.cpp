/*
 * Gives the share sheet a drawing's file, its type and a thumbnail, and makes the names of
 * exported files. One table links each format to its type identifier and extension, and both
 * lookups go through it. The instance side reads the path, format and weakly held canvas at the
 * time of each call, so these have to be set before the sheet asks.
 */
#include "documents/screens/SketchProvider.h"

#include <utility>

#include "canvas/SketchView.h"
#include "documents/SketchSaveSlots.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIImage.h"

namespace {

struct FormatRow {
  const char* format;
  const char* typeIdentifier;
  const char* extension;
};

// "pnga" shares type and extension with "png". The empty identifier of "gif" reads the same as
// that of an unknown format, but its extension still comes from here.
constexpr FormatRow kFormats[] = {
    {"jpg", "public.jpeg", "jpg"},
    {"png", "public.png", "png"},
    {"pnga", "public.png", "png"},
    {"psd", "com.adobe.photoshop-image", "psd"},
    {"inkmoor", "com.inkmoor.sketch", "inkmoor"},
    {"gif", "", "gif"},
};

// The match is exact, so "JPG" finds no row; callers have to handle the null.
const FormatRow* rowFor(const std::string& format) {
  for (const auto& row : kFormats)
    if (format == row.format) return &row;
  return nullptr;
}

}  // namespace

// The base gets its URL once, here; a later setDataPath changes what item() returns, not what the
// base was given.
SketchProvider::SketchProvider(const std::string& dataPath)
    : UIActivityItemProvider(NSURL::fileItem(dataPath)), dataPath_(dataPath) {}

NSAny SketchProvider::item() { return NSURL::fileItem(dataPath_); }

std::string SketchProvider::dataTypeIdentifierForActivityType(UIActivityViewController&, const std::string&) {
  return typeIdentifierForFormat(format_);
}

std::shared_ptr<UIImage> SketchProvider::thumbnailImageForActivityType(UIActivityViewController&,
                                                                       const std::string&, CGSize size) {
  auto canvas = sketch_.lock();
  return canvas ? canvas->getSavePreview(true, float(size.width), true) : nullptr;
}

std::string SketchProvider::typeIdentifierForFormat(const std::string& format) {
  const FormatRow* row = rowFor(format);
  return row ? row->typeIdentifier : "";
}

std::string SketchProvider::extensionForFormat(const std::string& format) {
  const FormatRow* row = rowFor(format);
  return row ? row->extension : format;
}

std::string SketchProvider::exportFileName(const std::string& format) {
  auto slots = SketchSaveSlots::sharedSlots();
  const NSAny active = slots->activeSlotId();
  std::shared_ptr<Slot> slot = active.isString() ? slots->slotWithId(active.string()) : nullptr;
  return SketchSaveSlots::filenameForExport(slot) + "." + extensionForFormat(format);
}
