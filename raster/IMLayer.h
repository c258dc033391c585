#pragma once
// One raster layer of the canvas: a grid of square tiles of which only the
// tiles holding pixels exist, plus the properties the compositor and the
// layer panels read (blend key, opacity, visibility, name, colour tag,
// thumbnail, text data).
//
// Slot index x + y × xTiles, y from the top; layer pixels have their origin
// at the top-left corner and y grows downward. An empty slot is transparent
// black. Tiles along the right and bottom edges are full squares; their
// pixels beyond the layer's size are ignored by bounds, masks and exports.
//
// changeIndex rises on every change of the pixels or the grid (readers
// compare it for equality only); a tile's tileId drops to 0 whenever its
// pixels may have changed. CPU writes release tiles that became all zero.
// Main thread only, apart from the row export.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gpu/gpu_metal.h"
#include "platform/cg/cg_context.h"
#include "platform/cg/cg_geometry.h"
#include "platform/foundation/ns_any.h"
#include "raster/IMLayerTiled.h"
#include "raster/SketchLayerTile.h"

class IMFileFlushes;
class IMIdManager;
class IMLayerTiledAhead;
class IMLayerTextData;
class IMSelection;
class UIColor;
class UIImage;
struct IMTileLoad;
struct png_struct_def;
struct png_info_def;

// Layer blend keys: 0 "Normal" … 15 "Luminosity", and 20 "On" (clipped to
// the layer below).
enum : int32_t { IMLayerBlendOn = 20 };

// "text" for a non-zero layer type, "raster" for 0.
const char* im_layer_type_name(int64_t type);
// True when the string is "text" (null is false).
bool im_layer_type_is_text(const char* type);
// The name of a layer blend key; nullptr for a value that is not a key.
const char* im_layer_blend_name(int32_t blendMode);

class IMLayer {
 public:
  IMLayer(CGSize size, uint32_t tileSize);
  IMLayer(const IMLayer&) = delete;
  IMLayer& operator=(const IMLayer&) = delete;

  // Properties (setting one leaves changeIndex alone).
  bool textHiddenForEditing() const { return _textHiddenForEditing; }
  void setTextHiddenForEditing(bool hidden) { _textHiddenForEditing = hidden; }
  bool visible() const { return _visible; }
  void setVisible(bool visible) { _visible = visible; }
  int32_t blendMode() const { return _blendMode; }
  void setBlendMode(int32_t blendMode) { _blendMode = blendMode; }
  uint32_t changeIndex() const { return _changeIndex.load(std::memory_order_relaxed); }
  void setChangeIndex(uint32_t changeIndex) { _changeIndex = changeIndex; }
  float opacity() const { return _opacity; }
  void setOpacity(float opacity) { _opacity = opacity; }
  int32_t tempIndex() const { return _tempIndex; }
  void setTempIndex(int32_t tempIndex) { _tempIndex = tempIndex; }
  uint32_t tileSize() const { return _tileSize; }
  int32_t xTiles() const { return _xTiles; }
  int32_t yTiles() const { return _yTiles; }
  // Colour tag and user name; nullopt stands for nil.
  const std::optional<std::string>& color() const { return _color; }
  void setColor(std::optional<std::string> color) { _color = std::move(color); }
  const std::optional<std::string>& name() const { return _name; }
  void setName(std::optional<std::string> name) { _name = std::move(name); }
  const std::shared_ptr<IMLayerTextData>& textData() const { return _textData; }
  void setTextData(std::shared_ptr<IMLayerTextData> textData) { _textData = std::move(textData); }
  const std::shared_ptr<UIImage>& thumbnail() const { return _thumbnail; }
  void setThumbnail(std::shared_ptr<UIImage> thumbnail) { _thumbnail = std::move(thumbnail); }
  int64_t type() const { return _type; }
  void setType(int64_t type) { _type = type; }
  CGSize size() const { return _size; }

