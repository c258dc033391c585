// Drawing a text layer's text into its tiles.
#include "platform/cg/cg_affine_transform.h"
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
  const NSRange glyphs = manager->glyphRangeForTextContainer(container);
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++)
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) clearTileX(x, y);
  if (CGRectIsNull(rect)) return rect;
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      if (!CGRectIntersectsRect(tileRect(x, y), rect)) continue;
      CGContextRef context = lockTileX(x, y);
      if (context) {
        CGContextSaveGState(context);
        CGContextTranslateCTM(context, 0, _tileSize);
        CGContextScaleCTM(context, 1, -1);
        CGContextTranslateCTM(context, -CGFloat(x) * _tileSize, -CGFloat(y) * _tileSize);
        CGContextConcatCTM(context, T);
        UIGraphicsPushContext(context);
        manager->drawGlyphsForGlyphRange(glyphs, CGPointMake(0, 0));
        UIGraphicsPopContext();
        CGContextRestoreGState(context);
      }
      unlockTileX(x, y, true);
    }
  }
  return rect;
}
