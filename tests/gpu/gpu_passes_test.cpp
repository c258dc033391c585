// Render, compute and blit passes, CPU transfers and GPU capture.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_paths.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

// Keeps a command buffer open for the tests. A test records passes into cmds, through render or
// the layer's own calls, then calls finish before it reads pixels back; a test that does not
// finish leaves the command buffer to TearDown.
class GpuPasses : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    cmds = gpu_cmdbuf_begin("test");
  }
  void TearDown() override {
    // Reached when a test did not call finish, or opened a new command buffer after it. An
    // uncommitted one gives its permit back here, before the base class waits for idle.
    if (cmds.id) gpu_destroy_cmdbuf(cmds);
    GpuTest::TearDown();
  }
  // Waits for the GPU so that the CPU can read the targets afterwards. cmds goes back to 0 so that
  // TearDown does not destroy the handle a second time, which would stop the program.
  void finish() {
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
    cmds = gpu_cmdbuf{0};
  }
  // Begins a pass in the current cmds and leaves ending and destroying the encoder to the caller.
  // The four parts of the clear colour differ, so a swapped channel shows in the bytes.
  gpu_encoder render(gpu_texture target, gpu_load load = gpu_load_clear) {
    gpu_render_desc rd;
    rd.label = "pass";
    rd.color = target;
    rd.color_load = load;
    rd.color_store = gpu_store_store;
    rd.clear_color[0] = 0.25f;
    rd.clear_color[1] = 0.5f;
    rd.clear_color[2] = 0.75f;
    rd.clear_color[3] = 1.0f;
    return gpu_render_begin(cmds, &rd);
  }
  static gpu_texture depth_texture(uint32_t size) {
    gpu_texture_desc d;
    d.dims_x = d.dims_y = size;
    d.format = gpu_format_depth32f_stencil8;
    d.mips = 1;
    d.render_target = true;
    return gpu_create_texture(&d);
  }
  // Works for formats of 4 bytes a pixel; 8 x 8 gives 256 bytes. The size_t keeps the product out
  // of 32-bit arithmetic.
  static std::vector<uint8_t> pixels(gpu_texture t) {
    gpu_texture_desc d;
    gpu_texture_get_desc(t, &d);
    std::vector<uint8_t> out(size_t{d.dims_x} * d.dims_y * 4);
    gpu_texture_read(t, out.data());
    return out;
  }
  gpu_cmdbuf cmds{0};
};

TEST_F(GpuPasses, ClearAndDrawThroughHandles) {
  gpu_texture target = make_texture(gpu_format_rgba8unorm, 8, 8);
  gpu_pipeline_desc pd = test_pipeline(gpu_blend_none);
  gpu_pipeline pipe = gpu_create_pipeline(&pd);
  // The pipeline keeps working without the shader handles, so they can go before the first draw.
  destroy_shaders(pd);
  gpu_buffer vb = whole_target_triangles();

  gpu_encoder enc = render(target);
  EXPECT_EQ(gpu_render_get_target(enc).id, target.id);
  gpu_render_set_pipeline(enc, pipe);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, vb, 0);
  const float red[4] = {1, 0, 0, 1};
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof red, red);
  gpu_render_set_scissor(enc, 2, 2, 3, 3);
  gpu_encoder_debug_push(enc, "draw %d", 1);
  gpu_render_draw(enc, gpu_prim_triangle, 0, 6);
  gpu_encoder_debug_pop(enc);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  finish();

  std::vector<uint8_t> px = pixels(target);
  auto at = [&](int x, int y) { return &px[(y * 8 + x) * 4]; };
  // Clear (0.25, 0.5, 0.75, 1) as B, G, R, A bytes.
  EXPECT_EQ(at(0, 0)[0], 191);
  // The channels are scaled by 255 and rounded: 191.25 gives 191, 127.5 gives 128 and 63.75 gives
  // 64.
  EXPECT_EQ(at(0, 0)[1], 128);
  EXPECT_EQ(at(0, 0)[2], 64);
  int red_pixels = 0;
  for (int y = 0; y < 8; ++y) {
    // A cleared pixel has 64 in the red byte and 191 in the blue one, so it is not counted as red.
    for (int x = 0; x < 8; ++x) red_pixels += at(x, y)[2] == 255 && at(x, y)[0] == 0;
  }
  EXPECT_EQ(red_pixels, 9) << "the scissor keeps the draw to 3 x 3 pixels";
  EXPECT_EQ(at(2, 2)[2], 255);
  gpu_destroy_pipeline(pipe);
  gpu_destroy_buffer(vb);
  gpu_destroy_texture(target);
}

