#pragma once
// Vector drawing onto the stroke stage: lines, rectangles, ellipses and
// filled or gradient paths are queued as coverage items (up to 511 between
// flushes) and drawn with Core Graphics into the stage's 8-bit shared tiles,
// tile by tile in parallel, mirrored like stamps. The stage also lends the
// fill tool a CPU coverage buffer of the whole canvas (lock / unlock).
// One IMStageVector belongs to one stage; flush() draws this queue and then
// the stage's own queues. Main thread only (the tile drawing runs on
// workers and is awaited).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu_metal.h"
#include "platform/cg/cg_context.h"
#include "platform/cg/cg_geometry.h"
#include "platform/cg/cg_gradient.h"
#include "platform/cg/cg_path.h"

class IMStage;
class UIFont;

// A queued string: drawn at `point` with `font` (the system font of size 16
// when null), rotated by `angle` and moved by `translate`, at `alpha`.
struct BufferText {
  std::string string;
  CGPoint point = {0, 0};
  std::shared_ptr<UIFont> font;
  CGPoint translate = {0, 0};
  float angle = 0;
  float alpha = 1;
};

enum : int32_t {
  IMStageItemLine = 0,
  IMStageItemRect = 1,
  IMStageItemEllipse = 2,
  IMStageItemPath = 3,
};

struct IMStageItem {
  int32_t type = IMStageItemLine;
  float alpha = 0;
  struct { float x, y; } a{0, 0}, b{0, 0};   // line
  CGRect rect = CGRectNull;                   // rectangle, ellipse
  float angle = 0;                            // ellipse, radians
  CGPathRef path;                             // path
  CGGradientRef grad;                         // path gradient or null
  CGPoint grads[2] = {{0, 0}, {0, 0}};        // gradient start and end
};

class IMStageVector {
 public:
  static constexpr uint32_t kItems = 512;

  explicit IMStageVector(IMStage& stage);
  IMStageVector(const IMStageVector&) = delete;
  IMStageVector& operator=(const IMStageVector&) = delete;
  ~IMStageVector();

  IMStage& stage() const { return _stage; }

  // ---- queuing; each returns the touched rectangle with its mirror images ----
  CGRect drawLineFrom(CGPoint a, CGPoint b, float alpha, float lineWidth);
  CGRect drawRect(CGRect rect, float alpha);
  CGRect drawEllipse(CGRect rect, float alpha, float angle);
  CGRect drawEllipse(CGRect rect, float alpha) { return drawEllipse(rect, alpha, 0); }
  CGRect drawPath(const CGPathRef& path, const CGGradientRef& gradient, CGPoint gradStart,
                  CGPoint gradEnd, float alpha);

  // Queues a string (no capacity limit, never flushes); while text is
  // queued the tiles are drawn on one thread.
  CGRect drawString(const std::string& string, CGPoint point, const std::shared_ptr<UIFont>& font,
                    CGPoint translate, float angle, float alpha);

  // ---- drawing ----
  // Draws the queued items into the stage's tiles and empties the queue.
  void flushCG();
  // flushCG when anything is queued, then the stage's own flush.
  void flush();
  void flushWithCmds(gpu_cmdbuf cmds);

  // ---- coverage buffer ----
  // A new zeroed byte per canvas pixel (rows of the canvas width, top row
  // first); each lock is followed by exactly one unlock.
  uint8_t* lock();
  // Copies the rectangle's part of the buffer into the stage's tiles, frees
  // the buffer, and makes the rectangle the stage's painted rectangle.
  void unlock(CGRect rect);

  // ---- queue state ----
  uint32_t itemCount() const { return _qCGItemCount; }
  size_t textCount() const { return _qCG.size(); }
  float lineWidth() const { return _qCGLineWidth; }
  CGRect queuedRect() const { return _qCGRect; }

 private:
  IMStageItem& beginItem(bool isLine, float width);
  CGRect finishItem(CGRect box);
  void drawTile(uint32_t x, uint32_t y, uint32_t passes);
  void drawItems(const CGContextRef& ctx) const;
  void drawTexts(const CGContextRef& ctx) const;

  IMStage& _stage;
  std::vector<BufferText> _qCG;
  std::vector<IMStageItem> _qCGItems;
  uint32_t _qCGItemCount = 0;
  float _qCGLineWidth = 1;
  CGRect _qCGRect = CGRectNull;
  std::vector<uint8_t> _lockedStorage;
  uint8_t* _lockedBuffer = nullptr;
};
