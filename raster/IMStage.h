#pragma once
// The stroke stage: the surface a stroke is painted on before it becomes
// part of a layer. It covers the canvas with its own tiles, made only where
// paint lands, and queues stamps so that many of them cost one GPU pass per
// tile: a stamp queue (coverage) and a colour queue, both drawn with one
// registered stamp texture. It mirrors what it draws across the canvas's
// centre lines when asked, tracks the rectangles it touched, and owns the
// selection mask that clips its drawing. The process-wide stamp registry
// lives here too. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "gpu/gpu_metal.h"
#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_geometry.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/im_stage.h"

#include <functional>

class IMLayer;
class IMSelection;
class IMTexture;

// One prepared buffer of quads to draw with a nib (the pens' quad buffers):
// `quads` records of four corners {x, y, opacity} (48 bytes) at offset 0 of
// `buffer`, covering `bounds`; options with value 1 or 2 in the low bits
// name other quad kinds (drawn into colour tiles), 0 coverage dabs. Only
// records `first` and later are drawn (coverage dabs; `bounds` then covers
// those).
struct IMStageQuads {
  gpu_buffer buffer{0};
  uint32_t quads = 0;
  uint64_t options = 0;
  CGRect bounds = CGRectNull;
  uint32_t first = 0;
};

// The block a brush draws a stage tile with: the open render encoder, the
// transform from canvas pixels to the tile's clip space (tile row 0 at
// y = -1, as the stamp uniforms) and the tile's rectangle in canvas pixels.
using IMStageTileBlock =
    std::function<void(gpu_encoder enc, const CGAffineTransform& transform, CGRect tileRect)>;
// Whether the block would draw anything through that transform: a tile
// that holds paint already and that no image of the rectangle reaches gets
// no pass (its painted area still grows with the rectangle).
using IMStageTileTest = std::function<bool(const CGAffineTransform& transform)>;

// Draws quads of kind 1 (the bristle brush's segments, whose engine lives
// above the raster engine and registers this): the open render encoder,
// the nib, the buffer and byte offset of the records, the tile's 40-byte
// vertex block (tile origin, tile size, transform) and the quad count.
using IMStageQuadDrawer = void (*)(gpu_encoder enc, gpu_texture nib, gpu_buffer vb, uint32_t offset,
                                   const void* uniforms, uint32_t quads);
void im_stage_set_bristle_drawer(IMStageQuadDrawer drawer);

class IMStageTile : public IMGraphicsBuffer {
 public:
  IMStageTile(CGSize size, uint64_t options) : IMGraphicsBuffer(size, options) {}
  bool highPrecision() const { return (options() & 6) != 0; }
  bool singleChannel() const { return (options() & 1) != 0; }
  // The free-list key of the tile: high precision + 2 × colour.
  int formatKey() const { return (highPrecision() ? 1 : 0) + (singleChannel() ? 0 : 2); }

  // Widens the painted rectangle by `local` (tile pixels).
  void markPainted(CGRect local) { _painted = CGRectUnion(_painted, local); }
  // The part of the tile that may differ from blank, whole pixels inside the tile.
  CGRect paintedRect() const;

  bool _blank = true;  // the pixels carry no paint and are not to be read
  CGRect _painted = CGRectNull;  // tile pixels written since the tile was blank
};

class BufferStamp {
 public:
  CGRect _bounds;
  CGSize _dims;
  std::unique_ptr<IMTexture> _imTexture;
};

class IMStage {
 public:
  static constexpr uint32_t kQueueVertices = 32768;

  IMStage(CGSize size, uint32_t tileSize);
  ~IMStage();
  IMStage(const IMStage&) = delete;
  IMStage& operator=(const IMStage&) = delete;

  CGSize size() const { return _size; }
  uint32_t tileSize() const { return _tileSize; }
  int32_t xTiles() const { return _xTiles; }
  int32_t yTiles() const { return _yTiles; }
  std::shared_ptr<IMSelection> selection() const { return _selection; }
  void setSelection(std::shared_ptr<IMSelection> selection) { _selection = std::move(selection); }
  float viscosity() const { return _viscosity; }
  void setViscosity(float v) { _viscosity = v; }
  bool linearBlend() const { return _linearBlend; }
  void setLinearBlend(bool v) { _linearBlend = v; }
  bool layerShadowing() const { return _layerShadowing; }
  bool mirroringHorizontal() const { return _mirrorHorizontal; }
  bool mirroringVertical() const { return _mirrorVertical; }
  void setMirroringHorizontal(bool horizontal, bool vertical) {
    _mirrorHorizontal = horizontal;
    _mirrorVertical = vertical;
  }

  // ---- tiles ----
  std::shared_ptr<IMStageTile> getTileX(uint32_t x, uint32_t y, bool color, bool highPrecision,
                                        bool create);
  // nil for an empty slot or a blank tile; reports colour tiles, blank or not.
  std::shared_ptr<IMStageTile> tileAtX(uint32_t x, uint32_t y, bool* isColor);
  // The tile at (x, y) for a brush that paints onto a copy of the layer:
  // an existing tile as it is, else a colour high-precision tile holding the
  // layer's pixels there (or cleared where the layer has none).
  std::shared_ptr<IMStageTile> shadowLayer(IMLayer* layer, uint32_t x, uint32_t y, gpu_cmdbuf cmds);
  void clear();
  void clear(CGRect rect);
  void trimMemory();

