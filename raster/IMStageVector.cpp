#include "raster/IMStageVector.h"

#include <cmath>
#include <cstring>

#include "platform/base/im_assert.h"
#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_text.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIGraphics.h"
#include "raster/IMSelection.h"
#include "raster/IMStage.h"
#include "raster/IMTiling.h"

namespace {

CGRect vector_union_of(CGRect a, CGRect b) { return CGRectIsNull(a) ? b : CGRectUnion(a, b); }

bool selection_blocks(const IMStage& stage, uint32_t x, uint32_t y) {
  const std::shared_ptr<IMSelection> sel = stage.selection();
  return sel && sel->active() && !sel->maskForTileX(x, y);
}

CGRect tile_rect(const IMStage& stage, uint32_t x, uint32_t y) {
  const double ts = stage.tileSize();
  return CGRectMake(x * ts, y * ts, ts, ts);
}

}  // namespace

IMStageVector::IMStageVector(IMStage& stage) : _stage(stage), _qCGItems(kItems) {}

IMStageVector::~IMStageVector() = default;

// ---- queuing ----

IMStageItem& IMStageVector::beginItem(bool isLine, float width) {
  IM_ASSERT(_qCGItemCount <= kItems);
  if (_qCGItemCount >= kItems - 1) flush();
  else if (isLine && _qCGItemCount > 0 && width != _qCGLineWidth) flush();
  IM_ASSERT(_qCGItemCount < kItems);
  IMStageItem& item = _qCGItems[_qCGItemCount++];
  item = IMStageItem{};
  if (isLine) _qCGLineWidth = width;
  return item;
}

CGRect IMStageVector::finishItem(CGRect box) {
  _qCGRect = CGRectIntegral(vector_union_of(_qCGRect, box));
  const CGRect r = _stage.expandRectForMirroring(box);
  _stage.tempAddRect(r);
  return r;
}

CGRect IMStageVector::drawLineFrom(CGPoint a, CGPoint b, float alpha, float lineWidth) {
  IMStageItem& item = beginItem(true, lineWidth);
  item.type = IMStageItemLine;
  item.alpha = alpha;
  item.a = {float(a.x), float(a.y)};
  item.b = {float(b.x), float(b.y)};
  const float ax = item.a.x, ay = item.a.y, bx = item.b.x, by = item.b.y;
  const float half = lineWidth / 2;
  return finishItem(CGRectMake(std::fmin(ax, bx) - half, std::fmin(ay, by) - half,
                               std::fabs(ax - bx) + lineWidth, std::fabs(ay - by) + lineWidth));
}

CGRect IMStageVector::drawRect(CGRect rect, float alpha) {
  IMStageItem& item = beginItem(false, 0);
  item.type = IMStageItemRect;
  item.alpha = alpha;
  item.rect = rect;
  return finishItem(rect);
}

CGRect IMStageVector::drawEllipse(CGRect rect, float alpha, float angle) {
  IMStageItem& item = beginItem(false, 0);
  item.type = IMStageItemEllipse;
  item.alpha = alpha;
  item.rect = rect;
  item.angle = angle;
  const double w = rect.size.width, h = rect.size.height;
  CGAffineTransform t = CGAffineTransformMakeTranslation(CGRectGetMidX(rect), CGRectGetMidY(rect));
  t = CGAffineTransformRotate(t, angle);
  t = CGAffineTransformTranslate(t, -w / 2, -h / 2);
  return finishItem(CGRectApplyAffineTransform(CGRectMake(0, 0, w, h), t));
}

CGRect IMStageVector::drawPath(const CGPathRef& path, const CGGradientRef& gradient,
                               CGPoint gradStart, CGPoint gradEnd, float alpha) {
  IMStageItem& item = beginItem(false, 0);
  item.type = IMStageItemPath;
  item.alpha = alpha;
  item.path = path;
  item.grad = gradient;
  item.grads[0] = gradStart;
  item.grads[1] = gradEnd;
  return finishItem(CGPathGetBoundingBox(path));
}

// ---- drawing ----

