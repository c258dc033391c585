// Filling a layer from a colour or an image.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gpu/im.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "raster/IMTiling.h"
#include "raster/im_cocoa_images.h"
#include "util/image.h"

namespace {

// Without an application object the answer is 1, which matches none of the turned cases (2, 3, 4)
// below, so images are drawn upright.
int32_t statusBarOrientation() {
  auto app = UIApplication::sharedApplication();
  return app ? int32_t(app->statusBarOrientation()) : 1;
}

}  // namespace

// Encodes one render pass per tile that draws nothing: the clear on load sets the colour and the
// store keeps it. All passes share one command buffer. A null colour leaves the components at
// zero, which makes the layer transparent with its tiles still allocated.
void IMLayer::fillWithColor(const std::shared_ptr<UIColor>& color) {
  CGFloat c[4] = {0, 0, 0, 0};
  if (color) color->getRed(&c[0], &c[1], &c[2], &c[3]);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("color fill");
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      auto tile = getOrCreateTileX(x, y);
      gpu_render_desc rd;
      rd.color = tile->gpuTexture();
      rd.color_load = gpu_load_clear;
      rd.color_store = gpu_store_store;
      for (int k = 0; k < 4; k++) rd.clear_color[k] = float(c[k]);
      gpu_encoder enc = gpu_render_begin(cmds, &rd);
      gpu_render_end(enc);
      gpu_destroy_encoder(enc);
      // The commit below is not waited for, so each tile is told which command buffer uses its
      // texture.
      tile->gpuAccessedWith(cmds);
      dirtyTileX(x, y);
    }
  }
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

// Cuts the tile's part out of a layer-sized image and draws it at its own size, so nothing is
// resampled. With flip, the part comes from the opposite end of the image and is also drawn upside
// down; both are needed to reverse the rows across tiles. At height 600 with tiles of 256, tile
// row 0 takes image rows 344 to 599, and row 599 lands on top.
void IMLayer::fillTileFromImage(const CGImageRef& image, bool flip, uint32_t x, uint32_t y) {
  const CGRect source = CGRectIntersection(flip ? cgRectForTileX(x, y) : tileRect(x, y),
                                           CGRectMake(0, 0, _size.width, _size.height));
  if (CGRectIsNull(source) || CGRectIsEmpty(source)) return;
  CGImageRef part = CGImageCreateWithImageInRect(image, source);
  CGContextRef context = lockTileX(x, y);
  if (context && part) {
    CGContextSaveGState(context);
    // Copy mode replaces what the tile held, also where the image is transparent; normal blending
    // would let the old pixels show through.
    CGContextSetBlendMode(context, kCGBlendModeCopy);
    if (flip) {
      CGContextTranslateCTM(context, 0, _tileSize);
      CGContextScaleCTM(context, 1, -1);
    } else {
      // The context's origin is at the bottom left, so a part shorter than the tile must be lifted
      // to touch the top: 88 rows in a tile of 256 move up by 168.
      CGContextTranslateCTM(context, 0, _tileSize - source.size.height);
    }
    CGContextDrawImage(context, CGRectMake(0, 0, source.size.width, source.size.height), part);
    CGContextRestoreGState(context);
  }
  unlockTileX(x, y, true);
  checkFreeEmptyTileX(x, y);
}

void IMLayer::fillWithImage(const CGImageRef& image, bool verticalFlip) {
  // Raised before the null test, so a call without an image still counts as a change.
  _changeIndex++;
  if (!image) return;
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++)
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) fillTileFromImage(image, verticalFlip, x, y);
}

void IMLayer::fillWithImage(const CGImageRef& image, const IMSelection& maskedBy) {
  _changeIndex++;
  if (!image) return;
  // One scratch tile serves the whole loop, which is why each pass must finish on the GPU before
  // the next one draws into it.
  IMGraphicsBuffer temporary(CGSizeMake(_tileSize, _tileSize), 0);
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      auto mask = maskedBy.maskForTileX(x, y);
      auto tile = getTileX(x, y);
      // Tiles without a mask keep their pixels, and empty slots stay empty even where they are
      // selected.
      if (!mask || !tile) continue;
      const CGRect part = CGRectIntersection(tileRect(x, y), CGRectMake(0, 0, _size.width, _size.height));
      CGContextRef context = temporary.lock();
      CGImageRef cut = CGImageCreateWithImageInRect(image, part);
      if (context && cut) {
        CGContextSaveGState(context);
        CGContextSetBlendMode(context, kCGBlendModeCopy);
        // Edge tiles draw less than a full square; without the clear, the rest would still hold
        // the previous tile's pixels.
        CGContextClearRect(context, CGRectMake(0, 0, _tileSize, _tileSize));
        CGContextTranslateCTM(context, 0, _tileSize - part.size.height);
        CGContextDrawImage(context, CGRectMake(0, 0, part.size.width, part.size.height), cut);
        CGContextRestoreGState(context);
      }
      temporary.unlockModified(true);
      gpu_cmdbuf cmds = gpu_cmdbuf_begin("");
      im_tex_mask_lerp(cmds, tile->gpuTexture(), temporary.gpuTexture(), mask->gpuTexture());
      tile->gpuAccessedWith(cmds);
      mask->gpuAccessedWith(cmds);
      temporary.gpuAccessedWith(cmds);
      gpu_cmdbuf_commit(cmds);
      // Must stay inside the loop: the next tile redraws the scratch buffer on the CPU while this
      // pass could still be reading it.
      gpu_cmdbuf_wait(cmds);
      gpu_destroy_cmdbuf(cmds);
      dirtyTileX(x, y);
    }
  }
}

