#pragma once
// The content of a text layer: the attributed text, the box it is laid out
// in and the transform that places the box's centre on the layer (box
// coordinates with the origin at the box centre, to layer pixels, y down).
// The style fields record what the text tool used to build the text; only
// text, size and transform make the pixels.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_geometry.h"
#include "platform/cg/cg_text.h"
#include "platform/foundation/ns_any.h"

class UIColor;

class IMLayerTextData {
 public:
  // Black 24-point Helvetica, an empty text in a 100 × 100 box, identity.
  IMLayerTextData();
  // The dictionary form (10 keys); missing or mistyped keys take their
  // defaults, and a "Transform" that is not 6 numbers reads as identity.
  explicit IMLayerTextData(const NSAny& dictionary);

  NSAny save() const;
  std::shared_ptr<IMLayerTextData> copy() const;
  // Style, box, transform and text compared; the colour is not.
  bool isEqual(const IMLayerTextData& other) const;

  bool autoSize() const { return _autoSize; }
  void setAutoSize(bool autoSize) { _autoSize = autoSize; }
  int32_t alignment() const { return _alignment; }
  void setAlignment(int32_t alignment) { _alignment = alignment; }
  const std::shared_ptr<UIColor>& color() const { return _color; }
  void setColor(std::shared_ptr<UIColor> color) { _color = std::move(color); }
  const std::string& font() const { return _font; }
  void setFont(std::string font) { _font = std::move(font); }
  double fontSize() const { return _fontSize; }
  void setFontSize(double fontSize) { _fontSize = fontSize; }
  // Null when a stored text could not be read (nothing is drawn then).
  const std::shared_ptr<NSAttributedString>& text() const { return _text; }
  void setText(std::shared_ptr<NSAttributedString> text) { _text = std::move(text); }
  CGSize size() const { return _size; }
  void setSize(CGSize size) { _size = size; }
  CGAffineTransform transform() const { return _transform; }
  void setTransform(CGAffineTransform transform) { _transform = transform; }

  // "{r, g, b, a}" or "{w, a}" with three decimals; empty for other models.
  static std::string colorString(const std::shared_ptr<UIColor>& color);
  // Four or two numbers in braces; black for anything else.
  static std::shared_ptr<UIColor> colorFromString(const std::string& text);

 private:
  bool _autoSize = true;
  int32_t _alignment = 0;
  std::shared_ptr<UIColor> _color;
  std::string _font;
  double _fontSize = 24;
  std::shared_ptr<NSAttributedString> _text;
  CGSize _size = {100, 100};
  CGAffineTransform _transform = CGAffineTransformIdentity;
};
