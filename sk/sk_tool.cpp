#include "sk/sk_tool.h"

#include <cstring>

#include "platform/base/im_assert.h"
#include "sk/sk_image.h"

sk_tool_s::~sk_tool_s() {
  for (sk_tool_param& p : params) release_if_set(p.image);
}

sk_tool_param* sk_tool_s::find(uint32_t code) {
  for (sk_tool_param& p : params)
    if (p.code == code) return &p;
  return nullptr;
}

const sk_tool_param* sk_tool_s::find(uint32_t code) const { return const_cast<sk_tool_s*>(this)->find(code); }

sk_tool_param& sk_tool_s::get(uint32_t code) {
  sk_tool_param* p = find(code);
  IM_ASSERT(p);
  return *p;
}

float sk_tool_s::get_float(uint32_t code) const { return const_cast<sk_tool_s*>(this)->get(code).value; }

bool sk_tool_s::get_bool(uint32_t code) const {
  float v = get_float(code);
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits != 0;
}

sk_tool_param& sk_tool_s::add(const char* name, const char (&code)[5], uint32_t type, float min, float max,
                              float def) {
  sk_tool_param& p = params.emplace_back();
  p.name = name;
  p.def = def;
  p.min = min;
  p.max = max;
  p.code = sk_code(code);
  p.type = type;
  p.value = def;
  return p;
}

void sk_tool_s::copy_params(const sk_tool_s& from) {
  for (const sk_tool_param& p : params) release_if_set(p.image);
  params = from.params;
  for (sk_tool_param& p : params)
    if (p.image) add_ref(p.image);
}

void sk__tool_param_set(sk_tool_param* param, float value) {
  IM_ASSERT(param);
  if (param->type == sk_param_float)
    value = value > param->min ? (value < param->max ? value : param->max) : param->min;
  param->value = value;
}

void sk__tool_param_set_texture(sk_tool_param* param, const sk_texgen_params& gen) {
  IM_ASSERT(param);
  release_if_set(param->image);
  param->image = nullptr;
  param->gen = gen;
}
