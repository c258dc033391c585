// Growing, shrinking and bordering the selection through the signed
// distance from its edge.
#include <cmath>

#include "raster/IMSelection.h"
#include "raster/im_selection_distance.h"
#include "raster/im_selection_tile.h"

namespace {

float expandValue(float d, float a) { return std::floor(im_selection_smoothstep((d + a + 1.5f) / 3.0f) * 255.0f); }

float borderValue(float d, float w) {
  return std::floor((1.0f - im_selection_smoothstep((std::fabs(d) - (w - 1.5f)) / 3.0f)) * 255.0f);
}

}  // namespace

std::vector<float> IMSelection::flattenMask() const {
  const CGRect canvas = CGRectMake(0, 0, uint32_t(_size.width), uint32_t(_size.height));
  const std::vector<uint8_t> mask = getMaskFromRect(canvas);
  std::vector<float> values(mask.size());
  for (size_t i = 0; i < mask.size(); i++) values[i] = float(mask[i]) * 0.003921569f;
  return values;
}

// Every existing slot, and every empty slot that meets `region`, gets the
// value of each canvas pixel from its distance; pixels beyond the canvas 0.
void IMSelection::applyEdgeFunction(const std::vector<float>& distance, CGRect region, float (*value)(float, float),
                                    float argument) {
  ensureTiles();
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height);
  for (uint32_t ty = 0; ty < _yTiles; ty++) {
    for (uint32_t tx = 0; tx < _xTiles; tx++) {
      CGRect tileRect = CGRectMake(CGFloat(tx) * _tileSize, CGFloat(ty) * _tileSize, _tileSize, _tileSize);
      if (!slot(tx, ty) && !CGRectIntersectsRect(tileRect, region)) continue;
      im_selection_tile_bytes(*takeTile(tx, ty), true, [&](uint8_t* bytes, size_t stride) {
        for (uint32_t y = 0; y < _tileSize; y++) {
          uint32_t cy = ty * _tileSize + y;
          for (uint32_t x = 0; x < _tileSize; x++) {
            uint32_t cx = tx * _tileSize + x;
            bool inside = cx < width && cy < height;
            bytes[size_t(y) * stride + x] = inside ? uint8_t(value(distance[size_t(cy) * width + cx], argument)) : 0;
          }
        }
      });
    }
  }
  rebuildOutline();
}

// The region of empty slots worth filling: the bounds grown by how far the
// new edge reaches beyond the old one. Empty bounds touch existing tiles only.
static CGRect reachRegion(CGRect bounds, float reach, CGSize size) {
  if (CGRectIsEmpty(bounds)) return CGRectNull;
  CGRect grown = CGRectInset(bounds, -reach, -reach);
  return CGRectIntegral(CGRectIntersection(grown, CGRectMake(0, 0, size.width, size.height)));
}

void IMSelection::expand(float pixels) {
  std::vector<float> d = im_selection_distance_field(flattenMask(), uint32_t(_size.width), uint32_t(_size.height));
  applyEdgeFunction(d, reachRegion(_bounds, pixels + 1.5f, _size), expandValue, pixels);
}

void IMSelection::border(float width) {
  std::vector<float> d = im_selection_distance_field(flattenMask(), uint32_t(_size.width), uint32_t(_size.height));
  applyEdgeFunction(d, reachRegion(_bounds, width + 1.5f, _size), borderValue, width);
}