// A plain name goes onto an encoder without the formatter: it must be the
// group "%s" writes, cut to the same 127 characters ("(null)" for none).
TEST_F(GpuPasses, PlainEncoderGroupNamesAreWhatTheFormatterWrites) {
  const std::string b127(127, 'b'), c128(128, 'c'), x300(300, 'x');
  const std::vector<const char*> texts{"bb update", "", "composite tile 12, 5", b127.c_str(),
                                       c128.c_str(), x300.c_str(), nullptr};
  gpu_texture target = make_texture(gpu_format_rgba8unorm, 8, 8);
  gpu_encoder enc = render(target);
  for (const char* text : texts) {
    // Text i is pushed twice, so entry 2i of the list comes from the plain path and entry 2i + 1
    // from the formatter.
    gpu_encoder_debug_push_text(enc, text);
    gpu_encoder_debug_pop(enc);
    gpu_encoder_debug_push(enc, "%s", text);
    gpu_encoder_debug_pop(enc);
  }
  // Copied through the pool before the handle is destroyed; a lookup after that would stop the
  // program.
  const std::vector<std::string> groups = s_gpu.encoders.lookup(enc)->encoder->debugGroups();
  ASSERT_EQ(groups.size(), 2 * texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(groups[2 * i], groups[2 * i + 1]) << "text " << i;
    EXPECT_LE(groups[2 * i].size(), 127u) << "text " << i;
  }
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  finish();
  gpu_destroy_texture(target);
}

// A render pass after another has ended may be recorded by the encoder the
// earlier one used: it must record as a new encoder would, whatever the
// earlier pass left (a label, debug groups, bindings, a scissor), and an
// encoder something else still holds is never taken. Each case draws the
// same pass after its earlier one and compares it, bytes, label and debug
// groups, with the pass drawn by a new encoder.
TEST_F(GpuPasses, RenderPassAfterAnEndedOneRecordsAsANewEncoder) {
  gpu_pipeline_desc pd = test_pipeline(gpu_blend_none);
  gpu_pipeline pipe = gpu_create_pipeline(&pd);
  destroy_shaders(pd);
  gpu_buffer vb = whole_target_triangles();
  // The pass compared: no label of its own, one group, a draw unscissored.
  struct Drawn {
    std::vector<uint8_t> px;
    std::string label;
    std::vector<std::string> groups;
    // Compared as an address and not followed, since the encoder may be gone or in use by another
    // pass by then.
    const MTLCommandEncoder* encoder;
  };
  // Needs cmds open and leaves a new one open, since finish uses up the current one. No scissor is
  // set and three vertices are drawn, so a 3 x 3 scissor left by an earlier pass would cut the
  // triangle and change the pixels.
  auto draw_second = [&] {
    gpu_texture target = make_texture(gpu_format_rgba8unorm, 8, 8);
    gpu_render_desc rd;
    rd.color = target;
    rd.color_load = gpu_load_load;
    rd.color_store = gpu_store_store;
    gpu_encoder enc = gpu_render_begin(cmds, &rd);
    gpu_render_set_pipeline(enc, pipe);
    gpu_render_set_buffer(enc, gpu_stage_vertex, 1, vb, 0);
    const float green[4] = {0, 1, 0, 1};
    gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof green, green);
    gpu_encoder_debug_push_text(enc, "second");
    gpu_render_draw(enc, gpu_prim_triangle, 0, 3);
    gpu_encoder_debug_pop(enc);
    gpu_render_end(enc);
    // Read before the destroy, while the handle still finds its encoder. Label and groups are
    // copied, so a later pass cannot change them.
    const std::shared_ptr<MTLCommandEncoder>& native = s_gpu.encoders.lookup(enc)->encoder;
    Drawn d{{}, native->label(), native->debugGroups(), native.get()};
    gpu_destroy_encoder(enc);
    finish();
    d.px = pixels(target);
    gpu_destroy_texture(target);
    cmds = gpu_cmdbuf_begin("test");
    return d;
  };
  // With no spare encoder to take, this pass is recorded by a new one and becomes the standard for
  // both cases.
  s_gpu.spare_render_encoders.clear();
  const Drawn fresh = draw_second();
  ASSERT_EQ(fresh.groups, std::vector<std::string>{"second"});

  struct Case {
    const char* name;
    bool held;  // the earlier encoder still held outside the layer
  };
  const Case cases[] = {{"ended and let go", false}, {"ended, still held", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_gpu.spare_render_encoders.clear();
    gpu_texture first = make_texture(gpu_format_rgba8unorm, 8, 8);
    gpu_encoder enc = render(first);  // labelled "pass", cleared
    gpu_render_set_pipeline(enc, pipe);
    gpu_render_set_buffer(enc, gpu_stage_vertex, 1, vb, 0);
    const float red[4] = {1, 0, 0, 1};
    gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof red, red);
    gpu_render_set_scissor(enc, 2, 2, 3, 3);
    // Both groups stay in the encoder's list after their pops, so an encoder taken again has
    // something to clear.
    gpu_encoder_debug_push(enc, "first %d", 1);
    gpu_encoder_debug_push_text(enc, "inner");
    gpu_render_draw(enc, gpu_prim_triangle, 0, 6);
    gpu_encoder_debug_pop(enc);
    gpu_encoder_debug_pop(enc);
    gpu_render_end(enc);
    std::shared_ptr<MTLCommandEncoder> held;
    // The extra reference plays the owner outside the layer and must be taken before the handle is
    // destroyed.
    if (c.held) held = s_gpu.encoders.lookup(enc)->encoder;
    const MTLCommandEncoder* earlier = s_gpu.encoders.lookup(enc)->encoder.get();
    gpu_destroy_encoder(enc);
    finish();
    cmds = gpu_cmdbuf_begin("test");

    const Drawn again = draw_second();
    // Let go gives the same address again, still held gives a different one.
    EXPECT_EQ(again.encoder == earlier, !c.held) << "an ended encoder let go is the one taken again";
    EXPECT_EQ(again.px, fresh.px);
    EXPECT_EQ(again.label, fresh.label);
    EXPECT_EQ(again.groups, fresh.groups);
    if (held) {
      // The later pass must not have written to an encoder that is still held here.
      EXPECT_EQ(held->label(), "pass");
      EXPECT_EQ(held->debugGroups(), (std::vector<std::string>{"first 1", "inner"}));
    }
    gpu_destroy_texture(first);
  }
  gpu_destroy_pipeline(pipe);
  gpu_destroy_buffer(vb);
}