void IMStageVector::drawItems(const CGContextRef& ctx) const {
  CGContextSaveGState(ctx);
  CGContextSetLineCap(ctx, kCGLineCapRound);
  CGContextSetLineJoin(ctx, kCGLineJoinRound);
  CGContextSetLineWidth(ctx, _qCGLineWidth);
  for (uint32_t i = 0; i < _qCGItemCount; ++i) {
    const IMStageItem& item = _qCGItems[i];
    const double g = item.alpha > 0 ? 1.0 : 0.0, a = std::fabs(item.alpha);
    CGContextSetRGBFillColor(ctx, g, g, g, a);
    CGContextSetRGBStrokeColor(ctx, g, g, g, a);
    switch (item.type) {
      case IMStageItemLine:
        CGContextBeginPath(ctx);
        CGContextMoveToPoint(ctx, item.a.x, item.a.y);
        CGContextAddLineToPoint(ctx, item.b.x, item.b.y);
        CGContextStrokePath(ctx);
        break;
      case IMStageItemRect:
        CGContextFillRect(ctx, item.rect);
        break;
      case IMStageItemEllipse: {
        const CGRect r = item.rect;
        CGContextSaveGState(ctx);
        CGContextTranslateCTM(ctx, CGRectGetMidX(r), CGRectGetMidY(r));
        CGContextRotateCTM(ctx, item.angle);
        CGContextFillEllipseInRect(
            ctx, CGRectMake(-r.size.width / 2, -r.size.height / 2, r.size.width, r.size.height));
        CGContextRestoreGState(ctx);
        break;
      }
      case IMStageItemPath:
        CGContextBeginPath(ctx);
        CGContextAddPath(ctx, item.path);
        if (!item.grad) {
          CGContextFillPath(ctx);
          break;
        }
        CGContextSaveGState(ctx);
        CGContextClip(ctx);
        CGContextSetAlpha(ctx, a);
        CGContextDrawLinearGradient(ctx, item.grad, item.grads[0], item.grads[1],
                                    kCGGradientDrawsBeforeStartLocation |
                                        kCGGradientDrawsAfterEndLocation);
        CGContextRestoreGState(ctx);
        break;
      default:
        break;
    }
  }
  CGContextRestoreGState(ctx);
}

// Text is drawn in white (full coverage) at the text's alpha.
static NSStringAttributes text_attributes(const BufferText& text) {
  NSStringAttributes attributes;
  attributes.font = text.font ? CTFontRef(text.font) : CTFontRef(UIFont::systemFontOfSize(16));
  attributes.foregroundColor = CGColorCreateGenericGray(1, 1);
  return attributes;
}

void IMStageVector::drawTexts(const CGContextRef& ctx) const {
  for (const BufferText& text : _qCG) {
    CGContextSaveGState(ctx);
    CGContextSetAlpha(ctx, text.alpha);
    CGContextTranslateCTM(ctx, text.translate.x, text.translate.y);
    CGContextRotateCTM(ctx, text.angle);
    UIGraphicsPushContext(ctx);
    drawAtPoint(text.string, text.point, text_attributes(text));
    UIGraphicsPopContext();
    CGContextRestoreGState(ctx);
  }
}

CGRect IMStageVector::drawString(const std::string& string, CGPoint point, const std::shared_ptr<UIFont>& font,
                                 CGPoint translate, float angle, float alpha) {
  BufferText text{string, point, font, translate, angle, alpha};
  const CGSize size = sizeWithAttributes(string, text_attributes(text));
  const CGAffineTransform place =
      CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), CGAffineTransformMakeTranslation(translate.x, translate.y));
  const CGRect box = CGRectApplyAffineTransform(CGRectMake(point.x, point.y, size.width, size.height), place);
  _qCG.push_back(std::move(text));
  _qCGRect = CGRectIntegral(CGRectIsNull(_qCGRect) ? box : CGRectUnion(_qCGRect, box));
  const CGRect r = _stage.expandRectForMirroring(box);
  _stage.setBufferRect(CGRectIntegral(CGRectUnion(_stage.bufferRect(), r)));
  return r;
}

void IMStageVector::drawTile(uint32_t x, uint32_t y, uint32_t passes) {
  std::shared_ptr<IMStageTile> tile = _stage.getTileX(x, y, false, false, false);
  if (!tile || selection_blocks(_stage, x, y)) return;
  CGContextRef ctx = tile->lock();
  if (!ctx) return;
  const double ts = _stage.tileSize();
  if (tile->_blank) {
    tile->_blank = false;
    CGContextClearRect(ctx, CGRectMake(0, 0, ts, ts));
  }
  const CGRect tr = tile_rect(_stage, x, y);
  tile->markPainted(CGRectMake(0, 0, ts, ts));
  for (uint32_t pass = 0; pass < passes; ++pass) {
    const CGAffineTransform mirror = _stage.mirrorTransformForPass(pass);
    if (!CGRectIntersectsRect(tr, CGRectApplyAffineTransform(_qCGRect, mirror))) continue;
    CGContextSaveGState(ctx);
    CGContextSetRGBFillColor(ctx, 1, 1, 1, 1);
    CGContextSetRGBStrokeColor(ctx, 1, 1, 1, 1);
    CGContextSetShouldAntialias(ctx, true);
    // Canvas point p: mirrored, then (p.x - x0, ts - (p.y - y0)) in the
    // bottom-left-origin bitmap, so canvas rows stay top-down in memory.
    CGContextTranslateCTM(ctx, 0, ts);
    CGContextScaleCTM(ctx, 1, -1);
    CGContextTranslateCTM(ctx, -tr.origin.x, -tr.origin.y);
    CGContextConcatCTM(ctx, mirror);
    drawTexts(ctx);
    if (_qCGItemCount > 0) drawItems(ctx);
    CGContextRestoreGState(ctx);
  }
  tile->unlockModified(true);
}

