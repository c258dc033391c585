#include "brushes/br_inputs_dict.h"

#include <cmath>
#include <limits>

#include "platform/base/im_log.h"

namespace {

// Reading state of one set: the first problem found ends the reading.
struct Reader {
  br_input_set_s* set = br_input_set_new();
  const char* problem = nullptr;

  bool fail(const char* why) {
    if (!problem) problem = why;
    return false;
  }

  // A finite number, or the default when the key is missing.
  bool number(const NSAny& dict, const char* key, double fallback, double* out) {
    NSAny v = dict[key];
    if (v.isNil()) {
      *out = fallback;
      return true;
    }
    // Every value ends up in single precision: it must fit there.
    if (!v.isNumber() || !(std::fabs(v.doubleValue()) <= std::numeric_limits<float>::max()))
      return fail("a parameter is not a finite number");
    *out = v.doubleValue();
    return true;
  }

  bool flag(const NSAny& dict, const char* key, bool* out) {
    double v = 0;
    if (!number(dict, key, 0.0, &v)) return false;
    *out = v != 0.0;
    return true;
  }

  bool params(int input, const NSAny& item) {
    br_input_param_s& p = set->params[input];
    double v = 0;
    switch (input) {
      case br_input_distance:
        if (!number(item, "distLength", 200.0, &v) || !flag(item, "distRepeat", &p.dist.dist_repeat)) return false;
        p.dist.dist_length = static_cast<float>(v);
        return true;
      case br_input_fade:
        if (!number(item, "fadeSteps", 100.0, &v) || !flag(item, "fadeRepeat", &p.fade.fade_repeat)) return false;
        if (!(v >= 1.0 && v <= std::numeric_limits<int>::max())) return fail("fade steps must be above 0");
        p.fade.fade_steps = static_cast<int>(v);
        return true;
      case br_input_speed:
        if (!number(item, "speedMax", 100.0, &v)) return false;
        if (!(static_cast<float>(v) > 0.0f)) return fail("the speed maximum must be above 0");
        p.speed.speed_max = static_cast<float>(v);
        return true;
      case br_input_time:
        if (!number(item, "timeMax", 2.0, &v)) return false;
        p.time.time_max = static_cast<float>(v);
        return true;
      default:
        return true;
    }
  }

  bool input(const NSAny& item) {
    if (!item.isDictionary()) return fail("an input is not a dictionary");
    NSAny type = item["type"];
    int id = type.isString() ? br_input_from_name(type.string().c_str()) : br_inputs;
    if (id >= br_inputs) return fail("unknown input type");
    bool malformed = false;
    curve_s* curve = curve_from_dict(item["curve"], &malformed);
    if (malformed) return fail("bad curve");
    curve_free(set->curves[id]);
    set->curves[id] = curve;
    return params(id, item);
  }

  bool range(const NSAny& dict) {
    double lo = 0, hi = 1;
    if (!number(dict, "min", 0.0, &lo) || !number(dict, "max", 1.0, &hi)) return false;
    set->min = static_cast<float>(lo);
    set->max = static_cast<float>(hi);
    return true;
  }

  bool read(const NSAny& dict) {
    if (!dict.isDictionary()) return fail("not a dictionary");
    if (!range(dict)) return false;
    NSAny inputs = dict["inputs"];
    if (!inputs.isNil() && !inputs.isArray()) return fail("inputs is not a list");
    for (const NSAny& item : inputs.arrayItems())
      if (!input(item)) return false;
    return true;
  }
};

NSAny input_to_dict(const br_input_set_s* is, int id) {
  const br_input_param_s& p = is->params[id];
  NSAny item = NSAny::dictionary({{"type", br_input_name(id)}, {"curve", curve_to_dict(is->curves[id])}});
  switch (id) {
    case br_input_distance:
      item.setObject(p.dist.dist_length, "distLength");
      item.setObject(p.dist.dist_repeat, "distRepeat");
      break;
    case br_input_fade:
      item.setObject(p.fade.fade_steps, "fadeSteps");
      item.setObject(p.fade.fade_repeat, "fadeRepeat");
      break;
    case br_input_speed:
      item.setObject(p.speed.speed_max, "speedMax");
      break;
    case br_input_time:
      item.setObject(p.time.time_max, "timeMax");
      break;
    default:
      break;
  }
  return item;
}

}  // namespace

br_input_set_s* br_input_set_read(const NSAny& dict) {
  if (dict.isNilOrNull()) return nullptr;
  Reader reader;
  if (reader.read(dict)) return reader.set;
  im_log("Ignoring stored brush dynamics: %s", reader.problem);
  br_input_set_free(reader.set);
  return nullptr;
}

NSAny br_input_set_write(const br_input_set_s* is) {
  NSAny inputs = NSAny::array();
  for (int id = 0; id < br_inputs; ++id)
    if (is->curves[id]) inputs.addObject(input_to_dict(is, id));
  return NSAny::dictionary({{"inputs", inputs}, {"min", is->min}, {"max", is->max}});
}

void br_input_sets_read(const NSAny& curves, br_input_set_s* sets[br_curve_targets]) {
  for (int t = 0; t < br_curve_targets; ++t) {
    br_input_set_free(sets[t]);
    sets[t] = nullptr;
  }
  if (curves.isNilOrNull()) return;
  if (!curves.isDictionary()) {
    im_log("Ignoring stored brush dynamics: curves is not a dictionary");
    return;
  }
  for (int t = 0; t < br_curve_targets; ++t) sets[t] = br_input_set_read(curves[br_curve_target_key(t)]);
}

NSAny br_input_sets_write(br_input_set_s* const sets[br_curve_targets]) {
  NSAny curves = NSAny::dictionary();
  for (int t = 0; t < br_curve_targets; ++t)
    if (sets[t]) curves.setObject(br_input_set_write(sets[t]), br_curve_target_key(t));
  return curves.count() ? curves : NSAny::null();
}
