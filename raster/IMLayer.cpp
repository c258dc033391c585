#include "raster/IMLayer.h"

#include <cstring>

#include "gpu/im.h"
#include "platform/base/im_assert.h"
#include "platform/cg/cg_bitmap_context.h"
#include "raster/IMSelection.h"
#include "raster/IMTiling.h"

IMLayer::IMLayer(CGSize size, uint32_t tileSize)
    : _tileSize(tileSize),
      _xTiles(tileSize ? int32_t((size.width + tileSize - 1) / tileSize) : 0),
      _yTiles(tileSize ? int32_t((size.height + tileSize - 1) / tileSize) : 0),
      _size(size) {
  _buffers.resize(size_t(_xTiles) * size_t(_yTiles));
}

void IMLayer::convertToRaster() {
  if (_type == 0) return;
  _type = 0;
  _textData = nullptr;
  _changeIndex++;
}

CGRect IMLayer::cgRectForTileX(uint32_t x, uint32_t y) const {
  return CGRectMake(CGFloat(x) * _tileSize, _size.height - CGFloat(y + 1) * _tileSize, _tileSize, _tileSize);
}

CGRect IMLayer::tileRect(uint32_t x, uint32_t y) const {
  return CGRectMake(CGFloat(x) * _tileSize, CGFloat(y) * _tileSize, _tileSize, _tileSize);
}

std::shared_ptr<SketchLayerTile> IMLayer::getTileX(uint32_t x, uint32_t y) const {
  if (isTileEmptyX(x, y)) return nullptr;
  return slot(x, y);
}

std::shared_ptr<SketchLayerTile> IMLayer::getOrCreateTileX(uint32_t x, uint32_t y) {
  if (!slot(x, y)) {
    createTileX(x, y);
    _changeIndex++;
  }
  return slot(x, y);
}

void IMLayer::createTileX(uint32_t x, uint32_t y) {
  slot(x, y) = std::make_shared<SketchLayerTile>(CGSizeMake(_tileSize, _tileSize));
}

bool IMLayer::isTileEmptyX(uint32_t x, uint32_t y) const {
  return x >= uint32_t(_xTiles) || y >= uint32_t(_yTiles) || !slot(x, y);
}

CGContextRef IMLayer::lockTileX(uint32_t x, uint32_t y) {
  _changeIndex++;
  if (!slot(x, y)) createTileX(x, y);
  return slot(x, y)->lock();
}

void IMLayer::unlockTileX(uint32_t x, uint32_t y, bool modified) {
  auto& tile = slot(x, y);
  tile->unlockModified(modified);
  tile->setTileId(0);
}

gpu_texture IMLayer::getGpuTextureForTile(uint32_t x, uint32_t y) {
  _changeIndex++;
  if (!slot(x, y)) createTileX(x, y);
  slot(x, y)->setTileId(0);
  return slot(x, y)->gpuTexture();
}

void IMLayer::transformContext(const CGContextRef& context, uint32_t x, uint32_t y) const {
  CGContextTranslateCTM(context, -CGFloat(x) * _tileSize, -CGFloat(y) * _tileSize);
}

uint32_t IMLayer::getNonEmptyTileCount() const {
  uint32_t n = 0;
  for (const auto& tile : _buffers) n += tile != nullptr;
  return n;
}

void IMLayer::syncCpuIfDirty() {
  for (auto& tile : _buffers)
    if (tile) tile->syncCpuIfDirty();
}

void IMLayer::trimMemory() {
  for (auto& tile : _buffers)
    if (tile) tile->trimMemory();
}

void IMLayer::dirtyTileX(uint32_t x, uint32_t y) {
  if (isTileEmptyX(x, y)) return;
  slot(x, y)->setTileId(0);
  _changeIndex++;
}

void IMLayer::dirtyTilesInRect(CGRect rect) {
  bool reset = false;
  IMTiling::forEachTileInRect(
      rect, _tileSize, uint32_t(_xTiles), uint32_t(_yTiles),
      [&](uint32_t x, uint32_t y) {
        auto& tile = slot(x, y);
        if (!tile) return;
        reset |= tile->tileId() != 0;
        tile->setTileId(0);
      },
      IMTilingSerial);
  if (reset) _changeIndex++;
}

bool IMLayer::checkFreeEmptyTileX(uint32_t x, uint32_t y) {
  auto& tile = slot(x, y);
  if (!tile) return true;
  CGContextRef context = tile->lock();
  if (!context) return false;
  size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  IM_ASSERT(width == _tileSize && height == _tileSize);
  const uint8_t* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
  const size_t stride = CGBitmapContextGetBytesPerRow(context), rowBytes = size_t(_tileSize) * 4;
  bool zero = true;
  for (size_t row = 0; row < _tileSize && zero; row++) {
    const uint8_t* p = bytes + row * stride;
    zero = p[0] == 0 && std::memcmp(p, p + 1, rowBytes - 1) == 0;
  }
  tile->unlockModified(false);
  if (!zero) return false;
  _changeIndex++;
  tile = nullptr;
  return true;
}

void IMLayer::clearTileX(uint32_t x, uint32_t y) {
  _changeIndex++;
  slot(x, y) = nullptr;
}

void IMLayer::clear() {
  _changeIndex = 0;
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++)
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) clearTileX(x, y);
}

void IMLayer::clearRect(CGRect rect) {
  _changeIndex++;
  setBits(nullptr, rect);
}

void IMLayer::clearWithMask(const IMSelection& selection) {
  _changeIndex++;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("clear with mask");
  IMGraphicsBuffer clearTile(CGSizeMake(_tileSize, _tileSize), IMGraphicsBufferOptionGpuOnly);
  clearTile.clearWithCmdbuf(cmds);
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      auto tile = slot(x, y);
      auto mask = selection.maskForTileX(x, y);
      if (!tile || !mask) continue;
      im_tex_mask_lerp(cmds, tile->gpuTexture(), clearTile.gpuTexture(), mask->gpuTexture());
      tile->gpuAccessedWith(cmds);
      mask->gpuAccessedWith(cmds);
    }
  }
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

bool IMLayer::isEmpty() const { return getNonEmptyTileCount() == 0; }

bool IMLayer::isRectEmpty(CGRect rect) const {
  bool empty = true;
  IMTiling::forEachTileInRect(
      rect, _tileSize, uint32_t(_xTiles), uint32_t(_yTiles),
      [&](uint32_t x, uint32_t y) { empty &= !slot(x, y); }, IMTilingSerial);
  return empty;
}

void IMLayer::copyTilesFromLayer(const IMLayer& other) {
  _changeIndex++;
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("copy tiles");
  for (size_t i = 0; i < _buffers.size(); i++) {
    _buffers[i] = nullptr;
    if (i < other._buffers.size() && other._buffers[i]) _buffers[i] = other._buffers[i]->duplicateTileWithCmdbuf(cmds);
  }
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

void IMLayer::snagTilesFromLayer(IMLayer& other) {
  if (&other == this) return;
  _changeIndex++;
  for (size_t i = 0; i < _buffers.size() && i < other._buffers.size(); i++) _buffers[i] = std::move(other._buffers[i]);
  for (auto& tile : other._buffers) tile = nullptr;
}