void IMStageVector::flushCG() {
  if (CGRectIsNull(_qCGRect)) {
    _qCGItemCount = 0;
    return;
  }
  const CGRect r = _stage.expandRectForMirroring(_qCGRect);
  const uint32_t passes = _stage.mirrorPasses();
  const uint32_t ts = _stage.tileSize(), xt = uint32_t(_stage.xTiles()), yt = uint32_t(_stage.yTiles());
  IMTiling::forEachTileInRect(r, ts, xt, yt, [&](uint32_t x, uint32_t y) {
    if (selection_blocks(_stage, x, y)) return;
    _stage.getTileX(x, y, false, false, true)->syncCpuIfDirty();
  }, IMTilingSerial);
  // Text drawing goes through the per-thread current context: one thread.
  IMTiling::forEachTileInRect(r, ts, xt, yt, [&](uint32_t x, uint32_t y) { drawTile(x, y, passes); },
                              _qCG.empty() ? IMTilingDefaultPriority : IMTilingSerial);
  for (uint32_t i = 0; i < _qCGItemCount; ++i) _qCGItems[i] = IMStageItem{};
  _qCG.clear();
  _qCGItemCount = 0;
  _qCGRect = CGRectNull;
}

void IMStageVector::flush() {
  if (_qCGItemCount > 0 || !_qCG.empty()) flushCG();
  _stage.flush();
}

void IMStageVector::flushWithCmds(gpu_cmdbuf cmds) {
  if (_qCGItemCount > 0 || !_qCG.empty()) flushCG();
  _stage.flushWithCmds(cmds);
}

// ---- coverage buffer ----

uint8_t* IMStageVector::lock() {
  IM_ASSERT(_lockedBuffer == nullptr);
  const size_t w = size_t(_stage.size().width), h = size_t(_stage.size().height);
  _lockedStorage.assign(w * h, 0);
  _lockedBuffer = _lockedStorage.data();
  return _lockedBuffer;
}

void IMStageVector::unlock(CGRect rect) {
  IM_ASSERT(_lockedBuffer != nullptr);
  const CGRect canvas = CGRectMake(0, 0, _stage.size().width, _stage.size().height);
  const CGRect clipped = CGRectIntersection(CGRectIntegral(rect), canvas);
  const uint32_t width = uint32_t(canvas.size.width), ts = _stage.tileSize();
  if (!CGRectIsNull(clipped) && !CGRectIsEmpty(clipped)) {
    IMTiling::forEachTileInRect(clipped, ts, uint32_t(_stage.xTiles()), uint32_t(_stage.yTiles()),
                                [&](uint32_t x, uint32_t y) {
      std::shared_ptr<IMStageTile> tile = _stage.getTileX(x, y, false, false, true);
      // A queued GPU clear or draw of this tile must land before the CPU
      // writes, or it would erase the new coverage.
      tile->waitForPending();
      if (tile->_blank) {
        uint32_t stride = 0;
        if (void* bits = tile->lockBitsWithStride(&stride)) {
          std::memset(bits, 0, size_t(stride) * ts);
          tile->unlockBits();
        } else {
          tile->clear();
          tile->waitForPending();
        }
        tile->_blank = false;
      }
      const CGRect tr = tile_rect(_stage, x, y);
      const CGRect i = CGRectIntersection(tr, clipped);
      if (CGRectIsNull(i) || CGRectIsEmpty(i)) return;
      tile->markPainted(CGRectOffset(i, -tr.origin.x, -tr.origin.y));
      const size_t offset = size_t(i.origin.y) * width + size_t(i.origin.x);
      gpu_texture_set_rect(tile->gpuTexture(), uint32_t(i.origin.x - tr.origin.x),
                           uint32_t(i.origin.y - tr.origin.y), uint32_t(i.size.width),
                           uint32_t(i.size.height), _lockedBuffer + offset, width);
    }, IMTilingSerial);
  }
  _lockedStorage.clear();
  _lockedStorage.shrink_to_fit();
  _lockedBuffer = nullptr;
  _stage.setBufferRect(rect);
}