  // A text layer becomes a raster layer with the same pixels.
  void convertToRaster();
  // The dictionary form the layer panels read (8 keys).
  NSAny toJSON() const;
  // The tile's rectangle in y-up coordinates.
  CGRect cgRectForTileX(uint32_t x, uint32_t y) const;

  // Tile access.
  std::shared_ptr<SketchLayerTile> getTileX(uint32_t x, uint32_t y) const;
  // The same without a reference of its own: valid while the layer keeps
  // the tile (for comparing and reading at once).
  SketchLayerTile* peekTileX(uint32_t x, uint32_t y) const {
    return x < uint32_t(_xTiles) && y < uint32_t(_yTiles) ? slot(x, y).get() : nullptr;
  }
  std::shared_ptr<SketchLayerTile> getOrCreateTileX(uint32_t x, uint32_t y);
  void createTileX(uint32_t x, uint32_t y);
  bool isTileEmptyX(uint32_t x, uint32_t y) const;
  CGContextRef lockTileX(uint32_t x, uint32_t y);
  void unlockTileX(uint32_t x, uint32_t y, bool modified);
  gpu_texture getGpuTextureForTile(uint32_t x, uint32_t y);
  void transformContext(const CGContextRef& context, uint32_t x, uint32_t y) const;
  uint32_t getNonEmptyTileCount() const;
  void syncCpuIfDirty();
  void trimMemory();

  // Change marks.
  void dirtyTileX(uint32_t x, uint32_t y);
  void dirtyTilesInRect(CGRect rect);
  // Frees an all-zero tile; YES when the slot is empty afterwards.
  bool checkFreeEmptyTileX(uint32_t x, uint32_t y);

  // Clearing.
  void clear();
  void clearTileX(uint32_t x, uint32_t y);
  void clearRect(CGRect rect);
  // Moves every tile toward transparent where the selection's mask is set,
  // on the GPU; emptied tiles stay allocated.
  void clearWithMask(const IMSelection& selection);

  // Bits in and out (premultiplied BGRA, rows top-down; rectangles inside
  // the grid).
  void getBitsInRect(CGRect rect, uint32_t* pixels) const;
  void getBitsInRect(CGRect rect, uint32_t* pixels, size_t stride) const;
  void setBits(const uint32_t* pixels, CGRect rect);
  // Null pixels clear the rectangle.
  void setBits(const uint32_t* pixels, CGRect rect, size_t bytesPerRow);
  // The whole layer from a width × height image; with yDown NO its first
  // row is the layer's bottom row.
  void setBits(const uint32_t* pixels, size_t bytesPerRow, bool yDown);
  // Hands the layer to `block` one row at a time as 8-bit straight-alpha
  // RGBA (or BGRA), width pixels; the row memory is reused between calls.
  void exportRowsWithBlock(const std::function<void(uint32_t row, const uint8_t* pixels)>& block, bool reverse,
                           bool rgba);
  // width × height bytes: 255 where the pixel's alpha is non-zero.
  std::vector<uint8_t> getSelectionMask() const;

  // Queries.
  bool isEmpty() const;
  // No existing tile meets the rectangle (pixels are not looked at).
  bool isRectEmpty(CGRect rect) const;
  // Tight bounds of the non-zero pixels, or the null rectangle.
  CGRect getBounds() const;

  // Layer transfer (both layers have the same grid).
  void copyTilesFromLayer(const IMLayer& other);
  void snagTilesFromLayer(IMLayer& other);