void IMLayer::fillWithImage(const std::shared_ptr<UIImage>& image) {
  _changeIndex++;
  // A failed conversion returns before any tile is created or changed.
  std::shared_ptr<IMGraphicsBuffer> buffer = im_buffer_from_image(image, false);
  if (!buffer) return;
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("fill with image");
  gpu_encoder enc = gpu_blit_begin(cmds);
  gpu_texture source = buffer->gpuTexture();
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      auto tile = getOrCreateTileX(x, y);
      // Limits the copy to the layer, and so to the source: at width 600 with tiles of 256, the
      // third column copies 88 pixels. The rest of an edge tile is not written.
      const uint32_t w = std::min(_tileSize, width - x * _tileSize), h = std::min(_tileSize, height - y * _tileSize);
      gpu_blit_rect(enc, source, tile->gpuTexture(), int32_t(x * _tileSize), int32_t(y * _tileSize), 0, 0,
                    int32_t(w), int32_t(h));
      tile->gpuAccessedWith(cmds);
    }
  }
  buffer->gpuAccessedWith(cmds);
  gpu_blit_end(enc);
  gpu_destroy_encoder(enc);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
}

CGSize IMLayer::fitSize(CGSize image, CGSize box) {
  float w = float(image.width), h = float(image.height);
  const float W = float(box.width), H = float(box.height);
  if (W >= w && H >= h) {
    const float scale = (W - w < H - h) ? W / w : H / h;
    return CGSizeMake(w * scale, h * scale);
  }
  // Shrinks in two steps, and the second works on the result of the first. An image of 1000 × 800
  // in a box of 500 × 300 becomes 500 × 400, then 375 × 300.
  if (W < w) {
    h *= W / w;
    w = W;
  }
  if (H < h) {
    w *= H / h;
    h = H;
  }
  return CGSizeMake(w, h);
}

// The bitmap's image fills the layer upside down, as image drawing into an
// unflipped bitmap leaves it.
void IMLayer::fillFromBitmap(const CGContextRef& bitmap) {
  // Undoes the caller's UIGraphicsPushContext and CGContextSaveGState, in reverse order. Both must
  // have been called on this bitmap before coming here.
  UIGraphicsPopContext();
  CGContextRestoreGState(bitmap);
  fillWithImage(CGBitmapContextCreateImage(bitmap), true);
}

void IMLayer::fillWithScaledImage(const std::shared_ptr<UIImage>& image) {
  _changeIndex++;
  const CGFloat width = _size.width, height = _size.height;
  CGContextRef bitmap = bitmap_context_create(uint32_t(width), uint32_t(height));
  // Leaves before the state is saved and the context pushed, so there is nothing to undo.
  if (!bitmap || !image) return;
  CGContextSaveGState(bitmap);
  CGContextSetInterpolationQuality(bitmap, kCGInterpolationHigh);
  // The fitted image may leave bands at the sides; they stay transparent and replace the old
  // pixels there.
  CGContextClearRect(bitmap, CGRectMake(0, 0, width, height));
  UIGraphicsPushContext(bitmap);
  const int32_t orientation = statusBarOrientation();
  const bool sideways = orientation == 3 || orientation == 4;
  // Sideways, the image is fitted into a box with the sides swapped, since the quarter turn below
  // swaps them back.
  const CGSize box = sideways ? CGSizeMake(height, width) : CGSizeMake(width, height);
  const CGSize fit = fitSize(image->size(), box);
  if (orientation == 2) {
    // Maps (x, y) to (width − x, height − y), a half turn that stays inside the bitmap.
    CGContextTranslateCTM(bitmap, width, height);
    CGContextRotateCTM(bitmap, -M_PI);
  } else if (orientation == 3) {
    // The translation acts along the turned axes. Together they map (x, y) to (width − y, x), so
    // the height × width box lands exactly on the bitmap.
    CGContextRotateCTM(bitmap, M_PI / 2);
    CGContextTranslateCTM(bitmap, 0, -width);
  } else if (orientation == 4) {
    // The opposite quarter turn: (x, y) goes to (y, height − x).
    CGContextRotateCTM(bitmap, -M_PI / 2);
    CGContextTranslateCTM(bitmap, -height, 0);
  }
  image->drawInRect(CGRectMake((box.width - fit.width) / 2, (box.height - fit.height) / 2, fit.width, fit.height));
  fillFromBitmap(bitmap);
}

