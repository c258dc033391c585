#pragma once
// The GPU layer: a small handle-based interface over Metal. No caller holds a
// Metal object; buffers, command buffers, encoders, kernels, textures,
// pipelines, samplers and shaders are named by 32-bit handles
// (generation << 16 | slot, 0 = none). Every operation runs on the main
// thread; misuse stops the program with an assertion.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

class MTLDevice;
class MTLCommandQueue;
class MTLCommandBuffer;
class MTLBuffer;
class MTLTexture;
class CAMetalDrawable;

// ---- handles ----
constexpr uint32_t gpu_invalid_id = 0;
constexpr uint32_t gpu_max_slots = 0x10000;

struct gpu_buffer { uint32_t id; };
struct gpu_cmdbuf { uint32_t id; };
struct gpu_encoder { uint32_t id; };
struct gpu_kernel { uint32_t id; };
struct gpu_texture { uint32_t id; };
struct gpu_pipeline { uint32_t id; };
struct gpu_sampler { uint32_t id; };
struct gpu_shader { uint32_t id; };

// ---- enumerations (all unsigned 32-bit) ----
enum gpu_format : uint32_t {
  gpu_format_invalid = 0,
  gpu_format_r8unorm = 1,
  gpu_format_r16unorm = 2,
  gpu_format_r16f = 3,
  gpu_format_r32f = 4,
  gpu_format_rgba8unorm = 5,  // B, G, R, A bytes in memory
  gpu_format_rgba8unorm_srgb = 6,
  gpu_format_rgba8unorm_rgba_order = 7,
  gpu_format_rgba16f = 8,
  gpu_format_rgba16unorm = 9,
  gpu_format_stencil8 = 10,
  gpu_format_depth32f_stencil8 = 11,
};
enum gpu_usage : uint32_t {
  gpu_usage_immutable = 0,  // GPU-private; read maps only
  gpu_usage_dynamic = 1,    // CPU-shared, rewritten by update or write map
  gpu_usage_stream = 2,     // CPU-shared, filled front to back by stream maps
};
enum gpu_map_mode : uint32_t { gpu_map_write = 0, gpu_map_read = 1 };
enum gpu_tex_type : uint32_t { gpu_tex_type_2d = 0, gpu_tex_type_2d_multisample = 1 };
enum gpu_filter : uint32_t { gpu_filter_nearest = 0, gpu_filter_linear = 1, gpu_filter_bicubic = 2 };
enum gpu_mip_filter : uint32_t { gpu_mip_none = 0, gpu_mip_nearest = 1, gpu_mip_linear = 2 };
enum gpu_address : uint32_t {
  gpu_address_clamp_edge = 0,
  gpu_address_clamp_zero = 1,
  gpu_address_repeat = 2,
};
enum gpu_load : uint32_t { gpu_load_clear = 0, gpu_load_dontcare = 1, gpu_load_load = 2 };
enum gpu_store : uint32_t { gpu_store_dontcare = 0, gpu_store_resolve = 1, gpu_store_store = 2 };
enum gpu_prim : uint32_t { gpu_prim_line = 0, gpu_prim_point = 1, gpu_prim_triangle = 2 };
enum gpu_cull : uint32_t { gpu_cull_back = 0, gpu_cull_front = 1, gpu_cull_none = 2 };
// Any other value makes a render setter do nothing.
enum gpu_stage : uint32_t { gpu_stage_fragment = 0, gpu_stage_vertex = 1, gpu_stage_tile = 2 };
enum gpu_encoder_kind : uint32_t {
  gpu_encoder_blit = 0,
  gpu_encoder_compute = 1,
  gpu_encoder_render = 2,
};
// 0 ends an attribute list.
enum gpu_vertex_format : uint32_t {
  gpu_vertex_float = 1,
  gpu_vertex_float2 = 2,
  gpu_vertex_float3 = 3,
  gpu_vertex_float4 = 4,
  gpu_vertex_uchar4n = 5,
};
// 3 is rejected; 4 and above turn blending off.
enum gpu_blend : uint32_t {
  gpu_blend_add = 0,
  gpu_blend_alpha = 1,
  gpu_blend_premul = 2,
  gpu_blend_none = 4,
};

// ---- descriptors ----
struct gpu_setup_desc {
  std::shared_ptr<MTLDevice> device;  // null: the system default device and a new queue
  std::shared_ptr<MTLCommandQueue> queue;
};

struct gpu_buffer_desc {
  uint32_t bytes = 0;
  const char* label = nullptr;
  gpu_usage usage = gpu_usage_immutable;
  std::shared_ptr<MTLBuffer> native;  // adopted instead of a new buffer
};

struct gpu_texture_desc {
  const char* label = nullptr;
  uint32_t dims_x = 0;
  uint32_t dims_y = 0;
  uint32_t dims_z = 0;  // 0 is stored as 1
  gpu_format format = gpu_format_invalid;
  bool memoryless = false;
  uint32_t mips = 0;  // 0: the full chain of gpu_calc_mip_count
  bool render_target = false;
  bool shader_write = false;
  gpu_tex_type type = gpu_tex_type_2d;
  uint32_t user0 = 0;  // kept and returned unchanged
  uint32_t user1 = 0;
  std::shared_ptr<MTLTexture> native;  // adopted instead of a new texture
};

