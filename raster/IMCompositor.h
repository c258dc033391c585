#pragma once
// The compositor: owns the canvas texture and the stroke stage, and turns
// the canvas's layers, the stroke in progress and the selection into
// pixels. A redraw recomposites the dirty rectangle tile by tile (white,
// then the visible layers bottom-up with the stage at the active layer,
// clipped by the selection); presenting brings a drawable up to date with
// the canvas texture, copying only what changed since that drawable last
// held it (every write to the canvas texture is recorded). Layer lists are arrays of layers (null entries are invisible),
// bottom first; tile size and grid come from the first entry. Main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "gpu/gpu_metal.h"
#include "platform/cg/ca_transform3d.h"
#include "platform/cg/cg_geometry.h"
#include "raster/IMCompositeCache.h"
#include "raster/IMDamageHistory.h"

class CAMetalDrawable;
class CAMetalLayer;
class IMGraphicsBuffer;
class IMLayer;
class IMStage;
class IMStageVector;
class MTLCommandBuffer;
class UIColor;

class IMCompositor {
 public:
  IMCompositor();
  ~IMCompositor();
  IMCompositor(const IMCompositor&) = delete;
  IMCompositor& operator=(const IMCompositor&) = delete;

  // A new stage and canvas texture when the size changes; nothing otherwise.
  void resize(CGSize size, uint32_t tileSize);

  // Shared: stroke parameters and brushes keep it while they paint; a
  // resize replaces it with a new one.
  const std::shared_ptr<IMStage>& stage() const { return _stage; }
  // The vector queue and coverage buffer of the stage.
  IMStageVector* stageVector() const { return _stageVector.get(); }
  // The same, for holders that keep it weakly (stroke parameters).
  const std::shared_ptr<IMStageVector>& sharedStageVector() const { return _stageVector; }
  gpu_texture texture() const { return _composite; }
  CGSize size() const { return _size; }
  void trimMemory();

  void applyBufferToLayer(IMLayer& layer, int32_t blend, const std::shared_ptr<UIColor>& color,
                          float opacity);

  // Recomposites the rectangle into the canvas texture on `cmds`.
  bool update(uint32_t count, IMLayer* const* layers, CGRect rect, int32_t accumBlend,
              const std::shared_ptr<UIColor>& accumColor, uint32_t accumLayer,
              float accumOpacity, gpu_cmdbuf cmds);
  // The same for each of the parts, recorded as one write of those parts:
  // drawables that lack it get the parts, not their bounds.
  void update(uint32_t count, IMLayer* const* layers, std::span<const CGRect> parts, int32_t accumBlend,
              const std::shared_ptr<UIColor>& accumColor, uint32_t accumLayer, float accumOpacity,
              gpu_cmdbuf cmds);

  // Draws the canvas texture into the drawable and schedules its
  // presentation on `cmds`; the caller commits. A drawable of the canvas's
  // size that held the canvas texture before gets only the rectangle
  // written since, and tells its layer what changed since the last frame.
  void presentToDrawable(const std::shared_ptr<CAMetalDrawable>& drawable, gpu_cmdbuf cmds);

  // Flattens the layers into the target layer's tiles ("composite to layer").
  void composite(uint32_t count, IMLayer* const* layers, IMLayer& toLayer,
                 const std::shared_ptr<UIColor>& matte);

  // The canvas colour at the point (edge pixels outside; white where clear).
  std::shared_ptr<UIColor> sampleColorAt(CGPoint point) const;

  // Recomposites the rectangle with the layer at `xformIndex` replaced by
  // the buffer's pixels drawn through the transform (centred canvas pixels,
  // y down; repeating when tiled). No stage and no selection are drawn;
  // `lowRes` is not used.
  void update(uint32_t count, IMLayer* const* layers, CGRect rect, uint32_t xformIndex,
              const std::shared_ptr<IMGraphicsBuffer>& xformLayer, const CATransform3D& xform, bool lowRes,
              bool tiled, int32_t filter, gpu_cmdbuf cmds);
  // Renders the canvas-sized pixels through the transform into every tile
  // of `toLayer` ("apply xform"), over the background layer's tiles (which
  // `toLayer` takes) or over transparent.
  void applyLayerTransform(const CATransform3D& xform, const std::shared_ptr<IMGraphicsBuffer>& bits,
                           IMLayer* background, IMLayer& toLayer, bool tiled, int32_t filter);
  // All layers of the whole canvas into a canvas-sized buffer on the matte
  // ("composite to buffer"). With allowCached and an opaque white matte the
  // canvas texture is scaled into the buffer instead, only where a change
  // of the rectangle reaches (the whole canvas when it is null): the rest
  // of the buffer keeps what an earlier call put there. The stroke
  // arguments are not used.
  void composite(uint32_t count, IMLayer* const* layers, CGRect rect, int32_t accumBlend,
                 const std::shared_ptr<UIColor>& accumColor, uint32_t accumLayer, float accumOpacity,
                 const std::shared_ptr<IMGraphicsBuffer>& toBuffer, const std::shared_ptr<UIColor>& matte,
                 bool allowCached);
  void shadowComposite(bool /*on*/) {}
  void tearDown() {}

