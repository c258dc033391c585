// The layer's tiles assembled into one buffer or image, and the selection
// copies.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "raster/IMTiling.h"
#include "util/image.h"

namespace {

// Ends a command buffer that an operation began for itself.
void finishOwn(gpu_cmdbuf cmds, bool wait) {
  // The handle is destroyed in both cases. Without `wait` the GPU work may still be running when
  // this returns, so callers that read the result next pass true.
  gpu_cmdbuf_commit(cmds);
  if (wait) gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
}

// Opens a pass that clears the target first, so areas no tile covers hold no old contents. The
// callers close it with endPass before they begin another encoder or commit.
gpu_encoder beginClearPass(gpu_cmdbuf cmds, gpu_texture target) {
  gpu_render_desc rd;
  rd.color = target;
  rd.color_load = gpu_load_clear;
  rd.color_store = gpu_store_store;
  return gpu_render_begin(cmds, &rd);
}

void endPass(gpu_encoder enc) {
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
}

}  // namespace

// Gathers the tiles that meet `rect` into one buffer of its size, with rect.origin at the buffer's
// (0, 0). With `checker` the tiles are drawn over a checker pattern, otherwise they are blitted. A
// command buffer passed in is left for the caller to commit. With a null one the method begins and
// commits its own but doesn't wait, so the buffer may be returned before the GPU has filled it.
std::shared_ptr<IMGraphicsBuffer> IMLayer::deTileToBufferWithBounds(CGRect rect, bool checker, uint64_t options,
                                                                    gpu_cmdbuf cmds) {
  auto buffer = std::make_shared<IMGraphicsBuffer>(rect.size, options);
  const bool own = !cmds.id;
  if (own) cmds = gpu_cmdbuf_begin("detile");
  gpu_encoder enc = beginClearPass(cmds, buffer->gpuTexture());
  // Empty slots are skipped, since the cleared or checkered target already stands for them. The
  // walk asks for IMTilingSerial, as the bodies record into one shared encoder.
  auto eachTile = [&](const std::function<void(SketchLayerTile&, uint32_t, uint32_t)>& body) {
    IMTiling::forEachTileInRect(rect, _tileSize, uint32_t(_xTiles), uint32_t(_yTiles), [&](uint32_t x, uint32_t y) {
      if (auto tile = slot(x, y)) {
        body(*tile, x, y);
        tile->gpuAccessedWith(cmds);
      }
    }, IMTilingSerial);
  };
  if (checker) {
    im_draw_checker(enc, 0, 0, float(rect.size.width), float(rect.size.height));
    eachTile([&](SketchLayerTile& tile, uint32_t x, uint32_t y) {
      // With rect.origin.x = 300 and tiles of 256, tile 1 is drawn at -44; the part outside the
      // target is cut off by the render pass.
      im_draw_quad_tex(enc, tile.gpuTexture(), true, float(x * _tileSize - rect.origin.x),
                       float(y * _tileSize - rect.origin.y), float(_tileSize), float(_tileSize), 1);
    });
    endPass(enc);
  } else {
    // This pass draws nothing but is still needed: it performs the clear, and the blits then fill
    // only the areas that have tiles.
    endPass(enc);
    gpu_encoder blit = gpu_blit_begin(cmds);
    eachTile([&](SketchLayerTile& tile, uint32_t x, uint32_t y) {
      // The copied part must lie inside both the tile and `rect`. With rect.origin.x = 300 and
      // tiles of 256, tile 1 is read from column 300 - 256 = 44 and written to column 0.
      const CGRect part = CGRectIntersection(tileRect(x, y), rect);
      if (CGRectIsNull(part) || CGRectIsEmpty(part)) return;
      gpu_blit_rect(blit, tile.gpuTexture(), buffer->gpuTexture(), int32_t(part.origin.x - x * _tileSize),
                    int32_t(part.origin.y - y * _tileSize), int32_t(part.origin.x - rect.origin.x),
                    int32_t(part.origin.y - rect.origin.y), int32_t(part.size.width), int32_t(part.size.height));
    });
    gpu_blit_end(blit);
    gpu_destroy_encoder(blit);
  }
  buffer->gpuAccessedWith(cmds);
  // The smaller levels are made last, in the same command buffer, because they are computed from
  // the finished full-size level.
  if (options & IMGraphicsBufferOptionMipmapped) {
    gpu_encoder mips = gpu_blit_begin(cmds);
    gpu_blit_generate_mips(mips, buffer->gpuTexture());
    gpu_blit_end(mips);
    gpu_destroy_encoder(mips);
  }
  if (own) finishOwn(cmds, false);
  return buffer;
}

