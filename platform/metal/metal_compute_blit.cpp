// Execution of compute passes (one kernel call per threadgroup, groups
// spread over the workers) and blit passes (copies, mip generation).
#include <algorithm>
#include <cstring>

#include "platform/base/im_assert.h"
#include "platform/metal/MTLLibrary.h"
#include "platform/metal/metal_copy_rows.h"
#include "platform/metal/metal_internal.h"

void MTLExecuteComputePass(MTLComputePassRecord& pass) {
  for (const MTLDispatchRecord& d : pass.dispatches) {
    const MTLKernelFunction& kernel = d.pipeline->function()->kernelFunction();
    MTLArguments args = d.bindings->resolve(pass.arena.data());
    size_t gx = d.groups.width, gy = d.groups.height, gz = d.groups.depth;
    size_t total = gx * gy * gz;
    if (total == 0) continue;
    MTLParallelFor(total, [&](size_t i) {
      MTLThreadgroup g;
      g.position = MTLSize{i % gx, (i / gx) % gy, i / (gx * gy)};
      g.threadsPerThreadgroup = d.threads;
      g.threadgroupsPerGrid = d.groups;
      g.args = &args;
      kernel(g);
    });
  }
}

namespace {

// Between two textures a copy as large as a worker is woken for goes in
// bands of this many rows, side by side.
constexpr size_t kSharedFrom = 64 * 1024, kBandRows = 32;

void copyRegion(const MTLBlitOp& op) {
  const MTLTexture& src = *op.source;
  MTLTexture& dst = *op.destination;
  const size_t px = src.bytesPerPixel() * src.sampleCount();
  const size_t rowLen = op.size.width * px;
  const size_t srcStride = src.levelBytesPerRow(op.sourceLevel);
  const size_t dstStride = dst.levelBytesPerRow(op.destinationLevel);
  const uint8_t* s = src.levelData(op.sourceLevel) + op.sourceOrigin.y * srcStride + op.sourceOrigin.x * px;
  uint8_t* d = dst.levelData(op.destinationLevel) + op.destinationOrigin.y * dstStride +
               op.destinationOrigin.x * px;
  const size_t rows = op.size.height;
  if (&src == &dst) {
    for (size_t y = 0; y < rows; ++y, s += srcStride, d += dstStride) std::memmove(d, s, rowLen);
    return;
  }
  const size_t work = op.size.width * rows;
  if (work < kSharedFrom) {
    MTLCopyRows(d, dstStride, s, srcStride, rowLen, rows);
    return;
  }
  const struct {
    uint8_t* d;
    const uint8_t* s;
    size_t dstStride, srcStride, rowLen, rows;
  } copy{d, s, dstStride, srcStride, rowLen, rows};
  // By reference: the loop's function holds no copy of the copy.
  MTLParallelForWork((rows + kBandRows - 1) / kBandRows, work, [&copy](size_t band) {
    const size_t y = band * kBandRows;
    MTLCopyRows(copy.d + y * copy.dstStride, copy.dstStride, copy.s + y * copy.srcStride, copy.srcStride,
                copy.rowLen, std::min(kBandRows, copy.rows - y));
  });
}

// Level l+1 from level l: each texel averages the 2 x 2 block above it
// (edge texels repeat when a side is odd or already 1), in float (linear
// for sRGB formats).
void generateMips(MTLTexture& tex) {
  const MTLPixelCodec* codec = tex.codec();
  for (size_t l = 0; l + 1 < tex.mipmapLevelCount(); ++l) {
    size_t sw = tex.levelWidth(l), sh = tex.levelHeight(l);
    size_t dw = tex.levelWidth(l + 1), dh = tex.levelHeight(l + 1);
    MTLParallelForWork(dh, dw * dh * 4, [&](size_t y) {
      std::vector<float4> a(sw), b(sw), out(dw);
      size_t y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
      codec->loadRow(tex.levelData(l) + y0 * tex.levelBytesPerRow(l), static_cast<int>(sw),
                     a.data());
      codec->loadRow(tex.levelData(l) + y1 * tex.levelBytesPerRow(l), static_cast<int>(sw),
                     b.data());
      for (size_t x = 0; x < dw; ++x) {
        size_t x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
        out[x] = (a[x0] + a[x1] + b[x0] + b[x1]) * 0.25f;
      }
      codec->storeRow(out.data(), static_cast<int>(dw),
                      tex.levelData(l + 1) + y * tex.levelBytesPerRow(l + 1));
    });
  }
}

}  // namespace

void MTLExecuteBlitPass(MTLBlitPassRecord& pass) {
  for (const MTLBlitOp& op : pass.ops) {
    if (op.kind == MTLBlitOp::Copy) {
      copyRegion(op);
    } else {
      generateMips(*op.destination);
    }
  }
}
