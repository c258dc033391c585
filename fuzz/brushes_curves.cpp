// Stored brush dynamics: any JSON document read as a "curves" value loads
// sets or none and never stops the program; what loads evaluates, and its
// stored form survives a write and reload.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "brushes/br_inputs_dict.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"

namespace {

void free_all(br_input_set_s* sets[br_curve_targets]) {
  for (int t = 0; t < br_curve_targets; ++t) {
    br_input_set_free(sets[t]);
    sets[t] = nullptr;
  }
}

void evaluate_all(br_input_set_s* sets[br_curve_targets], const uint8_t* data, size_t size) {
  float raws[br_inputs];
  for (int i = 0; i < br_inputs; ++i) raws[i] = size ? static_cast<float>(data[i % size]) / 37.0f - 1.0f : 0.5f;
  for (int t = 0; t < br_curve_targets; ++t) {
    if (!sets[t]) continue;
    for (float scale : {0.0f, 1.0f, 1000.0f}) {
      float scaled[br_inputs];
      for (int i = 0; i < br_inputs; ++i) scaled[i] = raws[i] * scale;
      (void)br_input_set_evaluate(sets[t], scaled);  // the sanitizers watch
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImLogCapture* quiet = new ImLogCapture();  // keep bad-input log lines off the console
  quiet->clear();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  NSAny doc = NSJSONSerialization::JSONObjectWithString(text);
  if (doc.isNil()) return 0;
  NSAny curves = doc.isDictionary() && doc["curves"] ? doc["curves"] : doc;

  br_input_set_s* sets[br_curve_targets] = {};
  br_input_sets_read(curves, sets);
  evaluate_all(sets, data, size);
  // Curves without points are written as NSNull and so drop out on the
  // first reload; from then on the stored form is stable.
  br_input_set_s* again[br_curve_targets] = {};
  br_input_sets_read(br_input_sets_write(sets), again);
  NSAny written = br_input_sets_write(again);
  br_input_sets_read(written, sets);
  if (!br_input_sets_write(sets).isEqual(written)) std::abort();
  free_all(sets);
  free_all(again);

  // A single curve on its own.
  curve_s* c = curve_from_dict(doc.isDictionary() && doc["curve"] ? doc["curve"] : doc);
  if (c) {
    for (float x : {-1.0f, 0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 2.0f}) {
      float v = curve_evaluate(c, x);
      if (curve_point_count(c) != 2 && !(v >= 0.0f && v <= 1.0f)) std::abort();
    }
    curve_free(c);
  }
  return 0;
}
