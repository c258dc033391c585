// Cropping and resizing a layer; a text layer's transform follows its
// pixels.
#include <algorithm>
#include <vector>

#include "platform/cg/cg_affine_transform.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "raster/im_resize.h"

namespace {

// Appends `by` after the text's present transform, so the shift or scale acts in layer coordinates
// on top of what the text already has. A layer without text passes null and nothing happens.
void moveText(IMLayerTextData* text, CGAffineTransform by) {
  if (text) text->setTransform(CGAffineTransformConcat(text->transform(), by));
}

}  // namespace

// Copies all pixels into one block, rows of _size.width pixels without gaps, so that they outlive
// the tiles. An empty layer gives an empty vector, which cropTo and resize take as nothing to
// write back.
std::vector<uint32_t> IMLayer::readWholeLayer() const {
  std::vector<uint32_t> block;
  if (isEmpty()) return block;
  block.resize(size_t(_size.width) * size_t(_size.height));
  getBitsInRect(CGRectMake(0, 0, _size.width, _size.height), block.data());
  return block;
}

// Drops the layer's hold on its old tiles, so pixels must be read before this call. Tile counts
// round up: a width of 1000 with tiles of 256 gives 1255 / 256, cut to 4 columns. A tile size of 0
// gives an empty grid instead of a division by zero.
void IMLayer::replaceGrid(CGSize size) {
  _size = size;
  _xTiles = _tileSize ? int32_t((size.width + _tileSize - 1) / _tileSize) : 0;
  _yTiles = _tileSize ? int32_t((size.height + _tileSize - 1) / _tileSize) : 0;
  _buffers.assign(size_t(_xTiles) * size_t(_yTiles), nullptr);
}

void IMLayer::cropTo(CGRect rect) {
  const int64_t x = int64_t(rect.origin.x), y = int64_t(rect.origin.y);
  const int64_t w = int64_t(rect.size.width), h = int64_t(rect.size.height);
  const int64_t oldWidth = int64_t(_size.width), oldHeight = int64_t(_size.height);
  const std::vector<uint32_t> block = readWholeLayer();
  replaceGrid(CGSizeMake(CGFloat(w), CGFloat(h)));
  // Only the part of the new rectangle that lies on the old layer has pixels.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  // On a layer 100 wide, a crop with x = -10 and w = 50 gives x0 = 0 and x1 = 40, so 40 columns
  // land at column 10 of the new layer.
  const int64_t x1 = std::min(x + w, oldWidth), y1 = std::min(y + h, oldHeight);
  if (!block.empty() && x1 > x0 && y1 > y0)
    setBits(block.data() + y0 * oldWidth + x0, CGRectMake(CGFloat(x0 - x), CGFloat(y0 - y), CGFloat(x1 - x0),
                                                          CGFloat(y1 - y0)),
            size_t(oldWidth) * 4);
  moveText(_textData.get(), CGAffineTransformMakeTranslation(CGFloat(-x), CGFloat(-y)));
}

void IMLayer::resize(CGSize size, int32_t filter, const std::function<void(float)>& progress) {
  const int64_t oldWidth = int64_t(_size.width), oldHeight = int64_t(_size.height);
  const int64_t newWidth = int64_t(size.width), newHeight = int64_t(size.height);
  const std::vector<uint32_t> block = readWholeLayer();
  replaceGrid(size);
  if (block.empty()) return;
  if (filter == 0) {
    // Filter 0 keeps the pixels at their size and centres them. From 100 to 60 wide, u is -20: the
    // target is cut to 0..60 and the source starts at column 20.
    const int64_t u = (newWidth - oldWidth) / 2, v = (newHeight - oldHeight) / 2;
    const CGRect target = CGRectIntersection(CGRectMake(CGFloat(u), CGFloat(v), CGFloat(oldWidth), CGFloat(oldHeight)),
                                             CGRectMake(0, 0, size.width, size.height));
    if (!CGRectIsNull(target) && !CGRectIsEmpty(target))
      setBits(block.data() + std::max<int64_t>(0, -v) * oldWidth + std::max<int64_t>(0, -u), target,
              size_t(oldWidth) * 4);
    moveText(_textData.get(), CGAffineTransformMakeTranslation(CGFloat(u), CGFloat(v)));
    return;
  }
  std::vector<uint32_t> resampled(size_t(newWidth) * size_t(newHeight));
  im_resize_rgba8(reinterpret_cast<const uint8_t*>(block.data()), int(oldWidth), int(oldHeight),
                  reinterpret_cast<uint8_t*>(resampled.data()), int(newWidth), int(newHeight), filter, progress);
  setBits(resampled.data(), CGRectMake(0, 0, size.width, size.height));
  moveText(_textData.get(),
           CGAffineTransformMakeScale(CGFloat(newWidth) / CGFloat(oldWidth), CGFloat(newHeight) / CGFloat(oldHeight)));
}