TEST_F(GpuPasses, PassWithoutColourHasNoTargetAndIgnoresTheResolveTexture) {
  gpu_texture depth = depth_texture(8);
  gpu_texture resolve = make_texture(gpu_format_rgba8unorm, 8, 8);
  gpu_render_desc rd;
  // With no colour texture set, the target reads back as handle 0 and the resolve texture has
  // nothing to resolve from.
  rd.depth = depth;
  rd.resolve = resolve;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  EXPECT_EQ(gpu_render_get_target(enc).id, 0u);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  finish();
  gpu_destroy_texture(depth);
  gpu_destroy_texture(resolve);
}

// With a depth target the pass binds the layer's depth state (writes on,
// compare Less) and clears depth to 1: a second draw at the same depth fails.
TEST_F(GpuPasses, DepthTargetBindsTheDepthState) {
  gpu_texture target = make_texture(gpu_format_rgba8unorm, 4, 4);
  gpu_texture depth = depth_texture(4);
  gpu_pipeline_desc pd = test_pipeline(gpu_blend_none);
  // Metal expects the pipeline's depth format to match the depth texture of the pass.
  pd.depth_format = gpu_format_depth32f_stencil8;
  gpu_pipeline pipe = gpu_create_pipeline(&pd);
  destroy_shaders(pd);
  gpu_buffer vb = whole_target_triangles();
  gpu_render_desc rd;
  rd.color = target;
  rd.color_store = gpu_store_store;
  rd.depth = depth;
  rd.depth_load = gpu_load_clear;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  gpu_render_set_pipeline(enc, pipe);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, vb, 0);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof red, red);
  // gpu_test_vs puts its vertices at depth 0. For this draw 0 < 1 passes and writes 0; for the
  // green one 0 < 0 fails.
  gpu_render_draw(enc, gpu_prim_triangle, 0, 6);
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof green, green);
  gpu_render_draw(enc, gpu_prim_triangle, 0, 6);
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  finish();
  std::vector<uint8_t> px = pixels(target);
  EXPECT_EQ(px[2], 255) << "red stays";
  EXPECT_EQ(px[1], 0) << "the second draw failed the depth test";
  gpu_destroy_pipeline(pipe);
  gpu_destroy_buffer(vb);
  gpu_destroy_texture(depth);
  gpu_destroy_texture(target);
}