  // ---- Fills (changeIndex rises with each) ----
  // Every tile becomes the colour (taken as premultiplied components), on
  // the GPU; every tile exists afterwards.
  void fillWithColor(const std::shared_ptr<UIColor>& color);
  // A layer-sized image; with flip, image row r becomes layer row
  // height − 1 − r.
  void fillWithImage(const CGImageRef& image, bool verticalFlip);
  // Existing tiles move toward the layer-sized image where the mask is set.
  void fillWithImage(const CGImageRef& image, const IMSelection& maskedBy);
  // A layer-sized image copied on the GPU; tile ids are left alone.
  void fillWithImage(const std::shared_ptr<UIImage>& image);
  // The image fitted and centred, turned by the status-bar orientation.
  void fillWithScaledImage(const std::shared_ptr<UIImage>& image);
  // The image fitted and centred; with autoRotate, turned a quarter when its
  // orientation differs from the layer's.
  void fillWithScaledImageAlt(const std::shared_ptr<UIImage>& image, bool autoRotate);
  // The image repeated from each tile's top-left corner.
  void fillWithTiledImage(const CGImageRef& image);
  void debugTestPattern();
  // The fit rule of the scaled fills: (w, h) fitted into (W, H), in single
  // precision.
  static CGSize fitSize(CGSize image, CGSize box);

  // ---- Images and detiling ----
  std::shared_ptr<IMGraphicsBuffer> deTileToBufferWithBounds(CGRect rect, bool checker, uint64_t options,
                                                             gpu_cmdbuf cmds);
  std::shared_ptr<IMGraphicsBuffer> deTileToHalfTextureWithBounds(CGRect rect, bool checker, gpu_cmdbuf cmds);
  std::shared_ptr<UIImage> createImageWithSize(CGSize size, bool tightBounds, bool checker);
  // The selected pixels (or the content) as an image and its top-left corner.
  std::shared_ptr<UIImage> copySelection(const IMSelection* selection, CGPoint* origin);
  // Moves the target's tiles toward this layer's pixels where the mask is set.
  void copySelection(const IMSelection& selection, IMLayer& toLayer);
  // `first` gets the selected pixels, `second` the rest; this layer is kept.
  void selectionSplitTo(std::shared_ptr<IMLayer>* first, std::shared_ptr<IMLayer>* second,
                        const IMSelection& selection);

  // ---- Geometry (every tile afterwards is new) ----
  void cropTo(CGRect rect);
  // Filter 0 re-centres without resampling; 1 box, 2 triangle, 3 cubic
  // B-spline, 4 Mitchell, anything else cubic B-spline.
  void resize(CGSize size, int32_t filter, const std::function<void(float)>& progress);

  // ---- Files ----
  // Writes the layer as an RGBA PNG (top row first when yDown); the file at
  // `path` is replaced only when the whole PNG was written.
  bool pngSave(const std::string& path, bool yDown, const std::function<void(float)>& progress, bool flush);
  // The same PNG into `out`; false (and `out` empty) when it could not be made.
  bool pngEncode(NSBytes& out, bool yDown, const std::function<void(float)>& progress);
  // Fills an empty layer from a PNG of exactly its size.
  bool pngLoad(const NSBytes& data, bool upsideDown);
  // A PNG, any image the platform decodes, or a raw block of pixels.
  void loadFromData(const NSBytes& data);
  // The tile grid as it is now (the tiles shared, not copied). Taken on the
  // thread that changes the layer, it lets another thread save the tiles
  // without reading the grid while it changes.
  using TileGrid = std::vector<std::shared_ptr<SketchLayerTile>>;
  TileGrid tileGrid() const { return _buffers; }
  // Writes a file for every tile changed since the last save (mode 0 raw,
  // 1 snappy, 2 LZ4) and fills the mapping; NO after a write error (a
  // tile whose file failed keeps no id, so the next save writes it again).
  // `grid` is a tileGrid() taken earlier on the layer's own thread; without
  // one the grid is read here, so the call must then run on that thread.
  bool tiledSaveTo(const std::string& folder, uint32_t layerIndex, NSAny& mapping, uint64_t options,
                   IMIdManager& manager, const TileGrid* grid = nullptr);
  // Writes a file for each of `tiles` (the layer's, taken earlier) that
  // has no id yet and gives it one, as tiledSaveTo() does; the ids of the
  // others are marked used. With `ahead`, the bytes workers made of some
  // of them are taken from there. Every file is flushed before this
  // returns, but with `later` the files each writing thread wrote last (up
  // to a batch) are left there, for the caller to flush beside its own.
  bool writeUnsavedTiles(const std::string& folder, const std::vector<SketchLayerTile*>& tiles, uint64_t options,
                         IMIdManager& manager, IMLayerTiledAhead* ahead = nullptr, IMFileFlushes* later = nullptr);
  // Reads the tiles the mapping names; false when any named tile file is
  // missing or does not decode (that tile stays empty).
  bool tileLoadFrom(const std::string& folder, uint32_t layerIndex, const NSAny& mapping, uint64_t options,
                    IMIdManager& manager);
  void markUsedTileIds(IMIdManager& manager) const;
  // The tiles as the next tiled save needs them (see IMLayerSaveTiles),
  // the changed ones' CPU side brought up to date. Taken on the layer's
  // own thread.
  IMLayerSaveTiles saveTiles();

