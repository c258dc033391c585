// Copy, cut and paste through the general pasteboard. A copy is one item
// per type: the pixels as "public.png", the sketch's uuid, the region's
// top-left corner (two little-endian 32-bit floats) and, for a sketch
// holding no imported image, a marker that the pixels are its own. A paste
// goes to the transform tool (IMAppTransformNotification); what the
// pasteboard holds is outside data, so a clip that is not an image or an
// offset that is not 8 bytes is ignored.
#include <cstring>
#include <fstream>
#include <iterator>

#include "canvas/SketchView.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPasteboard.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "util/IMTemporaryFiles.h"

namespace {

constexpr const char* kTypeUuid = "com.inkmoor.uuid";
constexpr const char* kTypeXY = "com.inkmoor.xy";
constexpr const char* kTypeNil = "com.inkmoor.nil";
// Imported images: the action that counts one, and the value it counts.
constexpr int kStatImportedImages = 8;
constexpr int kStatPasteFromElsewhere = 13;
constexpr int kStatPasteFromSketch = 14;

// The PNG data as written to and read back from a temporary file (the
// data itself when the file cannot be used).
NSAny pngThroughTempFile(const NSAny& png) {
  const std::string path = NSTemporaryDirectory() + "temp.png";
  const IMTemporaryFileHold hold(path);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.bytes().data()), std::streamsize(png.bytes().size()));
    if (!out) return png;
  }
  std::ifstream in(path, std::ios::binary);
  NSBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.size() == png.bytes().size() ? NSAny::data(std::move(bytes)) : png;
}

// The first value of the type in any item (nil when none).
NSAny firstValue(const UIPasteboard& board, const char* type) {
  for (const UIPasteboard::Item& item : board.items()) {
    auto it = item.find(type);
    if (it != item.end() && !it->second.isNilOrNull()) return it->second;
  }
  return NSAny();
}

std::shared_ptr<UIImage> clipImage(const UIPasteboard& board) {
  const NSAny png = firstValue(board, UIPasteboardTypePNG);
  if (png.isData()) return UIImage::imageWithData(png);
  if (auto image = png.objectAs<UIImage>()) return image;
  return board.image();
}

}  // namespace

void SketchView::pasteboardCopy() {
  const std::shared_ptr<IMLayer> layer = getLayer(_activeLayer);
  if (!layer) return;
  const std::shared_ptr<IMSelection> selection = this->selection();
  CGPoint origin = CGPointZero;
  const std::shared_ptr<UIImage> image = layer->copySelection(selection.get(), &origin);
  const NSAny png = image ? UIImagePNGRepresentation(image) : NSAny();
  if (!png.isData() || png.bytes().empty()) {
    im_log("Copy: the layer's pixels could not be made into an image");
    return;
  }
  const float xy[2] = {float(origin.x), float(origin.y)};
  std::vector<UIPasteboard::Item> items = {
      {{UIPasteboardTypePNG, pngThroughTempFile(png)}},
      {{kTypeUuid, NSAny(_uuid.value_or(""))}},
      {{kTypeXY, NSAny::data(xy, sizeof xy)}},
  };
  if (_stats->getValue(kStatImportedImages) == 0) items.push_back({{kTypeNil, NSAny::boolean(true)}});
  UIPasteboard::generalPasteboard()->setItems(std::move(items));
}

// Pixels are cleared only once they are on the pasteboard.
void SketchView::pasteboardCut() {
  const long copies = UIPasteboard::generalPasteboard()->changeCount();
  pasteboardCopy();
  if (!isLayerInUse(_activeLayer) || UIPasteboard::generalPasteboard()->changeCount() == copies) return;
  pushFullLayerUndo(_activeLayer, "Cut");
  const std::shared_ptr<IMSelection> selection = this->selection();
  if (selection && selection->active()) _layers[_activeLayer]->clearWithMask(*selection);
  else _layers[_activeLayer]->clear();
  dirtyLayer(_activeLayer);
  setNeedsDisplay();
}

void SketchView::pasteboardPaste() {
  const std::shared_ptr<UIPasteboard> board = UIPasteboard::generalPasteboard();
  const NSAny uuidValue = firstValue(*board, kTypeUuid);
  std::string uuid;
  if (uuidValue.isString()) uuid = uuidValue.string();
  else if (uuidValue.isData()) uuid.assign(uuidValue.bytes().begin(), uuidValue.bytes().end());
  bool fromSketch = !uuid.empty() && (uuid == _uuid || uuid == _uuidSlot);
  if (!uuid.empty() && _uuidsPast)
    for (const std::string& past : *_uuidsPast) fromSketch = fromSketch || past == uuid;
  const bool mayBeImported = firstValue(*board, kTypeNil).isNil();
  float xy[2] = {0, 0};
  const NSAny offset = firstValue(*board, kTypeXY);
  if (offset.isData() && offset.bytes().size() == sizeof xy) std::memcpy(xy, offset.bytes().data(), sizeof xy);
  else if (!offset.isNil()) im_log("Paste: an offset of %zu bytes ignored", offset.isData() ? offset.bytes().size() : 0);
  const std::shared_ptr<UIImage> image = clipImage(*board);
  if (!image) return;

  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  auto done = std::make_shared<SketchViewBlock>([weak, image, fromSketch, mayBeImported] {
    auto self = weak.lock();
    if (!self) return;
    const std::shared_ptr<SketchStats>& stats = self->_stats;
    if (mayBeImported && (stats->getValue(kStatImportedImages) == 0 || !fromSketch)) {
      stats->performAction(kStatImportedImages);
      stats->imageAdd(image);
    }
    stats->performAction(fromSketch ? kStatPasteFromSketch : kStatPasteFromElsewhere);
  });
  NSAny info = NSAny::dictionary({{"image", NSAny::object(image)}, {"description", NSAny("Paste")},
                                  {"done_cb", NSAny::object(done)}});
  if (xy[0] != 0 || xy[1] != 0) {
    info.setObject(NSAny(xy[0]), "x");
    info.setObject(NSAny(xy[1]), "y");
  }
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppTransformNotification, info);
}