TEST_F(GpuPasses, RenderSettersCheckTheirObjects) {
  gpu_texture target = make_texture(gpu_format_rgba8unorm, 8, 8);
  gpu_texture gone = make_texture(gpu_format_rgba8unorm, 8, 8);
  // Leaves a stale handle on purpose, to set against the zero handle below: binding texture 0 is
  // accepted, binding a destroyed texture is not.
  gpu_destroy_texture(gone);
  gpu_buffer_desc bd;
  bd.bytes = 64;
  bd.usage = gpu_usage_dynamic;
  gpu_buffer buf = gpu_create_buffer(&bd);
  gpu_encoder enc = render(target);
  gpu_render_set_texture(enc, gpu_stage_fragment, 0, gpu_texture{0});
  gpu_render_set_buffer(enc, static_cast<gpu_stage>(3), 0, buf, 0);
  EXPECT_EQ(s_gpu.buffers.lookup(buf)->last_use, s_gpu.frame) << "stage 3 still marks the use";
  gpu_render_set_cull(enc, gpu_cull_back);
  // The death checks run in child processes, so the encoder here stays open and can be ended
  // normally.
  EXPECT_DEATH(gpu_render_set_texture(enc, gpu_stage_fragment, 0, gone),
               assertion("obj->slot.id == res_id.id"));
  EXPECT_DEATH(gpu_render_set_cull(enc, static_cast<gpu_cull>(3)), assertion("0"));
  EXPECT_DEATH(gpu_render_set_scissor(enc, -1, 0, 4, 4), assertion("x >= 0 && y >= 0"));
  EXPECT_DEATH(gpu_render_set_pipeline(enc, gpu_pipeline{0}), assertion("pipe && pipe->pipeline"));
  EXPECT_DEATH(gpu_render_draw_indexed(enc, gpu_prim_triangle, gpu_buffer{0}, 0, 6, 1),
               assertion("ib && ib->buffer"));
  // An encoder remembers its kind, and the compute and blit calls refuse a render encoder.
  EXPECT_DEATH(gpu_compute_set_bytes(enc, 0, 4, &bd), assertion("kind == gpu_encoder_compute"));
  EXPECT_DEATH(gpu_blit(enc, target, target),
               assertion("coder && coder->kind == gpu_encoder_blit"));
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  finish();
  gpu_destroy_buffer(buf);
  gpu_destroy_texture(target);
}

TEST_F(GpuPasses, ComputeBindsAndChecksOffsets) {
  gpu_kernel_desc kd;
  kd.name = "gpu_test_kernel";
  gpu_kernel k = gpu_create_kernel(&kd);
  gpu_buffer_desc bd;
  bd.bytes = 64;
  bd.usage = gpu_usage_dynamic;
  gpu_buffer buf = gpu_create_buffer(&bd);
  gpu_encoder enc = gpu_compute_begin(cmds);
  gpu_compute_set_kernel(enc, k);
  // An offset has to be below the buffer's size: 60 of 64 is accepted, 64 is not.
  gpu_compute_set_buffer(enc, 0, buf, 60);
  EXPECT_EQ(s_gpu.buffers.lookup(buf)->last_use, s_gpu.frame);
  EXPECT_DEATH(gpu_compute_set_buffer(enc, 0, buf, 64), assertion("ofs < buf->bytes"));
  EXPECT_DEATH(gpu_render_draw(enc, gpu_prim_triangle, 0, 3),
               assertion("kind == gpu_encoder_render"));
  gpu_compute_dispatch(enc, 1, 1, 1, 4, 1, 1);
  gpu_compute_end(enc);
  gpu_destroy_encoder(enc);
  finish();
  gpu_destroy_buffer(buf);
  gpu_destroy_kernel(k);
}

