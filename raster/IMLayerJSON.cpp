// The layer's dictionary form for the layer panels, and the layer-type and
// blend-key names.
#include <cstring>

#include <cstdio>

#include "platform/foundation/ns_utf8.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"

namespace {

struct BlendKey {
  int32_t key;
  const char* name;
};

// im_layer_blend_name returns the first match, so a second entry with the same key would never be
// found.
constexpr BlendKey kBlendKeys[] = {
    {0, "Normal"},   {1, "Multiply"},   {2, "Screen"},      {3, "Overlay"},     {4, "Darken"},  {5, "Lighten"},
    {6, "Dodge"},    {7, "Burn"},       {8, "Soft light"},  {9, "Hard light"},  {10, "Difference"},
    {11, "Exclusion"}, {12, "Hue"},     {13, "Saturation"}, {14, "Color"},      {15, "Luminosity"},
    {IMLayerBlendOn, "On"},
};

// A text layer's default name: its text, cut to 17 characters and "..."
// when it has 21 or more (characters counted as the platform's strings do).
std::string textName(const IMLayerTextData* data) {
  // The empty result makes toJSON fall back to a numbered name.
  if (!data || !data->text()) return "";
  const std::string& text = data->text()->string();
  // The length is in UTF-16 units, so a character above 0xffff counts as 2. A text of 20 units is
  // kept whole.
  if (ns_utf16_length(text) < 21) return text;
  std::u32string points = ns_utf8_decode(text), cut;
  size_t units = 0;
  for (char32_t c : points) {
    const size_t width = c > 0xffff ? 2 : 1;
    // Stops before a character that would pass 17 units, so a surrogate pair is never split: after
    // 16 units, an emoji of 2 is left out.
    if (units + width > 17) break;
    cut += c;
    units += width;
  }
  return ns_utf8_encode(cut) + "...";
}

}  // namespace

const char* im_layer_type_name(int64_t type) { return type ? "text" : "raster"; }

bool im_layer_type_is_text(const char* type) { return type && std::strcmp(type, "text") == 0; }

// Returns null for a key that isn't in the table; toJSON turns that into an empty string.
const char* im_layer_blend_name(int32_t blendMode) {
  for (const auto& b : kBlendKeys)
    if (b.key == blendMode) return b.name;
  return nullptr;
}

// The name is the layer's own if it has one, then the start of its text, then a number counted
// from 1: _tempIndex 0 gives "Layer 1".
NSAny IMLayer::toJSON() const {
  NSAny dict = NSAny::dictionary();
  std::string name = _name.value_or("");
  if (name.empty()) name = textName(_textData.get());
  if (name.empty()) name = "Layer " + std::to_string(_tempIndex + 1);
  dict.setObject(name, "name");
  dict.setObject(_blendMode, "blendMode");
  const char* blendName = im_layer_blend_name(_blendMode);
  dict.setObject(std::string(blendName ? blendName : ""), "blendName");
  dict.setObject(_color.value_or(""), "color");
  dict.setObject(NSAny::boolean(_textData != nullptr), "isText");
  char opacity[32];
  // Opacity goes out as a string of whole percent, so 0.5 becomes "50".
  std::snprintf(opacity, sizeof opacity, "%0.0f", double(_opacity) * 100.0);
  dict.setObject(std::string(opacity), "opacity");
  dict.setObject(_thumbnail ? NSAny::object(_thumbnail) : NSAny::null(), "thumbnail");
  dict.setObject(NSAny::boolean(_visible), "visible");
  return dict;
}