  // The two matrices of a transform draw (unit quad to clip space, unit
  // quad to texture coordinates) for a canvas of `canvas` size: the whole
  // canvas when `tileSize` is 0, else the tile (tx, ty).
  static void xformMatrices(CGSize canvas, const CATransform3D& xform, bool tiled, uint32_t tileSize, uint32_t tx,
                            uint32_t ty, float out[32]);

 private:
  // A tile of the redraw; with `cached`, the bottom `from` layers are that
  // texture's pixels.
  void compositeTile(uint32_t count, IMLayer* const* layers, gpu_encoder enc, gpu_cmdbuf cmds,
                     uint32_t x, uint32_t y, CGRect r, bool staging, int32_t accumBlend,
                     const float rgb[3], uint32_t accumLayer, float accumOpacity,
                     gpu_texture cached, uint32_t from);
  // How many bottom layers a redraw of `r` takes from the cache (0: none).
  uint32_t cachedBelow(uint32_t count, uint32_t accumLayer, CGRect r, uint32_t tileSize) const;
  // A tile of the redraw whose bottom layers come from a kept composite.
  struct KeptTile {
    uint32_t x, y;
    gpu_texture texture;
    CGRect part;  // the redraw's pixels in the tile (canvas pixels)
  };
  // The cached composites of the bottom `below` layers for the tiles of
  // `r`, brought up to date on `cmds`, into _keptTiles; returns how many
  // tiles the redraw writes.
  size_t prepareBelow(IMLayer* const* layers, uint32_t below, CGRect r, uint32_t tileSize,
                      uint32_t xTiles, uint32_t yTiles, gpu_cmdbuf cmds);
  // Copies the kept tiles' parts into the canvas texture, when that gives
  // the bytes of drawing them; false when it does not.
  bool copyKept(uint32_t tileSize, gpu_cmdbuf cmds);
  // Whether the canvas texture already holds every kept tile's part as its
  // kept composite has it: the last redraw copied them, and since then
  // neither the canvas texture nor any kept composite was written.
  bool holdsKept();
  // What the bottom `below` layers of tile (x, y) are drawn from: None
  // when they cannot come from the cache, Kept when that is `*kept`, else
  // New with it in `*key`.
  enum class BelowKey { None, Kept, New };
  BelowKey belowKey(IMLayer* const* layers, uint32_t below, uint32_t x, uint32_t y, gpu_cmdbuf cmds,
                    const IMCompositeCache::Key* kept, IMCompositeCache::Key* key) const;
  // Draws an entry's layers into its texture over `inTile` (tile pixels).
  void drawBelow(const IMCompositeCache::Entry& entry, CGRect inTile, uint32_t tileSize,
                 gpu_cmdbuf cmds);
  void drawLayerTiles(uint32_t count, IMLayer* const* layers, uint32_t i, CGRect rect, gpu_encoder enc,
                      gpu_cmdbuf cmds, bool unclippedOn);

  // The rectangles of a drawable that must be drawn (into _presentParts),
  // and what it shows anew; records the drawable as current.
  void presentRegion(const std::shared_ptr<CAMetalDrawable>& drawable, bool covers, CGRect* changed);
  gpu_texture _composite = {0};
  CGSize _size = {0, 0};
  // Writes to the canvas texture, and the drawables holding it.
  IMDamageHistory _damage;
  std::weak_ptr<CAMetalLayer> _presentedLayer;
  uint64_t _presentedSerial = 0;
  std::vector<CGRect> _presentParts;  // of the present in progress (kept for its room)
  // Frames that failed, of any compositor, when this one last looked: a
  // failed frame's drawable never got the pixels it is recorded with.
  uint64_t _presentFailures = 0;
  std::shared_ptr<IMStage> _stage;
  std::shared_ptr<IMStageVector> _stageVector;
  // The composites of the layers below the active one, for small redraws;
  // given up when a command buffer drawing into them failed.
  IMCompositeCache _below;
  std::vector<KeptTile> _keptTiles;  // of the redraw in progress
  std::vector<gpu_rect_copy> _keptCopies;  // their copies (kept for its room)
  uint64_t _belowDraws = 0;          // redraws that drew into a kept composite
  // The last redraw made only of kept tiles: what it copied, the canvas
  // texture's write serial and _belowDraws just after, and the command
  // buffer it copied on (its copies are there once that has completed).
  std::vector<KeptTile> _copied;
  uint64_t _copiedSerial = 0, _copiedDraws = 0;
  std::shared_ptr<MTLCommandBuffer> _copiedBy;
  std::shared_ptr<std::atomic<bool>> _belowFailed = std::make_shared<std::atomic<bool>>(false);
};