TEST_F(GpuPasses, BlitsCopyRectanglesAndBuildMips) {
  // A mip count of 0 asks for the full chain, which at 4 x 4 is three levels with sides 4, 2 and
  // 1.
  gpu_texture src = make_texture(gpu_format_r8unorm, 4, 4, 0, false);
  gpu_texture dst = make_texture(gpu_format_r8unorm, 4, 4, 1, false);
  std::vector<uint8_t> bytes(16);
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(16 * i);
  gpu_texture_set_bits(src, 0, 0, 16, bytes.data(), 0);
  gpu_encoder enc = gpu_blit_begin(cmds);
  // Copies 2 x 2 pixels from (1, 1) to (0, 2). Source entries 5, 6, 9 and 10 hold 80, 96, 144 and
  // 160 and land in entries 8, 9, 12 and 13.
  gpu_blit_rect(enc, src, dst, 1, 1, 0, 2, 2, 2);
  gpu_blit_generate_mips(enc, src);
  gpu_blit_generate_mips(enc, dst);  // one level: nothing to do
  gpu_blit_end(enc);
  gpu_destroy_encoder(enc);
  finish();
  std::vector<uint8_t> out(16);
  gpu_texture_read(dst, out.data());
  const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 80, 96, 0, 0, 144, 160, 0, 0};
  EXPECT_EQ(std::memcmp(out.data(), expected, 16), 0);
  uint8_t mip1[4];
  // Goes to the native texture for level 1, which is 2 x 2 with rows of 2 bytes.
  gpu_texture_get_native(src)->getBytes(mip1, 2, MTLRegionMake2D(0, 0, 2, 2), 1);
  EXPECT_EQ(mip1[0], 40) << "box average of 0, 16, 64, 80";
  gpu_destroy_texture(src);
  gpu_destroy_texture(dst);
}

TEST_F(GpuPasses, BlitsNameTheMissingSourceOrDestination) {
  gpu_texture tex = make_texture(gpu_format_r8unorm, 4, 4, 1, false);
  gpu_encoder enc = gpu_blit_begin(cmds);
  // Source and destination are checked apart, so the message tells which handle was missing.
  EXPECT_DEATH(gpu_blit(enc, gpu_texture{0}, tex), assertion("from && from->texture"));
  EXPECT_DEATH(gpu_blit(enc, tex, gpu_texture{0}), assertion("to && to->texture"));
  EXPECT_DEATH(gpu_blit_rect(enc, gpu_texture{0}, tex, 0, 0, 0, 0, 1, 1), assertion("from && from->texture"));
  EXPECT_DEATH(gpu_blit_rect(enc, tex, gpu_texture{0}, 0, 0, 0, 0, 1, 1), assertion("to && to->texture"));
  gpu_blit_end(enc);
  gpu_destroy_encoder(enc);
  finish();
  gpu_destroy_texture(tex);
}

TEST_F(GpuPasses, TransfersCheckLevelsAndRectangles) {
  gpu_texture tex = make_texture(gpu_format_rgba8unorm, 256, 256, 0, false);
  // Level 2 of 256 x 256 is 64 x 64, which at 4 bytes a pixel makes 16384 bytes; 16380 below is
  // one pixel short.
  std::vector<uint8_t> level2(64 * 64 * 4, 7);
  gpu_texture_set_bits(tex, 0, 2, 16384, level2.data(), 0);
  EXPECT_DEATH(gpu_texture_set_bits(tex, 0, 2, 16380, level2.data(), 0),
               assertion("bytes == mip_w * mip_h * bpp"));
  EXPECT_DEATH(gpu_texture_set_bits(tex, 1, 2, 16384, level2.data(), 0), assertion("layer == 0"));
  // The chain has 9 levels, so level 8 is the last valid one.
  EXPECT_DEATH(gpu_texture_set_bits(tex, 0, 9, 0, level2.data(), 0),
               assertion("mip < tex->desc.mips"));
  const uint8_t px[4] = {1, 2, 3, 4};
  // The last pixel of the texture: 255 + 1 just reaches 256, while the read from 256 further down
  // runs past the edge.
  gpu_texture_set_rect(tex, 255, 255, 1, 1, px, 0);
  uint8_t back[4] = {};
  gpu_texture_read_rect(tex, 255, 255, 1, 1, back);
  EXPECT_EQ(std::memcmp(back, px, 4), 0);
  EXPECT_DEATH(gpu_texture_read_rect(tex, 256, 0, 1, 1, back),
               assertion("x + w <= tex->desc.dims_x"));
  // Rows of a rectangle read land a full texture row apart.
  std::vector<uint8_t> rows(256 * 4 * 2, 0);
  // The upload is 8 bytes for two rows of one pixel, while the read puts the second pixel 1024
  // bytes after the first. Space for a read has to be sized by the texture's width, not the
  // rectangle's.
  gpu_texture_set_rect(tex, 10, 20, 1, 2, std::vector<uint8_t>(8, 9).data(), 0);
  gpu_texture_read_rect(tex, 10, 20, 1, 2, rows.data());
  EXPECT_EQ(rows[0], 9);
  EXPECT_EQ(rows[256 * 4], 9);
  gpu_destroy_texture(tex);
}

