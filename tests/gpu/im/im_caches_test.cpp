// Pipeline caches, the pre-warm and the shader library's names.
#include <functional>

#include "tests/gpu/im/im_fixture.h"

// Stand-ins for the raster engine's pre-warms, registered before any test
// runs (as the raster engine registers its own before starting the GPU).
namespace {
// Written by the callbacks and read by the first test. They belong to the process, not to a
// fixture, so they are not reset between tests.
int g_composite_prewarms = 0, g_stage_prewarms = 0, g_late_prewarms = 0;
size_t g_pipelines_before_own = 0;
void composite_prewarm() {
  ++g_composite_prewarms;
  // Records how many pipelines exist while the registered callbacks are still running, for
  // comparison once the whole pre-warm is over.
  g_pipelines_before_own = s_gpu.pipelines.live_count();
}
void stage_prewarm() {
  ++g_stage_prewarms;
  EXPECT_EQ(g_composite_prewarms, 1) << "in the order registered";
}
void late_prewarm() { ++g_late_prewarms; }
// The comma operator turns the three calls into one initialiser, which lets them run during static
// initialisation. The third call repeats the first callback on purpose, to show that a duplicate
// is dropped.
const bool g_registered = (im_register_prewarm(composite_prewarm), im_register_prewarm(stage_prewarm),
                           im_register_prewarm(composite_prewarm), true);

using ImCaches = ImTest;

TEST_F(ImCaches, PrewarmRunsTheRegisteredPrewarmsFirstAndOnce) {
  ASSERT_TRUE(g_registered);
  im_prewarm();
  EXPECT_EQ(g_composite_prewarms, 1) << "registered twice, run once";
  EXPECT_EQ(g_stage_prewarms, 1);
  // The count must have grown since the callback ran, which proves that the engine builds
  // pipelines of its own after the registered callbacks.
  EXPECT_LT(g_pipelines_before_own, s_gpu.pipelines.live_count());
  im_register_prewarm(late_prewarm);
  EXPECT_EQ(g_late_prewarms, 1) << "registered once the process is warm: runs at once";
  // A callback that already ran during its registration must not run again in a later pre-warm.
  im_prewarm();
  EXPECT_EQ(g_late_prewarms, 1);
}

// One live count for each pool. The defaulted comparison covers every field, so an object created
// in any of these pools makes two snapshots differ.
struct pool_counts {
  size_t buffers, kernels, textures, pipelines, samplers, shaders;
  bool operator==(const pool_counts&) const = default;
};

// The values are matched to the fields by position and all have the same type, so the compiler
// would not notice a swapped pair. Keep this order in step with the struct.
pool_counts counts() {
  return {s_gpu.buffers.live_count(),   s_gpu.kernels.live_count(),
          s_gpu.textures.live_count(),  s_gpu.pipelines.live_count(),
          s_gpu.samplers.live_count(),  s_gpu.shaders.live_count()};
}

TEST_F(ImCaches, SecondPrewarmCreatesNothing) {
  // The snapshot comes before the getters, so a getter that had to build its object now would fail
  // the comparison just as a second pre-warm that built something would.
  pool_counts before = counts();
  gpu_buffer ib = im_quad_index_buffer(), vb = im_quad_vertex_buffer();
  gpu_pipeline dabs = _dabs_pipeline();
  im_prewarm();
  EXPECT_TRUE(counts() == before);
  EXPECT_EQ(im_quad_index_buffer().id, ib.id);
  EXPECT_EQ(im_quad_vertex_buffer().id, vb.id);
  EXPECT_EQ(_dabs_pipeline().id, dabs.id);
  EXPECT_NE(_mask_lerp_pipeline().id, 0u);
  EXPECT_EQ(gpu_buffer_get_capacity(ib), 12u);
  EXPECT_EQ(gpu_buffer_get_capacity(vb), 32u);
  // The shorthand and the general getter share one cache entry when the address, filters and
  // anisotropy are the same.
  EXPECT_EQ(_linear_sampler().id,
            _get_sampler(gpu_address_clamp_edge, gpu_filter_linear, gpu_mip_none, 1).id);
}

// Guards the cache keys. If a getter left an input out of its key, the changed call would return
// the base handle, and callers would draw with the wrong pipeline or sampler.
TEST_F(ImCaches, EqualInputsGiveTheSameHandleAndAnyChangeAnother) {
  // Each row: the getter with its base inputs, and with one input changed.
  struct row {
    const char* name;
    // The getters return different handle types, so each lambda reduces its result to the plain
    // id. This lets pipelines, kernels and samplers share one table.
    std::function<uint32_t()> base, changed;
  };
  const gpu_format f8 = gpu_format_rgba8unorm, f16 = gpu_format_rgba16f;
  const row rows[] = {
      {"checker", [&] { return _get_checker_pipeline(f8).id; },
       [&] { return _get_checker_pipeline(f16).id; }},
      {"blur", [&] { return _get_blur_pipeline(f16, false).id; },
       [&] { return _get_blur_pipeline(f16, true).id; }},
      {"clear", [&] { return _get_clear_pipeline(gpu_format_r16f).id; },
       [&] { return _get_clear_pipeline(f8).id; }},
      {"smudge", [&] { return _get_smudge_pipeline(f16, 3, false).id; },
       [&] { return _get_smudge_pipeline(f16, 3, true).id; }},
      {"smudge blend", [&] { return _get_smudge_pipeline(f16, 23, false).id; },
       [&] { return _get_smudge_pipeline(f16, 22, false).id; }},
      {"xform", [&] { return _get_xform_pipeline(17, true, false).id; },
       [&] { return _get_xform_pipeline(17, true, true).id; }},
      {"quad tex", [&] { return _get_quad_tex_pipeline(f8, true, false, false, true).id; },
       [&] { return _get_quad_tex_pipeline(f8, true, false, false, false).id; }},
      {"lerp to", [&] { return _get_lerp_to_pipeline(f8, true, true, true, false, false, true).id; },
       [&] { return _get_lerp_to_pipeline(f8, true, true, true, false, false, false).id; }},
      {"mix load", [&] { return _get_mix_load_pipeline(f16, true, true, false).id; },
       [&] { return _get_mix_load_pipeline(f16, true, true, true).id; }},
      {"quad solid", [&] { return _get_quad_solid_pipeline(f8, gpu_blend_none).id; },
       [&] { return _get_quad_solid_pipeline(f8, gpu_blend_premul).id; }},
      {"convert", [&] { return _get_convert_kernel(3).id; },
       [&] { return _get_convert_kernel(9).id; }},
      {"mean calc", [&] { return _get_mean_calc_kernel(true, false).id; },
       [&] { return _get_mean_calc_kernel(false, true).id; }},
      {"sampler", [&] { return _get_sampler(gpu_address_repeat, gpu_filter_linear, gpu_mip_linear, 16).id; },
       [&] { return _get_sampler(gpu_address_repeat, gpu_filter_linear, gpu_mip_linear, 1).id; }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    uint32_t first = r.base();
    EXPECT_NE(first, 0u);
    // The first call may build or may find an entry made earlier, so counting starts only after
    // it. The changed input comes last because it is allowed to build.
    pool_counts before = counts();
    EXPECT_EQ(r.base(), first);
    EXPECT_TRUE(counts() == before) << "a hit builds nothing";
    EXPECT_NE(r.changed(), first);
  }
}

// Both calls use the same format, so only the blend separates them. With the blend missing from
// the key, the second call would return the first pipeline, whose blending is off.
TEST_F(ImCaches, QuadSolidPipelinesAreKeptPerBlend) {
  gpu_pipeline none = _get_quad_solid_pipeline(gpu_format_r8unorm, gpu_blend_none);
  gpu_pipeline add = _get_quad_solid_pipeline(gpu_format_r8unorm, gpu_blend_add);
  const auto& att = s_gpu.pipelines.lookup(add)->pipeline->descriptor().colorAttachments[0];
  EXPECT_TRUE(att.blendingEnabled);
  EXPECT_FALSE(s_gpu.pipelines.lookup(none)->pipeline->descriptor().colorAttachments[0].blendingEnabled);
  EXPECT_EQ(s_gpu.pipelines.lookup(none)->pipeline->label(), "");
}

// A key part must fit in eight bits, so an anisotropy of 256 is the first value refused. The
// unsigned casts in the check make a negative value large, so it is refused as well.
TEST_F(ImCaches, SamplerKeysAreChecked) {
  EXPECT_DEATH(_get_sampler(gpu_address_clamp_edge, gpu_filter_bicubic, gpu_mip_none, 1),
               assertion("filter != gpu_filter_bicubic"));
  EXPECT_DEATH(_get_sampler(gpu_address_clamp_edge, gpu_filter_linear, gpu_mip_none, 256),
               assertion("(uint32_t)address <= 0xff && (uint32_t)filter <= 0xff && "
                         "(uint32_t)mip <= 0xff && (uint32_t)aniso <= 0xff"));
}

// Functions are looked up by string, so a renamed one would still compile and fail only when its
// pipeline is built. A function added to the engine needs its name added here too.
TEST_F(ImCaches, EveryEngineFunctionNameResolvesInTheLibrary) {
  const char* names[] = {
      "dab_draw_vs", "dab_draw_fs", "mask_lerp_vs", "mask_lerp_fs", "checker_draw_vs",
      "checker_draw_fs", "clear_fs", "draw_quad_solid_fs", "blur_vs", "blur_5_fs", "blur_8m_fs",
      "smudge_vs", "smudge_fs", "xform_vs", "xform_fs", "xform_bicubic_fs", "quad_tex_vs",
      "quad_tex_fs", "lerp_to_fs", "mix_load_fs", "convert", "im_mean_calc", "im_mean_combine",
      "im_mean_lerp", "im_mean_lerp_color", "im_pattern_preview_vs", "im_pattern_preview_fs",
      "im_pattern_flip", "im_pattern_make_seamless", "im_pattern_prep"};
  for (const char* name : names) {
    // An expectation rather than an assertion, so one run reports all the names that fail to
    // resolve.
    EXPECT_TRUE(s_gpu.library->newFunctionWithName(name) != nullptr) << name;
  }
}

TEST_F(ImCaches, AMissingFunctionStopsWhenItsPipelineIsFirstBuilt) {
  // The vertex function exists, so the fragment name is what stops the build.
  EXPECT_DEATH(_make_pipeline("missing", "checker_draw_vs", "no_such_fs", gpu_format_rgba8unorm,
                              gpu_blend_none, false),
               assertion("shader->function != nullptr"));
  gpu_kernel_desc d;
  d.name = "no_such_kernel";
  EXPECT_DEATH(gpu_create_kernel(&d), assertion("kernel->pipeline"));
}

}  // namespace