struct gpu_sampler_desc {
  uint32_t address_u = 0, address_v = 0, address_w = 0;  // gpu_address
  uint32_t unnormalized = 0;                             // non-zero: pixel coordinates
  uint32_t min_filter = 0, mag_filter = 0;               // gpu_filter
  uint32_t mip_filter = 0;                               // gpu_mip_filter
  uint32_t max_anisotropy = 0;                           // 0 means 1
};

struct gpu_shader_desc {
  const char* name = nullptr;
  const char* source = nullptr;  // set: compiled from this text
  const char* constant_names[8] = {};
  uint32_t constant_values[8] = {};  // Bool: the low byte; Int: all 32 bits
  uint32_t constant_is_int[8] = {};
};

struct gpu_kernel_desc {
  const char* name = nullptr;
  const char* constant_names[8] = {};
  uint32_t constant_values[8] = {};
  uint32_t constant_is_int[8] = {};
};

struct gpu_vert_attr {
  uint32_t buffer_index = 0;  // must be 1
  uint32_t offset = 0;        // 0: packed after the previous attributes
  uint32_t format = 0;        // gpu_vertex_format; 0 ends the list
};

struct gpu_pipeline_desc {
  const char* label = nullptr;
  uint32_t blend = gpu_blend_add;  // gpu_blend
  gpu_format depth_format = gpu_format_invalid;
  gpu_format color_format = gpu_format_invalid;
  int32_t samples = 1;
  gpu_shader shader_fragment = {0};
  gpu_shader shader_vertex = {0};
  gpu_kernel tile_kernel = {0};
  bool tile_size_match = false;
  gpu_vert_attr vert_attrs[4] = {};
};

struct gpu_render_desc {
  const char* label = nullptr;
  gpu_texture color = {0};
  gpu_load color_load = gpu_load_clear;
  gpu_store color_store = gpu_store_dontcare;
  float clear_color[4] = {0, 0, 0, 0};
  gpu_texture depth = {0};
  gpu_load depth_load = gpu_load_clear;
  gpu_store depth_store = gpu_store_dontcare;
  gpu_texture resolve = {0};
  gpu_texture stencil = {0};
  gpu_load stencil_load = gpu_load_clear;
  gpu_store stencil_store = gpu_store_dontcare;
  uint8_t clear_stencil = 0;
};

