// Compute kernels: pixel-format conversion of buffers and the mean-colour
// kernels of the paint-mixing airbrush.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <mutex>
#include <vector>

#include "gpu/im.h"
#include "gpu/shaders/im_kernel_params.h"
#include "gpu/shaders/im_mix_canvas.h"
#include "gpu/shaders/im_shader_library.h"
#include "gpu/shaders/im_shader_util.h"

namespace im_shader {
namespace {

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// One colour byte under alpha a (0..1) converted as the option bits say.
uint8_t convert_channel(uint8_t c, float a, unsigned opts) {
  if (opts & im_convert_premult_gamma) c = to_byte(c * a);
  if (opts & im_convert_premult_linear) c = mtl_linear_to_srgb8(mtl_srgb8_to_linear(c) * a);
  if (opts & im_convert_unpremult_gamma) c = a > 0 ? to_byte(c / a) : 0;
  if (opts & im_convert_unpremult_linear) c = a > 0 ? mtl_linear_to_srgb8(std::min(mtl_srgb8_to_linear(c) / a, 1.0f)) : 0;
  return c;
}

constexpr unsigned k_alpha_opts = im_convert_premult_gamma | im_convert_premult_linear | im_convert_unpremult_gamma |
                                  im_convert_unpremult_linear;

// convert_channel for every alpha (rows) and colour byte (columns), made
// once for each set of alpha bits: a pixel then costs three look-ups
// instead of the float work. nullptr when no alpha bit is set.
const uint8_t* convert_table(unsigned opts) {
  opts &= k_alpha_opts;
  if (!opts) return nullptr;
  // Never destroyed: a pass may still run while the process exits.
  static auto* made = new std::array<std::once_flag, 32>;
  static auto* tables = new std::array<std::vector<uint8_t>, 32>;
  std::call_once((*made)[opts], [opts] {
    std::vector<uint8_t>& t = (*tables)[opts];
    t.resize(256 * 256);
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned c = 0; c < 256; ++c) t[a * 256 + c] = convert_channel(uint8_t(c), a / 255.0f, opts);
  });
  return (*tables)[opts].data();
}

// One 32-bit pixel (alpha in the last byte) converted as the bits say,
// `table` being convert_table(Opts).
template <unsigned Opts>
uint32_t convert_pixel(uint32_t in, const uint8_t* table) {
  if (in == 0) return 0;  // every conversion keeps a clear pixel clear
  uint8_t p[4];
  std::memcpy(p, &in, 4);
  if (Opts & im_convert_rb_swizzle) std::swap(p[0], p[2]);
  if (Opts & k_alpha_opts) {
    const uint8_t* row = table + size_t{p[3]} * 256;
    for (int i = 0; i < 3; ++i) p[i] = row[p[i]];
  }
  uint32_t out;
  std::memcpy(&out, p, 4);
  return out;
}

template <unsigned Opts>
void convert_span(const uint8_t* src, uint8_t* dst, size_t count) {
  const uint8_t* table = convert_table(Opts);
  for (size_t i = 0; i < count; ++i) {
    uint64_t four[2];
    if (i + 4 <= count) {  // clear runs are common in layers: four pixels at a time
      std::memcpy(four, src + 4 * i, 16);
      if ((four[0] | four[1]) == 0) {
        std::memset(dst + 4 * i, 0, 16);
        i += 3;
        continue;
      }
    }
    uint32_t px;
    std::memcpy(&px, src + 4 * i, 4);
    px = convert_pixel<Opts>(px, table);
    std::memcpy(dst + 4 * i, &px, 4);
  }
}

using convert_span_fn = void (*)(const uint8_t*, uint8_t*, size_t);

template <unsigned... Opts>
constexpr std::array<convert_span_fn, sizeof...(Opts)> convert_spans(std::integer_sequence<unsigned, Opts...>) {
  return {&convert_span<Opts>...};
}

// bytes 0 = pixel count; buffer 1 source, buffer 2 destination (may be the
// same memory).
template <unsigned Opts>
void convert(const MTLThreadgroup& g) {
  const uint32_t count = *g.args->buffer<uint32_t>(0);
  const uint32_t first = uint32_t(g.position.width * g.threadsPerThreadgroup.width);
  if (first >= count) return;
  const uint32_t n = std::min<uint32_t>(uint32_t(g.threadsPerThreadgroup.width), count - first);
  convert_span<Opts>(g.args->buffers[1] + 4 * size_t{first}, g.args->mutableBuffer<uint8_t>(2) + 4 * size_t{first}, n);
}

// The mean canvas colour of a region of one tile (canvas_pickup of the
// layer and stage tiles, the stage over the layer, with the settings'
// feedback) into texel `output_index` of the region texture. A region with
// no tiles is transparent; an empty region leaves the texel as it is. (A
// stage that shadows the layer already holds it: the brush then passes the
// stage tile alone.)
template <unsigned F>
void im_mean_calc(const MTLThreadgroup& g) {
  const mean_calc_params& p = *g.args->buffer<mean_calc_params>(0);
  const MTLTexture* layer = g.args->texture(0);
  const MTLTexture* stage = g.args->texture(1);
  MTLTexture* means = g.args->texture(2);
  const bool gamma = (F & 1) && canvas_texel_is_gamma(*layer);
  float4 sum{0, 0, 0, 0};
  for (int y = p.y; y < p.y + p.h; ++y) {
    for (int x = p.x; x < p.x + p.w; ++x) {
      float4 c = (F & 1) ? read_clamped(*layer, x, y) : float4{0, 0, 0, 0};
      if (gamma) c = decode_gamma(c);
      if (F & 2) {
        float4 s = read_clamped(*stage, x, y);
        c = canvas_pickup<true, false>(c, s, p.feedback);
      }
      sum += c;
    }
  }
  size_t n = size_t{p.w} * p.h;
  if (n) means->write(sum / static_cast<float>(n), p.output_index, 0);
}

void im_mean_combine(const MTLThreadgroup& g) {
  const mean_combine_params& p = *g.args->buffer<mean_combine_params>(0);
  const MTLTexture* means = g.args->texture(0);
  float4 sum{0, 0, 0, 0};
  for (int i = 0; i < std::min(p.count, 16); ++i) sum += means->read(i, 0) * p.weights[i];
  g.args->texture(1)->write(sum, 0, 0);
}

// b := a + (b - a) * t
void im_mean_lerp(const MTLThreadgroup& g) {
  float t = *g.args->buffer<float>(0);
  float4 a = g.args->texture(0)->read(0, 0);
  MTLTexture* b = g.args->texture(1);
  float4 bv = b->read(0, 0);
  b->write(a + (bv - a) * t, 0, 0);
}

// tex := tex + (colour - tex) * t; bytes 0 = t, bytes 1 = colour.
void im_mean_lerp_color(const MTLThreadgroup& g) {
  float t = *g.args->buffer<float>(0);
  const float* c = g.args->buffer<float>(1);
  MTLTexture* tex = g.args->texture(0);
  float4 v = tex->read(0, 0);
  tex->write(v + (float4{c[0], c[1], c[2], c[3]} - v) * t, 0, 0);
}

MTLFunctionDefinition convert_definition() {
  MTLFunctionDefinition d;
  d.name = "convert";
  d.type = MTLFunctionTypeKernel;
  for (const char* n : k_convert_constants) d.constants.push_back({n, MTLDataTypeBool});
  d.makeKernel = [](const MTLFunctionConstantValues& c) {
    unsigned key = 0;
    for (unsigned i = 0; i < 5; ++i) key |= c.boolValue(k_convert_constants[i]) ? 1u << i : 0u;
    return MTLSpecialize<32>(key, [](auto k) {
      return MTLKernelFunction(&convert<decltype(k)::value>);
    });
  };
  return d;
}

MTLFunctionDefinition mean_calc_definition() {
  MTLFunctionDefinition d;
  d.name = "im_mean_calc";
  d.type = MTLFunctionTypeKernel;
  d.constants = {{"has_layer_tex", MTLDataTypeBool}, {"has_stage_tex", MTLDataTypeBool}};
  d.makeKernel = [](const MTLFunctionConstantValues& c) {
    unsigned key = (c.boolValue("has_layer_tex") ? 1u : 0u) | (c.boolValue("has_stage_tex") ? 2u : 0u);
    return MTLSpecialize<4>(key, [](auto k) {
      return MTLKernelFunction(&im_mean_calc<decltype(k)::value>);
    });
  };
  return d;
}

}  // namespace

void register_compute_shaders() {
  MTLRegisterFunction(convert_definition());
  MTLRegisterFunction(mean_calc_definition());
  MTLRegisterKernelFunction("im_mean_combine", im_mean_combine);
  MTLRegisterKernelFunction("im_mean_lerp", im_mean_lerp);
  MTLRegisterKernelFunction("im_mean_lerp_color", im_mean_lerp_color);
}

}  // namespace im_shader

void im_convert_pixels(const void* src, void* dst, size_t count, uint32_t options) {
  static constexpr auto spans = im_shader::convert_spans(std::make_integer_sequence<unsigned, 32>());
  spans[options & 31](static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), count);
}