void IMLayer::fillWithScaledImageAlt(const std::shared_ptr<UIImage>& image, bool autoRotate) {
  if (!image) return;
  const CGFloat width = _size.width, height = _size.height;
  const CGSize imageSize = image->size();
  // An image of exactly the layer's size is copied on the GPU, without resampling or turning,
  // whatever autoRotate says. That overload raises changeIndex itself, so this method does so only
  // further down.
  if (imageSize.width == width && imageSize.height == height) {
    fillWithImage(image);
    return;
  }
  _changeIndex++;
  CGContextRef bitmap = bitmap_context_create(uint32_t(width), uint32_t(height));
  if (!bitmap) return;
  CGContextSaveGState(bitmap);
  CGContextSetInterpolationQuality(bitmap, kCGInterpolationHigh);
  CGContextClearRect(bitmap, CGRectMake(0, 0, width, height));
  UIGraphicsPushContext(bitmap);
  const int32_t orientation = statusBarOrientation();
  // A square counts as not wider than high, so with autoRotate a square image is turned on a
  // landscape layer but not on a portrait one.
  const bool turn = autoRotate && ((imageSize.width > imageSize.height) != (width > height));
  const CGSize box = turn ? CGSizeMake(height, width) : CGSizeMake(width, height);
  const CGSize fit = fitSize(imageSize, box);
  // Orientation 3 turns one way and every other value the opposite way, so a turn happens even
  // when the status bar is upright.
  if (turn && orientation == 3) {
    CGContextRotateCTM(bitmap, M_PI / 2);
    CGContextTranslateCTM(bitmap, 0, -width);
  } else if (turn) {
    CGContextRotateCTM(bitmap, -M_PI / 2);
    CGContextTranslateCTM(bitmap, -height, 0);
  } else if (autoRotate && orientation == 2) {
    CGContextTranslateCTM(bitmap, width, height);
    CGContextRotateCTM(bitmap, -M_PI);
  }
  image->drawInRect(CGRectMake((box.width - fit.width) / 2, (box.height - fit.height) / 2, fit.width, fit.height));
  fillFromBitmap(bitmap);
}

void IMLayer::fillWithTiledImage(const CGImageRef& image) {
  _changeIndex++;
  if (!image) return;
  // The workers below each touch only their own tile, so the grid is
  // completed here, before they start.
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++)
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++)
      if (!slot(x, y)) createTileX(x, y);
  const CGFloat iw = CGFloat(CGImageGetWidth(image)), ih = CGFloat(CGImageGetHeight(image));
  std::vector<char> empty(_buffers.size(), 0);
  IMTiling::forEachTileInRect(
      CGRectMake(0, 0, _size.width, _size.height), _tileSize, uint32_t(_xTiles), uint32_t(_yTiles),
      [&](uint32_t x, uint32_t y) {
        // Safe to dereference only because the loop above filled each slot; the workers themselves
        // never alter the grid.
        SketchLayerTile& tile = *slot(x, y);
        // Brings the CPU copy up to date before it is drawn on, as this path locks the tile
        // directly and not through lockTileX.
        tile.syncCpuIfDirty();
        CGContextRef context = tile.lock();
        if (context) {
          CGContextSaveGState(context);
          CGContextClearRect(context, CGRectMake(0, 0, _tileSize, _tileSize));
          CGContextSetBlendMode(context, kCGBlendModeCopy);
          // Puts the pattern's origin at the tile's top-left corner. The pattern restarts in each
          // tile: with tiles of 256 and an image 100 wide, the third copy is cut after 56 pixels
          // and the next tile begins a new one.
          CGContextTranslateCTM(context, 0, _tileSize);
          CGContextScaleCTM(context, 1, -1);
          CGContextDrawTiledImage(context, CGRectMake(0, 0, iw, ih), image);
          CGContextRestoreGState(context);
        }
        tile.unlockModified(true);
        tile.setTileId(0);
      },
      IMTilingDefaultPriority);
  // Tiles left all zero are released here, on this thread.
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++)
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) checkFreeEmptyTileX(x, y);
}

// Draws an opaque gradient in BGRA order: blue is full, green grows downward and red grows to the
// right, so a misplaced or flipped tile shows as a break in the ramp.
void IMLayer::debugTestPattern() {
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height);
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      CGContextRef context = lockTileX(x, y);
      if (context) {
        uint8_t* bytes = static_cast<uint8_t*>(CGBitmapContextGetData(context));
        const size_t stride = CGBitmapContextGetBytesPerRow(context);
        for (uint32_t j = 0; j < _tileSize; j++) {
          for (uint32_t i = 0; i < _tileSize; i++) {
            uint8_t* p = bytes + j * stride + size_t(i) * 4;
            const uint64_t X = x * _tileSize + i, Y = y * _tileSize + j;
            p[0] = 255;
            // Inside the layer this stays below 255: row 599 of 600 gives 254. Rows of an edge
            // tile beyond the layer pass 255 and wrap, but those pixels are ignored.
            p[1] = uint8_t(Y * 255 / height);
            p[2] = uint8_t(X * 255 / width);
            p[3] = 255;
          }
        }
      }
      unlockTileX(x, y, true);
    }
  }
}