// Works like deTileToBufferWithBounds, with the same command buffer rule, but draws each tile at
// half size. It has no blit path, as gpu_blit_rect takes one size for source and target and so
// can't shrink.
std::shared_ptr<IMGraphicsBuffer> IMLayer::deTileToHalfTextureWithBounds(CGRect rect, bool checker,
                                                                         gpu_cmdbuf cmds) {
  const CGFloat hw = std::floor(rect.size.width / 2), hh = std::floor(rect.size.height / 2);
  auto buffer = std::make_shared<IMGraphicsBuffer>(CGSizeMake(hw, hh), 0);
  const bool own = !cmds.id;
  if (own) cmds = gpu_cmdbuf_begin("detile");
  gpu_encoder enc = beginClearPass(cmds, buffer->gpuTexture());
  if (checker) im_draw_checker(enc, 0, 0, float(hw), float(hh));
  // An odd side loses its last pixel: a width of 301 gives hw = 150, and only tiles that meet the
  // first 300 columns are visited.
  const CGRect area = CGRectMake(rect.origin.x, rect.origin.y, 2 * hw, 2 * hh);
  const float half = std::floor(_tileSize / 2.0f);
  IMTiling::forEachTileInRect(area, _tileSize, uint32_t(_xTiles), uint32_t(_yTiles), [&](uint32_t x, uint32_t y) {
    auto tile = slot(x, y);
    if (!tile) return;
    im_draw_quad_tex(enc, tile->gpuTexture(), true, float((x * _tileSize - rect.origin.x) / 2),
                     float((y * _tileSize - rect.origin.y) / 2), half, half, 1);
    tile->gpuAccessedWith(cmds);
  }, IMTilingSerial);
  endPass(enc);
  buffer->gpuAccessedWith(cmds);
  if (own) finishOwn(cmds, false);
  return buffer;
}

// Gathers the tiles at full or half size, then scales the result if it isn't yet the wanted size.
// The scaled image keeps the region's proportions, so one side can be shorter than `size` asks. An
// empty layer gives a blank or checkered image of exactly `size`.
std::shared_ptr<UIImage> IMLayer::createImageWithSize(CGSize size, bool tightBounds, bool checker) {
  const CGRect bounds = getBounds();
  if (CGRectIsNull(bounds) || CGRectIsEmpty(bounds)) {
    if (!checker) {
      // The context is not opaque, so the image is transparent, and the scale of 1 makes `size`
      // count pixels.
      UIGraphicsBeginImageContextWithOptions(size, false, 1);
      std::shared_ptr<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
      UIGraphicsEndImageContext();
      return image;
    }
    IMGraphicsBuffer buffer(size, 0);
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("empty checker");
    gpu_encoder enc = beginClearPass(cmds, buffer.gpuTexture());
    im_draw_checker(enc, 0, 0, float(size.width), float(size.height));
    endPass(enc);
    buffer.gpuAccessedWith(cmds);
    finishOwn(cmds, true);
    return buffer.toImage();
  }
  const CGRect whole = CGRectMake(0, 0, _size.width, _size.height);
  CGRect region = whole;
  if (tightBounds) {
    const float s = std::min(float(size.width / _size.width), float(size.height / _size.height));
    // The margin is 4 pixels at the scale that fits the whole layer into `size`: from 1000 down to
    // 100, s is 0.1 and the bounds grow by 40 layer pixels on each side. The intersection then
    // keeps the region inside the layer.
    const CGFloat grow = 4 / s;
    region = CGRectIntersection(CGRectInset(bounds, -grow, -grow), whole);
  }
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("layer to image");
  // Starting from half size leaves the scaler a quarter of the pixels. Both sides must be at most
  // half of the layer's, or the image would have to be enlarged again.
  const bool half = size.width <= _size.width / 2 && size.height <= _size.height / 2;
  std::shared_ptr<IMGraphicsBuffer> detiled = half ? deTileToHalfTextureWithBounds(region, checker, cmds)
                                                   : deTileToBufferWithBounds(region, checker, 0, cmds);
  if (detiled->size().width == size.width && detiled->size().height == size.height) {
    finishOwn(cmds, true);
    return detiled->toImage();
  }
  // The scale is measured against the region in layer pixels, even if `detiled` is half size. A
  // region of 400 x 200 for a size of 100 x 100 gives 0.25 and a texture of 100 x 50. A side that
  // would come out as 0 becomes 1.
  const double scale = std::min(size.width / region.size.width, size.height / region.size.height);
  gpu_texture_desc d;
  d.label = "layer image";
  d.dims_x = std::max(1u, uint32_t(region.size.width * scale));
  d.dims_y = std::max(1u, uint32_t(region.size.height * scale));
  d.format = gpu_format_rgba8unorm;
  d.mips = 1;
  d.render_target = true;
  gpu_texture scaled = gpu_create_texture(&d);
  im_mps_lanczos_scale(cmds, detiled->gpuTexture(), scaled);
  // The scaling must have finished before the texture is turned into an image and destroyed.
  finishOwn(cmds, true);
  std::shared_ptr<UIImage> image = im_image_from_texture(scaled);
  gpu_destroy_texture(scaled);
  return image;
}

