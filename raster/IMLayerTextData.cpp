/*
 * Turns a text layer's content into a dictionary and back, and compares two such contents. The
 * text travels twice, as an archived attributed string and as plain characters, and the reader
 * prefers the archive. Colours travel as numbers in braces, whose count tells the reader which
 * colour model to build. A copy is made by saving and reading back, so it holds just what the
 * dictionary form can carry.
 */
#include "raster/IMLayerTextData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cg/ns_keyed_archive_text.h"
#include "platform/uikit/UIColor.h"
#include "platform/foundation/ns_base64.h"
#include "util/json_get.h"

namespace {

// The numbers of "{a, b, ...}", or nothing when the text is not that form.
std::vector<double> braceNumbers(const std::string& text) {
  std::vector<double> numbers;
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return {};
  const std::string inner = text.substr(1, text.size() - 2);
  size_t start = 0;
  // The <= lets the text after a trailing comma count as a part: "{1,}" leaves "1,", and at start
  // 2 the part is empty, so the whole text is refused. "{}" is refused the same way. After the
  // last number, start is one past the size and the loop ends.
  while (start <= inner.size()) {
    size_t comma = inner.find(',', start);
    if (comma == std::string::npos) comma = inner.size();
    std::string part = inner.substr(start, comma - start);
    const size_t first = part.find_first_not_of(" \t"), last = part.find_last_not_of(" \t");
    if (first == std::string::npos) return {};
    part = part.substr(first, last - first + 1);
    char* end = nullptr;
    const double value = std::strtod(part.c_str(), &end);
    // strtod must use up the whole part, so "1x" or "1 2" is refused rather than read as 1.
    // Infinities and NaN, which strtod accepts, are refused too. One bad part voids the whole
    // list.
    if (end != part.c_str() + part.size() || !std::isfinite(value)) return {};
    numbers.push_back(value);
    start = comma + 1;
  }
  return numbers;
}

// "RichText" is taken as base64 in a string or as raw data, and wins over "Text". When it is
// present in either form its result is returned as it is, without falling back to the plain
// characters.
std::shared_ptr<NSAttributedString> textFrom(const NSAny& dictionary) {
  NSAny rich = dictionary.isDictionary() ? dictionary["RichText"] : NSAny();
  if (rich.isString()) {
    const NSBytes decoded = ns_base64_decode(rich.string());
    return ns_keyed_unarchive_attributed_string(decoded);
  }
  if (rich.isData()) return ns_keyed_unarchive_attributed_string(rich.bytes());
  return std::make_shared<NSAttributedString>(json_get_string(dictionary, "Text", ""));
}

bool sameColor(const CGColorRef& a, const CGColorRef& b) {
  if (!a || !b) return !a && !b;
  // Only the components are compared; the colour space is not looked at.
  return a->components() == b->components();
}

// Fonts match by name and point size, so two separate font objects can be equal.
bool sameAttributes(const NSStringAttributes& a, const NSStringAttributes& b) {
  const bool sameFont = (!a.font && !b.font) || (a.font && b.font && a.font->fontName() == b.font->fontName() &&
                                                 a.font->pointSize() == b.font->pointSize());
  return sameFont && sameColor(a.foregroundColor, b.foregroundColor) && a.paragraphStyle == b.paragraphStyle;
}

// Equal characters and equal attributes over every run.
bool sameText(const NSAttributedString& a, const NSAttributedString& b) {
  // Equal run counts also keep the index into b's runs in range below. The same characters with
  // the same look, but split into runs differently, count as different.
  if (a.string() != b.string() || a.runs().size() != b.runs().size()) return false;
  for (size_t i = 0; i < a.runs().size(); i++) {
    const auto &ra = a.runs()[i], &rb = b.runs()[i];
    if (ra.range.location != rb.range.location || ra.range.length != rb.range.length ||
        !sameAttributes(ra.attributes, rb.attributes))
      return false;
  }
  return true;
}

}  // namespace

IMLayerTextData::IMLayerTextData()
    : _color(UIColor::blackColor()), _font("Helvetica"), _text(std::make_shared<NSAttributedString>()) {}

