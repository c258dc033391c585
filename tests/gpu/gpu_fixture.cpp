/*
 * Puts the GPU layer into a known state around a test and builds the small objects the tests
 * share. SetUp registers the shaders, turns on synchronous execution and sets the layer up;
 * TearDown releases held work and waits for it. The layer's state lives in the global s_gpu and
 * outlasts a single test, so a test that counts on initial pool sizes or on frame 1 calls
 * reset_layer first. Handles returned by the helpers are the caller's to destroy.
 */
#include "tests/gpu/gpu_fixture.h"

void register_gpu_test_shaders() {
  MTLRegisterVertexFunction("gpu_test_vs", 0, [](const MTLVertexIn& in, MTLVertexOut& out) {
    // Two floats per vertex: vertex 3 reads elements 6 and 7.
    const float* p = in.args->buffer<float>(1) + 2 * in.vertexID;
    out.position = float4{p[0], p[1], 0, 1};
  });
  MTLFunctionDefinition fs;
  fs.name = "gpu_test_fs";
  fs.type = MTLFunctionTypeFragment;
  fs.constants = {{"level", MTLDataTypeInt}};
  fs.readsDestination = false;
  fs.makeFragment = [](const MTLFunctionConstantValues&) -> MTLFragmentFunction {
    return [](MTLFragmentSpan& s) {
      const float* c = s.args->buffer<float>(0);
      for (int i = 0; i < s.count; ++i) s.color[i] = float4{c[0], c[1], c[2], c[3]};
    };
  };
  MTLRegisterFunction(fs);
  MTLRegisterKernelFunction("gpu_test_kernel", [](const MTLThreadgroup&) {});
}

void GpuTest::SetUp() {
  register_gpu_test_shaders();
  MTLSetSynchronousExecution(true);
  gpu_setup_desc desc;
  gpu_setup(&desc);
}

void GpuTest::TearDown() {
  // The gate opens first, because the wait below would not return while work is still held behind
  // it.
  MTLSetGPUGateClosed(false);
  MTLSetSynchronousExecution(false);
  MTLWaitUntilIdle();
}

void GpuTest::reset_layer() {
  gpu_setup_desc desc;
  // A new device makes the set-up rebuild the layer; on the same device it would keep pools and
  // frame.
  desc.device = std::make_shared<MTLDevice>();
  desc.queue = desc.device->newCommandQueue();
  gpu_setup(&desc);
}

void GpuTest::advance_frames(int n) {
  for (int i = 0; i < n; ++i) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("advance");
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
}

uint64_t GpuTest::bind_in_new_frame(gpu_buffer buf) {
  gpu_texture target = make_texture(gpu_format_rgba8unorm, 4, 4);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("bind");
  gpu_render_desc rd;
  rd.color = target;
  rd.color_store = gpu_store_store;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, buf, 0);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  gpu_destroy_texture(target);
  // Begin raised the frame above and nothing has begun since, so this is still the frame of the
  // binding.
  return s_gpu.frame;
}

gpu_texture GpuTest::make_texture(gpu_format format, uint32_t w, uint32_t h, uint32_t mips,
                                  bool render_target) {
  gpu_texture_desc d;
  d.dims_x = w;
  d.dims_y = h;
  d.format = format;
  d.mips = mips;
  d.render_target = render_target;
  return gpu_create_texture(&d);
}

gpu_shader GpuTest::shader(const char* name) {
  gpu_shader_desc d;
  d.name = name;
  return gpu_create_shader(&d);
}

gpu_pipeline_desc GpuTest::test_pipeline(uint32_t blend) {
  gpu_pipeline_desc d;
  d.blend = blend;
  d.color_format = gpu_format_rgba8unorm;
  d.shader_vertex = shader("gpu_test_vs");
  d.shader_fragment = shader("gpu_test_fs");
  return d;
}

void GpuTest::destroy_shaders(const gpu_pipeline_desc& d) {
  gpu_destroy_shader(d.shader_vertex);
  gpu_destroy_shader(d.shader_fragment);
}

gpu_buffer GpuTest::whole_target_triangles() {
  // Six corners of x and y, 48 bytes. The first three alone cover the half above the diagonal from
  // top left to bottom right.
  const float corners[12] = {-1, 1, 1, 1, 1, -1, -1, 1, 1, -1, -1, -1};
  gpu_buffer_desc d;
  d.bytes = sizeof corners;
  d.usage = gpu_usage_dynamic;
  gpu_buffer vb = gpu_create_buffer(&d);
  gpu_buffer_update(vb, sizeof corners, corners);
  return vb;
}
