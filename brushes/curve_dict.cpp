// The stored form of a response curve.
#include <cmath>
#include <string>

#include "brushes/br_array.h"
#include "brushes/curve.h"
#include "platform/base/im_log.h"

namespace {

int type_from_name(const NSAny& name) {
  for (int t = 0; t < 4; ++t)
    if (name.isString() && name.string() == curve_type_name(t)) return t;
  return curve_type_catmull;
}

// The numbers of a stored list; false when it is not a list of finite numbers.
bool read_numbers(const NSAny& list, std::vector<float>* out) {
  if (list.isNil()) return true;
  if (!list.isArray()) return false;
  for (const NSAny& item : list.arrayItems()) {
    if (!item.isNumber()) return false;
    float v = item.floatValue();
    if (!std::isfinite(v)) return false;
    out->push_back(v);
  }
  return true;
}

curve_s* reject(bool* malformed, const char* why) {
  im_log("Ignoring stored curve: %s", why);
  if (malformed) *malformed = true;
  return nullptr;
}

}  // namespace

curve_s* curve_from_dict(const NSAny& dict, bool* malformed) {
  if (malformed) *malformed = false;
  if (dict.isNilOrNull()) return nullptr;
  if (!dict.isDictionary()) return reject(malformed, "not a dictionary");
  std::vector<float> xs, ys;
  if (!read_numbers(dict["x"], &xs) || !read_numbers(dict["y"], &ys))
    return reject(malformed, "x and y must be lists of numbers");
  if (ys.size() != xs.size()) return reject(malformed, "x and y differ in length");
  curve_s* c = curve_new();
  c->type = type_from_name(dict["type"]);
  for (size_t i = 0; i < xs.size(); ++i) curve_point_add(c, xs[i], ys[i]);
  return c;
}

NSAny curve_to_dict(const curve_s* c) {
  if (!c || curve_point_count(c) == 0) return NSAny::null();
  NSAny xs = NSAny::array(), ys = NSAny::array();
  for (int i = 0; i < curve_point_count(c); ++i) {
    xs.addObject(c->points[i].x);
    ys.addObject(c->points[i].y);
  }
  const char* name = curve_type_name(c->type);
  return NSAny::dictionary({{"x", xs}, {"y", ys}, {"type", name ? name : "catmull"}});
}