  // ---- Text ----
  // Redraws the tiles from the layer's own text data.
  CGRect rasterizeText();
  // Redraws the tiles from the data; the rectangle the text covers, or null.
  CGRect rasterizeTextData(const IMLayerTextData& data);

 private:
  std::shared_ptr<SketchLayerTile>& slot(uint32_t x, uint32_t y) { return _buffers[x + y * uint32_t(_xTiles)]; }
  const std::shared_ptr<SketchLayerTile>& slot(uint32_t x, uint32_t y) const {
    return _buffers[x + y * uint32_t(_xTiles)];
  }
  CGRect tileRect(uint32_t x, uint32_t y) const;
  void setBitsInTile(const uint32_t* pixels, CGRect rect, size_t bytesPerRow, uint32_t x, uint32_t y);
  void exportTileRow(uint32_t row, uint8_t* copy, std::vector<uint8_t>& present);
  void fillTileFromImage(const CGImageRef& image, bool flip, uint32_t x, uint32_t y);
  void fillFromBitmap(const CGContextRef& bitmap);
  void replaceGrid(CGSize size);
  std::vector<uint32_t> readWholeLayer() const;
  void refillTileLoads(std::vector<std::unique_ptr<IMTileLoad>>& pool);
  void readPngTileRow(png_struct_def* png, uint32_t row, bool upsideDown, uint8_t* rowBuffer,
                      std::vector<std::unique_ptr<IMTileLoad>>& pool, std::vector<std::unique_ptr<IMTileLoad>>& work);
  bool readPng(png_struct_def* png, png_info_def* info, bool upsideDown);
  void convertLoadedTiles();
  void tileContent(SketchLayerTile& tile, uint32_t* out) const;
  std::span<const uint8_t> tileFileBytes(SketchLayerTile& tile, uint64_t options) const;
  friend class IMLayerTiledAhead;  // makes tiles' file bytes ahead of a save
  bool writeNewTiles(const std::string& folder, const std::vector<SketchLayerTile*>& todo, IMIdManager& manager,
                     uint64_t options, uint32_t start, IMLayerTiledAhead* ahead, IMFileFlushes* later);
  using WriteTileFile = std::function<void(SketchLayerTile&, std::span<const uint8_t>)>;
  void writeMadeAhead(const std::vector<SketchLayerTile*>& todo, IMLayerTiledAhead& ahead, uint64_t options,
                      uint32_t start, const WriteTileFile& write);
  bool loadTileFile(SketchLayerTile& tile, const std::string& path, uint64_t options);

  std::vector<std::shared_ptr<SketchLayerTile>> _buffers;
  bool _textHiddenForEditing = false;
  bool _visible = false;
  int32_t _blendMode = 0;
  // Read without a lock by the tiled save's workers.
  std::atomic<uint32_t> _changeIndex{0};
  float _opacity = 0;
  int32_t _tempIndex = 0;
  uint32_t _tileSize;
  int32_t _xTiles, _yTiles;
  std::optional<std::string> _color, _name;
  std::shared_ptr<IMLayerTextData> _textData;
  std::shared_ptr<UIImage> _thumbnail;
  int64_t _type = 0;
  CGSize _size;
};
