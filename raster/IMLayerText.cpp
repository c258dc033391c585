// Drawing a text layer's text into its tiles.
#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_current_context.h"
#include "platform/cg/cg_text_kit.h"
#include "platform/uikit/UIGraphics.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"

CGRect IMLayer::rasterizeText() {
  _changeIndex++;
  if (!_textData) return CGRectNull;
  return rasterizeTextData(*_textData);
}

namespace {
// How far glyphs may reach past the text box (layer pixels).
constexpr CGFloat kInkMargin = 16;
}  // namespace

CGRect IMLayer::rasterizeTextData(const IMLayerTextData& data) {
  if (_textHiddenForEditing) {
    clear();
    return CGRectNull;
  }
  const CGSize size = data.size();
  const CGAffineTransform T =
      CGAffineTransformConcat(CGAffineTransformMakeTranslation(-size.width / 2, -size.height / 2), data.transform());
  const CGRect rect = CGRectIntersection(CGRectApplyAffineTransform(CGRectMake(0, 0, size.width, size.height), T),
                                         CGRectMake(0, 0, _size.width, _size.height));
  auto storage = std::make_shared<NSTextStorage>(data.text() ? *data.text() : NSAttributedString());
  auto manager = std::make_shared<NSLayoutManager>();
  auto container = std::make_shared<NSTextContainer>(size);
  manager->addTextContainer(container);
  storage->addLayoutManager(manager);
  // Drawing lays the lines out itself: every glyph, as far as the box holds lines.
  const NSRange glyphs = NSMakeRange(0, storage->length());
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++)
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) clearTileX(x, y);
  if (CGRectIsNull(rect)) return rect;
  // Laid out and drawn once into the covered whole pixels (and a margin
  // for ink past the box's edges), then copied into the tiles: the same
  // pixel grid as drawing tile by tile.
  const CGRect pixels = CGRectIntegral(
      CGRectIntersection(CGRectInset(rect, -kInkMargin, -kInkMargin), CGRectMake(0, 0, _size.width, _size.height)));
  const size_t w = size_t(pixels.size.width), h = size_t(pixels.size.height);
  CGContextRef context = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!context) return rect;
  CGContextTranslateCTM(context, 0, CGFloat(h));
  CGContextScaleCTM(context, 1, -1);
  CGContextTranslateCTM(context, -pixels.origin.x, -pixels.origin.y);
  CGContextConcatCTM(context, T);
  UIGraphicsPushContext(context);
  manager->drawGlyphsForGlyphRange(glyphs, CGPointMake(0, 0));
  UIGraphicsPopContext();
  setBits(static_cast<const uint32_t*>(CGBitmapContextGetData(context)), pixels,
          CGBitmapContextGetBytesPerRow(context));
  return rect;
}