IMLayerTextData::IMLayerTextData(const NSAny& dictionary) {
  _autoSize = json_get_bool(dictionary, "AutoSize", true);
  _alignment = json_get_int(dictionary, "Align", 0);
  _size = CGSizeMake(json_get_float(dictionary, "Width", 100), json_get_float(dictionary, "Height", 100));
  _font = json_get_string(dictionary, "Font", "");
  // A dictionary without a size gives 14 points, not the 24 that the default constructor leaves in
  // place.
  _fontSize = json_get_float(dictionary, "FontSize", 14);
  _text = textFrom(dictionary);
  _color = colorFromString(json_get_string(dictionary, "Color", "{0, 0, 0, 1}"));
  NSAny transform = json_get_array(dictionary, "Transform");
  _transform = CGAffineTransformIdentity;
  // The order is a, b, c, d, tx, ty, the same as save() writes; change both together.
  if (transform.isArray() && transform.count() == 6) {
    double v[6];
    for (size_t i = 0; i < 6; i++) v[i] = transform[i].doubleValue();
    _transform = CGAffineTransformMake(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
}

NSAny IMLayerTextData::save() const {
  NSAny dict = NSAny::dictionary();
  dict.setObject(NSAny::boolean(_autoSize), "AutoSize");
  dict.setObject(_alignment, "Align");
  dict.setObject(double(_size.width), "Width");
  dict.setObject(double(_size.height), "Height");
  dict.setObject(_font, "Font");
  dict.setObject(_fontSize, "FontSize");
  const NSBytes archive = _text ? ns_keyed_archive_attributed_string(*_text) : NSBytes();
  // An empty archive is left out, so that reading falls back to "Text", which is written in either
  // case.
  if (!archive.empty()) dict.setObject(ns_base64_encode(archive), "RichText");
  dict.setObject(_text ? _text->string() : std::string(), "Text");
  dict.setObject(colorString(_color), "Color");
  const CGAffineTransform t = _transform;
  dict.setObject(NSAny::array({double(t.a), double(t.b), double(t.c), double(t.d), double(t.tx), double(t.ty)}),
                 "Transform");
  return dict;
}

// Going through the dictionary rounds the colour to three decimals: a red of 1/3 comes back as
// 0.333.
std::shared_ptr<IMLayerTextData> IMLayerTextData::copy() const { return std::make_shared<IMLayerTextData>(save()); }

bool IMLayerTextData::isEqual(const IMLayerTextData& other) const {
  const double eps = double(0.000001f);
  const double a[6] = {_transform.a, _transform.b, _transform.c, _transform.d, _transform.tx, _transform.ty};
  const double b[6] = {other._transform.a, other._transform.b, other._transform.c,
                       other._transform.d, other._transform.tx, other._transform.ty};
  // Written as "not less than" so that a NaN on either side makes the two unequal.
  for (int i = 0; i < 6; i++)
    if (!(std::fabs(a[i] - b[i]) < eps)) return false;
  if (_alignment != other._alignment || _autoSize != other._autoSize || _font != other._font) return false;
  // Font sizes have a wider tolerance than the box and transform: 14 and 14.0005 are equal.
  if (std::fabs(_fontSize - other._fontSize) > 0.001) return false;
  if (!(std::fabs(_size.width - other._size.width) < eps) || !(std::fabs(_size.height - other._size.height) < eps))
    return false;
  // A null text equals only another null text, not an empty one.
  if (!_text || !other._text) return !_text && !other._text;
  return sameText(*_text, *other._text);
}

std::string IMLayerTextData::colorString(const std::shared_ptr<UIColor>& color) {
  // Starts empty, which is what a colour of another model, or one whose components cannot be read,
  // returns.
  char text[96] = "";
  CGFloat r = 0, g = 0, b = 0, a = 0, w = 0;
  if (!color) return "";
  // A half grey that is opaque gives "{0.500, 1.000}"; colorFromString sees two numbers and builds
  // a grey again, not an RGB colour.
  if (color->colorModel() == UIColor::Model::Gray && color->getWhite(&w, &a)) {
    std::snprintf(text, sizeof text, "{%0.3f, %0.3f}", double(w), double(a));
  } else if (color->colorModel() == UIColor::Model::RGB && color->getRed(&r, &g, &b, &a)) {
    std::snprintf(text, sizeof text, "{%0.3f, %0.3f, %0.3f, %0.3f}", double(r), double(g), double(b), double(a));
  }
  return text;
}

std::shared_ptr<UIColor> IMLayerTextData::colorFromString(const std::string& text) {
  const std::vector<double> n = braceNumbers(text);
  if (n.size() == 4) return UIColor::colorWithRed(n[0], n[1], n[2], n[3]);
  if (n.size() == 2) return UIColor::colorWithWhite(n[0], n[1]);
  return UIColor::colorWithWhite(0, 1);
}