// With an active selection, returns the pixels in its bounds weighted by the mask, or null if no
// bitmap context can be made. Otherwise returns the layer's bounds unmasked, or the whole layer
// when those are empty. `origin`, if given, receives the image's position in the layer.
std::shared_ptr<UIImage> IMLayer::copySelection(const IMSelection* selection, CGPoint* origin) {
  if (selection && selection->active()) {
    const CGRect rect = selection->bounds();
    if (origin) *origin = rect.origin;
    const uint32_t w = uint32_t(rect.size.width), h = uint32_t(rect.size.height);
    CGContextRef context = bitmap_context_create(w, h);
    if (!context) return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(CGBitmapContextGetData(context));
    const size_t stride = CGBitmapContextGetBytesPerRow(context);
    std::vector<uint32_t> pixels(size_t(w) * h);
    getBitsInRect(rect, pixels.data());
    const std::vector<uint8_t> mask = selection->getMaskFromRect(rect);
    for (uint32_t y = 0; y < h; y++) {
      for (uint32_t x = 0; x < w; x++) {
        // A pixel the mask has no byte for counts as unselected.
        const uint32_t m = mask.size() > size_t(y) * w + x ? mask[size_t(y) * w + x] : 0;
        const uint8_t* src = reinterpret_cast<const uint8_t*>(&pixels[size_t(y) * w + x]);
        uint8_t* dst = bytes + y * stride + size_t(x) * 4;
        // Alpha is scaled along with the colours, as premultiplied pixels need. A value of 200
        // under a mask of 128 gives 25600 / 255 = 100, and a mask of 255 leaves it unchanged.
        for (int k = 0; k < 4; k++) dst[k] = uint8_t(src[k] * m / 255);
      }
    }
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context));
  }
  CGRect rect = getBounds();
  if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) rect = CGRectMake(0, 0, _size.width, _size.height);
  if (origin) *origin = rect.origin;
  std::shared_ptr<IMGraphicsBuffer> buffer = deTileToBufferWithBounds(rect, false, 0, gpu_cmdbuf{0});
  return buffer->toImage();
}

// Blends the selected pixels into `toLayer` on the GPU. Tiles are paired by index alone, so both
// layers and the selection must use the same tile size. Where this layer has no tile or the
// selection no mask, the target is left as it was. The work is committed without waiting.
void IMLayer::copySelection(const IMSelection& selection, IMLayer& toLayer) {
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("copy selection");
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      auto tile = getTileX(x, y);
      auto mask = selection.maskForTileX(x, y);
      if (!tile || !mask) continue;
      auto target = toLayer.getOrCreateTileX(x, y);
      im_tex_mask_lerp(cmds, target->gpuTexture(), tile->gpuTexture(), mask->gpuTexture());
      for (IMGraphicsBuffer* b : {static_cast<IMGraphicsBuffer*>(target.get()),
                                  static_cast<IMGraphicsBuffer*>(tile.get()), mask.get()})
        b->gpuAccessedWith(cmds);
      toLayer.dirtyTileX(x, y);
    }
  }
  finishOwn(cmds, false);
}

// Divides the pixels between two new layers and leaves this one unchanged: `first` gets the
// selected part, `second` the rest.
void IMLayer::selectionSplitTo(std::shared_ptr<IMLayer>* first, std::shared_ptr<IMLayer>* second,
                               const IMSelection& selection) {
  auto makeLayer = [this] {
    auto layer = std::make_shared<IMLayer>(_size, _tileSize);
    layer->setBlendMode(_blendMode);
    layer->setOpacity(_opacity);
    layer->setVisible(_visible);
    return layer;
  };
  *first = makeLayer();
  *second = makeLayer();
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("selection split");
  IMGraphicsBuffer clearTile(CGSizeMake(_tileSize, _tileSize), IMGraphicsBufferOptionGpuOnly);
  clearTile.clearWithCmdbuf(cmds);
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      auto tile = getTileX(x, y);
      if (!tile) continue;
      std::shared_ptr<SketchLayerTile> dup = tile->duplicateTileWithCmdbuf(cmds);
      // Without a mask nothing in the tile is selected: the duplicate goes whole to `second` and
      // the slot in `first` stays empty.
      if (auto mask = selection.maskForTileX(x, y)) {
        // The same mask fades the duplicate toward clear and the original into a cleared tile.
        // Where it is one quarter, `first` gets a quarter of the pixel and `second` three
        // quarters, so the two add up to the original.
        im_tex_mask_lerp(cmds, dup->gpuTexture(), clearTile.gpuTexture(), mask->gpuTexture());
        auto selected = std::make_shared<SketchLayerTile>(CGSizeMake(_tileSize, _tileSize));
        selected->clearWithCmdbuf(cmds);
        im_tex_mask_lerp(cmds, selected->gpuTexture(), tile->gpuTexture(), mask->gpuTexture());
        selected->gpuAccessedWith(cmds);
        mask->gpuAccessedWith(cmds);
        (*first)->slot(x, y) = selected;
      }
      dup->gpuAccessedWith(cmds);
      (*second)->slot(x, y) = dup;
    }
  }
  clearTile.gpuAccessedWith(cmds);
  // Waiting keeps clearTile, a local, alive until the GPU has finished reading it.
  finishOwn(cmds, true);
}
