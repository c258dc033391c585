// Stamp preset settings from outside: any JSON document loaded by each of
// the three stamp tools leaves every parameter a number, the spacing at
// least 0, a size range of numbers with its size inside, and tags that are
// strings; the values mirror loads back into the same parameters.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"

namespace {

void check(const BrushAirbrushSettings& s) {
  const float numbers[] = {s.flow(),          s.spacing(),       s.angle(),         s.scatter(),
                           s.tiltFade(),      s.mixPaint(),      s.mixCarry(),      s.patternStrength(),
                           s.blendViscosity(), s.limitSizeMin(), s.limitSizeMax(), s.size(),
                           s.opacity(),       s.sizeMin(),       s.sizeMax()};
  for (float v : numbers)
    if (!std::isfinite(v)) std::abort();
  if (s.spacing() < 0 || s.sizeMin() < 1 || s.sizeMax() < s.sizeMin()) std::abort();
  if (s.size() < s.sizeMin() || s.size() > s.sizeMax()) std::abort();
  if (!s.tags().isNil()) {
    if (!s.tags().isArray()) std::abort();
    for (const NSAny& tag : s.tags().arrayItems())
      if (!tag.isString()) std::abort();
  }
  if (!s.name().isNil() && !s.name().isString()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImLogCapture* quiet = new ImLogCapture();  // keep bad-input log lines off the console
  quiet->clear();
  NSAny doc = NSJSONSerialization::JSONObjectWithString(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc.isDictionary()) return 0;
  for (const char* tool : {"Brush", "Eraser", "Smudge"}) {
    auto s = BrushSettingsBase::make<BrushAirbrushSettings>(tool);
    s->paramsLoadFromDict(doc);
    check(*s);
    const float flow = s->flow(), spacing = s->spacing();
    s->syncFromParamValues();
    if (s->flow() != flow || s->spacing() != spacing) std::abort();
  }
  return 0;
}
