/*
 * Runs a flood fill on CPU bitmaps and reports where it landed. The tap point is moved into the
 * tested image, the threshold is scaled to byte units, and flood_fill writes the mask and hands
 * back the region's box, which becomes the invalidate rectangle. The return value is read from the
 * layer even when the merged image was the one tested.
 */
#include "brushes/tools/BrushFill.h"

#include <algorithm>
#include <cmath>

#include "brushes/settings/BrushFillSettings.h"
#include "brushes/tools/flood_fill.h"
#include "platform/cg/cg_bitmap_context.h"

namespace {

bool image_of(const CGContextRef& ctx, flood_fill_image* img) {
  if (!ctx || CGBitmapContextGetBitsPerPixel(ctx) != 32 || !CGBitmapContextGetData(ctx)) return false;
  img->pixels = CGBitmapContextGetData(ctx);
  img->width = int(CGBitmapContextGetWidth(ctx));
  img->height = int(CGBitmapContextGetHeight(ctx));
  img->bytesPerRow = CGBitmapContextGetBytesPerRow(ctx);
  return img->width > 0 && img->height > 0;
}

int seed_coordinate(double v, int size) {
  if (!(v > 0)) return 0;  // NaN and negatives go to the first pixel
  // The limit is applied in double before the cast, so a huge coordinate can't overflow int: 250.7
  // in an image 100 pixels wide gives 99.
  return int(std::min(std::trunc(v), double(size - 1)));
}

uint32_t pixel_at(const flood_fill_image& img, int x, int y) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(img.pixels) + size_t(y) * img.bytesPerRow)[x];
}

}  // namespace

BrushFill::BrushFill() : _settings(BrushSettingsBase::make<BrushFillSettings>()) {}

std::shared_ptr<BrushSettingsBase> BrushFill::getSettings() { return _settings; }

float BrushFill::getOpacity() { return _settings->opacity(); }

bool BrushFill::testsAgainstAllLayers() const { return _settings->allLayers(); }

bool BrushFill::floodFill(uint8_t* mask, const CGContextRef& layer, const CGContextRef& test, CGPoint at,
                          bool eraseMode) {
  flood_fill_image layerImg{}, tested{};
  if (!mask || !image_of(layer, &layerImg)) return false;
  // A failed image_of may leave tested partly set; this assignment replaces it whole.
  if (!(_settings->allLayers() && image_of(test, &tested))) tested = layerImg;
  const int threshold = int(_settings->threshold() * 255);
  const int x = seed_coordinate(at.x, tested.width), y = seed_coordinate(at.y, tested.height);
  const bool transparent =
      pixel_at(layerImg, std::min(x, layerImg.width - 1), std::min(y, layerImg.height - 1)) == 0;
  flood_fill_box box{};
  flood_fill(tested, x, y, threshold, eraseMode ? 0 : 255, mask, &box);
  // The box's maxima are inclusive, hence the + 1: columns 10 to 14 give width 5, and the growth
  // below makes that 8 to 17.
  const CGRect bounds = CGRectMake(box.minX, box.minY, box.maxX - box.minX + 1, box.maxY - box.minY + 1);
  _finalInvalidateRect =
      CGRectIntersection(CGRectInset(bounds, -2, -2), CGRectMake(0, 0, tested.width, tested.height));
  return transparent;
}