// ---- set-up and queries ----
void gpu_setup(const gpu_setup_desc* desc);
int gpu_calc_mip_count(uint32_t w, uint32_t h);
uint32_t gpu_format_channels(gpu_format format);
uint32_t gpu_max_texture_size();
void gpu_warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- command buffers ----
gpu_cmdbuf gpu_cmdbuf_begin(const char* label);
void gpu_cmdbuf_debug_push(gpu_cmdbuf cmds, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void gpu_cmdbuf_debug_push_(gpu_cmdbuf cmds, const char* name);
void gpu_cmdbuf_debug_pop(gpu_cmdbuf cmds);
void gpu_cmdbuf_present(gpu_cmdbuf cmds, std::shared_ptr<CAMetalDrawable> drawable);
void gpu_cmdbuf_commit(gpu_cmdbuf cmds);
void gpu_cmdbuf_wait(gpu_cmdbuf cmds);
// Valid until the next command buffer begins: copy it to keep it.
const std::shared_ptr<MTLCommandBuffer>& gpu_cmdbuf_get_native(gpu_cmdbuf cmds);
void gpu_destroy_cmdbuf(gpu_cmdbuf cmds);

// ---- buffers ----
gpu_buffer gpu_create_buffer(const gpu_buffer_desc* desc);
void gpu_destroy_buffer(gpu_buffer buffer);
void gpu_buffer_update(gpu_buffer buffer, uint32_t bytes, const void* ptr);
void* gpu_buffer_map(gpu_buffer buffer, gpu_map_mode mode);
void gpu_buffer_unmap(gpu_buffer buffer);
void gpu_buffer_stream_map(gpu_buffer buffer, uint32_t vert_size, uint32_t min_verts,
                           uint32_t* offset, void** curr, void** term);
void gpu_buffer_stream_unmap(gpu_buffer buffer, void* end);
uint32_t gpu_buffer_get_capacity(gpu_buffer buffer);
std::shared_ptr<MTLBuffer> gpu_buffer_get_native(gpu_buffer buffer);
void gpu_purge_free_buffers();

// ---- textures, samplers, shaders, kernels, pipelines ----
gpu_texture gpu_create_texture(const gpu_texture_desc* desc);
void gpu_destroy_texture(gpu_texture tex);
void gpu_texture_get_desc(gpu_texture tex, gpu_texture_desc* desc);
std::shared_ptr<MTLTexture> gpu_texture_get_native(gpu_texture tex);
gpu_sampler gpu_create_sampler(const gpu_sampler_desc* desc);
gpu_shader gpu_create_shader(const gpu_shader_desc* desc);  // 0: source did not compile
void gpu_destroy_shader(gpu_shader shader);
gpu_kernel gpu_create_kernel(const gpu_kernel_desc* desc);
void gpu_destroy_kernel(gpu_kernel kernel);
gpu_pipeline gpu_create_pipeline(const gpu_pipeline_desc* desc);
void gpu_destroy_pipeline(gpu_pipeline pipe);

// ---- render passes ----
gpu_encoder gpu_render_begin(gpu_cmdbuf cmds, const gpu_render_desc* desc);
void gpu_render_end(gpu_encoder coder);
gpu_texture gpu_render_get_target(gpu_encoder coder);
void gpu_render_set_pipeline(gpu_encoder coder, gpu_pipeline pipe);
void gpu_render_set_buffer(gpu_encoder coder, gpu_stage stage, uint32_t index, gpu_buffer buffer,
                           uint32_t offset);
void gpu_render_set_bytes(gpu_encoder coder, gpu_stage stage, uint32_t index, uint32_t length,
                          const void* bytes);
void gpu_render_set_texture(gpu_encoder coder, gpu_stage stage, uint32_t index, gpu_texture tex);
void gpu_render_set_sampler(gpu_encoder coder, gpu_stage stage, uint32_t index,
                            gpu_sampler sampler);
void gpu_render_set_cull(gpu_encoder coder, gpu_cull cull);
void gpu_render_set_scissor(gpu_encoder coder, float x, float y, float w, float h);
// The pixels the next draw shades at most, where the caller knows them
// (its stamps' boxes): the GPU need not work them out from the draw's
// vertices to decide how to share the pass. Only the next draw takes it.
void gpu_render_set_draw_work(gpu_encoder coder, size_t pixels);
void gpu_render_draw(gpu_encoder coder, gpu_prim prim, uint32_t first, uint32_t count);
void gpu_render_draw_indexed(gpu_encoder coder, gpu_prim prim, gpu_buffer indices, uint32_t offset,
                             uint32_t count, uint32_t instances);

// ---- compute passes ----
gpu_encoder gpu_compute_begin(gpu_cmdbuf cmds);
void gpu_compute_end(gpu_encoder coder);
void gpu_compute_set_kernel(gpu_encoder coder, gpu_kernel kernel);
void gpu_compute_set_buffer(gpu_encoder coder, uint32_t index, gpu_buffer buffer, uint32_t ofs);
void gpu_compute_set_bytes(gpu_encoder coder, uint32_t index, uint32_t length, const void* bytes);
void gpu_compute_set_texture(gpu_encoder coder, uint32_t index, gpu_texture tex);
void gpu_compute_dispatch(gpu_encoder coder, uint32_t groups_x, uint32_t groups_y,
                          uint32_t groups_z, uint32_t threads_x, uint32_t threads_y,
                          uint32_t threads_z);

// ---- blit passes ----
gpu_encoder gpu_blit_begin(gpu_cmdbuf cmds);
void gpu_blit_end(gpu_encoder coder);
void gpu_blit(gpu_encoder coder, gpu_texture from, gpu_texture to);
void gpu_blit_rect(gpu_encoder coder, gpu_texture from, gpu_texture to, int32_t src_x,
                   int32_t src_y, int32_t dst_x, int32_t dst_y, int32_t w, int32_t h);
void gpu_blit_generate_mips(gpu_encoder coder, gpu_texture tex);
// Rectangles copied into `to` in a blit pass of their own: what
// gpu_blit_rect records for each in a pass begun and ended around them,
// with no encoder handle.
struct gpu_rect_copy {
  gpu_texture from;
  int32_t src_x, src_y, dst_x, dst_y, w, h;
};
void gpu_blit_rects(gpu_cmdbuf cmds, gpu_texture to, const gpu_rect_copy* copies, size_t count);

// ---- encoders in general ----
void gpu_encoder_debug_push(gpu_encoder coder, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void gpu_encoder_debug_push_text(gpu_encoder coder, const char* text);
void gpu_encoder_debug_pop(gpu_encoder coder);
void gpu_destroy_encoder(gpu_encoder coder);

// ---- CPU transfers (act at once; callers order them after GPU work) ----
void gpu_texture_set_bits(gpu_texture tex, uint32_t layer, uint32_t mip, uint32_t bytes,
                          const void* src, uint32_t stride);
void gpu_texture_set_rect(gpu_texture tex, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                          const void* src, uint32_t stride);
void gpu_texture_read(gpu_texture tex, void* dst);
void gpu_texture_read_rect(gpu_texture tex, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                           void* dst);

// ---- GPU capture ----
// While capturing, every command buffer of the device goes into the GPU
// trace document "Inkmoor.gputrace" in the documents folder, written when
// the capture stops; a start removes the document of the capture before.
bool gpu_capture_is_active();
void gpu_capture_start();
void gpu_capture_stop();