// The capture's document, read whole ("" when there is none).
std::string read_capture(const std::string& path) {
  // A file that cannot be opened yields no characters, so a missing document and an empty one look
  // alike.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only the command buffers committed between start and stop reach the
// document, which appears at stop; a second start while capturing fails
// with its log line, and a new capture replaces the document of the last.
TEST_F(GpuPasses, CaptureWritesTheCommandBuffersCommittedWhileItRuns) {
  const std::string path =
      NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0] + "/Inkmoor.gputrace";
  gpu_texture target = make_texture(gpu_format_rgba8unorm, 8, 8);
  gpu_pipeline_desc pd = test_pipeline(gpu_blend_none);
  gpu_pipeline pipe = gpu_create_pipeline(&pd);
  destroy_shaders(pd);
  gpu_buffer vb = whole_target_triangles();
  // Draws in a command buffer of its own. render records into cmds, so the new handle is swapped
  // in for that call and the fixture's one is swapped back after it.
  auto draw_in = [&](const char* label) {
    gpu_cmdbuf c = gpu_cmdbuf_begin(label);
    std::swap(c, cmds);
    gpu_encoder enc = render(target);
    std::swap(c, cmds);
    gpu_render_set_pipeline(enc, pipe);
    gpu_render_set_buffer(enc, gpu_stage_vertex, 1, vb, 0);
    const float red[4] = {1, 0, 0, 1};
    gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof red, red);
    gpu_render_set_scissor(enc, 2, 2, 3, 3);
    gpu_render_draw(enc, gpu_prim_triangle, 0, 6);
    gpu_render_end(enc);
    gpu_destroy_encoder(enc);
    gpu_cmdbuf_commit(c);
    gpu_cmdbuf_wait(c);
    gpu_destroy_cmdbuf(c);
  };
  // The same draw runs before, during and after the capture; the labels tell in the document which
  // of them were taken.
  draw_in("before");
  EXPECT_FALSE(gpu_capture_is_active());
  gpu_capture_start();
  ASSERT_TRUE(gpu_capture_is_active());
  draw_in("captured");
  {
    // The log capture ends with this block. The failed start must leave the running capture alone.
    ImLogCapture log;
    gpu_capture_start();
    EXPECT_TRUE(log.contains("Failed to start capture, error a capture is already in progress"));
  }
  EXPECT_TRUE(gpu_capture_is_active());
  EXPECT_EQ(read_capture(path), "") << "the document is written at stop";
  gpu_capture_stop();
  EXPECT_FALSE(gpu_capture_is_active());
  draw_in("after");

  const std::string trace = read_capture(path);
  // A search by rfind from position 0 can match at the start alone, so a result of 0 means that
  // the document begins with these lines.
  EXPECT_EQ(trace.rfind("GPU trace of Inkmoor Software GPU\n"
                        "1 command buffers, 1 passes, 1 draws, 0 dispatches, 0 copies, 0 presents\n",
                        0),
            0u)
      << trace;
  for (const char* expected : {
           "command buffer 1 \"captured\"",
           "  render pass 1 \"pass\": 8 x 8, 1 sample, 1 draws\n",
           "    colour \"unlabelled\" 8 x 8 BGRA8Unorm, load clear, store store, clear (0.25, 0.5, 0.75, 1)\n",
           "    draw 1: pipeline \"unlabelled\" (vertex gpu_test_vs, fragment gpu_test_fs), triangles, 6 vertices from "
           "0, 1 instances, scissor (2, 2, 3 x 3)\n",
       }) {
    EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\nin\n" << trace;
  }
  EXPECT_EQ(trace.find("before"), std::string::npos);
  EXPECT_EQ(trace.find("after"), std::string::npos);

  gpu_capture_start();
  EXPECT_FALSE(std::filesystem::exists(path)) << "a start removes the last document";
  gpu_capture_stop();
  // The fixture's own command buffer has been open all along but is not committed, so the count is
  // 0.
  EXPECT_NE(read_capture(path).find("\n0 command buffers, 0 passes"), std::string::npos);
  gpu_capture_stop();  // nothing runs: nothing happens
  EXPECT_FALSE(gpu_capture_is_active());
  // Removes the document so that it does not stay behind in the user's documents directory.
  std::filesystem::remove(path);
  gpu_destroy_pipeline(pipe);
  gpu_destroy_buffer(vb);
  gpu_destroy_texture(target);
}

}  // namespace