  // ---- stamp registry (shared by all stages) ----
  static uint32_t stampCreateFromBytes(const uint8_t* const* levels, uint32_t levelCount,
                                       uint32_t width, uint32_t height, bool repeat);
  void stampFree(uint32_t stampId);
  static IMTexture* textureForStamp(uint32_t stampId);

  // ---- queued drawing; each returns the rectangle touched (all passes) ----
  CGRect stamp(uint32_t stampId, float alpha, float x, float y, CGSize scale, float angle,
               float pattern, float patternX, float patternY);
  CGRect stamp(uint32_t stampId, float alpha, float x, float y, CGSize scale, float angle);
  CGRect stamp(uint32_t stampId, float red, float green, float blue, float alpha, float x,
               float y, CGSize scale, float angle);
  // Records of 7 floats: x, y, size, red, green, blue, alpha.
  CGRect stampBulk(uint32_t stampId, uint32_t count, const float* records, float scale);
  // Redraws the prepared quad buffers with the nib into every tile of the
  // rectangle (and its mirror images), clearing the rectangle first when
  // `clear` is set; on the given command buffer, or on one begun and
  // committed here.
  void stamp(IMTexture& nib, const std::vector<IMStageQuads>& quads, CGRect rect, bool clear, gpu_cmdbuf cmds);
  void stamp(IMTexture& nib, const std::vector<IMStageQuads>& quads, CGRect rect, bool clear) {
    stamp(nib, quads, rect, clear, gpu_cmdbuf{0});
  }

  // ---- flushing ----
  void flush();
  void flushWithCmds(gpu_cmdbuf cmds);
  void flushGpuWithCmds(gpu_cmdbuf cmds);

  // ---- brush-rendered tiles ----
  // Lets a brush draw into every stage tile of the rectangle (and of its
  // mirror images) with its own pipeline; with a layer, into copies of the
  // layer's tiles.
  void renderToEachTileInRect(CGRect rect, IMLayer* layer, bool colored, gpu_cmdbuf cmds,
                              const IMStageTileBlock& block, const IMStageTileTest& reaches = nullptr);

  // ---- rectangles and mirroring ----
  CGRect bufferRect() const { return _rect; }
  // Replaces the painted rectangle (the coverage buffer and queued text set
  // it outright rather than growing it).
  void setBufferRect(CGRect rect) {
    _rect = rect;
    _partsKnown = false;
  }
  // The painted rectangle as the parts it grew by, nearby ones merged (they
  // cover bufferRect()'s painted pixels with far fewer of its unpainted
  // ones); empty where they are not known (set outright, layers copied in,
  // too many parts).
  std::span<const CGRect> bufferParts() const {
    return _partsKnown ? std::span<const CGRect>(_parts) : std::span<const CGRect>();
  }
  CGRect rectWithoutMirroring() const { return _rectNoMirror; }
  void tempAddRect(CGRect rect);
  uint32_t mirrorPasses() const;
  CGAffineTransform mirrorTransformForPass(uint32_t pass) const;
  void mirrorPosition(float* x, float* y, CGSize* scale, uint32_t pass) const;
  CGRect expandRectForMirroring(CGRect rect) const;

  // ---- queue state (for the compositor and tests) ----
  uint32_t queuedStampVertexCount() const { return _qVertCount; }
  uint32_t queuedColorVertexCount() const { return _qColorVertCount; }
  const im_stamp_vertex_s* queuedStampVertices() const { return _qVerts.data(); }
  const im_color_vertex_s* queuedColorVertices() const { return _qColorVerts.data(); }
  uint32_t queuedStamp() const { return _qStamp; }

 private:
  std::shared_ptr<IMStageTile>& slot(uint32_t x, uint32_t y);
  void retire(std::shared_ptr<IMStageTile>& slot);
  void addQuadRect(CGRect quad, bool firstPass);
  void addPart(CGRect rect);
  // The corners of one stamp's quad at (x, y) for a mirror pass.
  void placeQuad(const BufferStamp& stamp, float x, float y, CGSize scale, float c, float s,
                 uint32_t pass, float (&xs)[4], float (&ys)[4]) const;
  void drawQueue(gpu_cmdbuf cmds, BufferStamp& stamp, bool colour, uint32_t vertexCount);

  gpu_buffer _gpuVb = {0};
  bool _mirrorHorizontal = false;
  bool _mirrorVertical = false;
  gpu_texture _msaaTexture[2] = {{0}, {0}};
  CGRect _rect = CGRectNull;
  std::vector<CGRect> _parts;  // of _rect, while _partsKnown
  bool _partsKnown = true;
  CGRect _lastPart = CGRectNull;  // the rectangle added last
  double _partCovers = 0;         // pixels the last part's updates cover
  CGRect _rectNoMirror = CGRectNull;
  CGSize _size;
  uint32_t _tileSize;
  std::vector<std::shared_ptr<IMStageTile>> _tiles;  // null is the placeholder
  std::vector<std::shared_ptr<IMStageTile>> _tileCache[4];
  int32_t _xTiles = 0;
  int32_t _yTiles = 0;
  CGRect _qRect = CGRectNull;
  uint32_t _qStamp = 0;
  [[maybe_unused]] uint32_t _qPattern = 0;
  [[maybe_unused]] float _qPatternScale = 0.0f;
  std::vector<im_stamp_vertex_s> _qVerts;
  uint32_t _qVertCount = 0;
  std::vector<im_color_vertex_s> _qColorVerts;
  uint32_t _qColorVertCount = 0;
  bool _layerShadowing = false;
  bool _linearBlend = false;
  float _viscosity = 0.0f;
  std::shared_ptr<IMSelection> _selection;
};
