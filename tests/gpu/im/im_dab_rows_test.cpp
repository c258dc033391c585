// Upright dabs on half-float tiles drawn through the fused rows give the
// bytes of the general quad path.
#include <cmath>
#include <cstring>
#include <random>

#include "gpu/shaders/im_dab_rows.h"
#include "tests/gpu/im/im_fixture.h"

namespace {

struct DabCase {
  const char* name;
  uint32_t nibSide;
  // Given as x0, y0, x1, y1 with the far edges excluded, and passed to im_draw_dabs as the nib's
  // inked area.
  float inked[4];      // texels where the nib is not zero; the rest is 0
  float rMin, rMax;    // half the quad's side, in pixels
  uint32_t tile;       // the tile's side
  float spread;        // centres fall in [-spread, tile + spread)
  bool fadingCorners;  // corners of one quad with different opacities
};

const DabCase kCases[] = {
    {"broad pen: 256-texel nib inked in its middle, 80 px quads", 256, {64, 64, 192, 192}, 40, 40, 256, 30, false},
    {"fine pen: 16-texel nib, 4 to 8 px quads", 16, {4, 4, 12, 12}, 2, 4, 64, 4, false},
    {"ink to the nib's edges (clamped texels)", 64, {0, 0, 64, 64}, 3, 50, 128, 40, false},
    {"opacity changing across each quad", 64, {16, 16, 48, 48}, 5, 30, 128, 10, true},
    {"quads wider than a span", 64, {0, 0, 64, 64}, 140, 220, 512, 60, false},
    {"nib squeezed many texels to a pixel", 256, {64, 64, 192, 192}, 3, 8, 64, 8, false},
};

// Half floats of 0.125 up to about 0.9, varied pixel by pixel.
std::vector<uint8_t> ground(uint32_t side) {
  std::vector<uint8_t> g(size_t(side) * side * 2);
  for (size_t i = 0; i < g.size(); i += 2) {
    // The bit patterns stay within 0x3000 to 0x3bff, just below 0x3c00, which is 1.0, so every
    // value is a normal positive number.
    const uint16_t h = uint16_t(0x3000 + (i * 131) % 0x0c00);
    std::memcpy(&g[i], &h, 2);
  }
  return g;
}

class ImDabRows : public ImTest {
 protected:
  static std::vector<uint8_t> drawDabs(const DabCase& c, bool fused);
};

// The generator restarts from the same seed on each call, so both paths get the same nib and quads
// for a case and differ only in the switch.
std::vector<uint8_t> ImDabRows::drawDabs(const DabCase& c, bool fused) {
  im_dab_rows_set_enabled(fused);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<uint8_t> texels(size_t(c.nibSide) * c.nibSide, 0);
  // 1 + rng() % 255 is never 0, so ink fills exactly the rectangle given by inked.
  for (uint32_t y = uint32_t(c.inked[1]); y < uint32_t(c.inked[3]); ++y)
    for (uint32_t x = uint32_t(c.inked[0]); x < uint32_t(c.inked[2]); ++x)
      texels[size_t(y) * c.nibSide + x] = uint8_t(1 + rng() % 255);
  gpu_texture_desc nd;
  nd.dims_x = nd.dims_y = c.nibSide;
  nd.format = gpu_format_r8unorm;
  nd.mips = 1;
  gpu_texture nib = gpu_create_texture(&nd);
  gpu_texture_set_bits(nib, 0, 0, uint32_t(texels.size()), texels.data(), 0);
  constexpr int kQuads = 40;
  std::vector<float> quads;
  for (int i = 0; i < kQuads; ++i) {
    // With tile 64 and spread 4 the centres run from -4 to 68, so quads can hang over the tile's
    // edges or miss it.
    const float cx = -c.spread + (c.tile + 2 * c.spread) * u(rng), cy = -c.spread + (c.tile + 2 * c.spread) * u(rng);
    const float r = c.rMin + (c.rMax - c.rMin) * u(rng), o = 0.05f + 0.95f * u(rng);
    const float o2 = c.fadingCorners ? 0.05f + 0.95f * u(rng) : o;
    // Corners are x, y and opacity; the left pair takes o and the right pair o2, so opacity
    // changes only along x.
    const float q[12] = {cx - r, cy - r, o, cx + r, cy - r, o2, cx + r, cy + r, o2, cx - r, cy + r, o};
    quads.insert(quads.end(), q, q + 12);
  }
  gpu_buffer vb = buffer(quads.data(), quads.size() * 4);
  const float t = float(c.tile);
  // Maps a canvas position p to clip space as 2 * p / t - 1, so 0 goes to -1 and t to 1.
  const float uniforms[14] = {0, 0, t, t, 2 / t, 0, 0, 2 / t, -1, -1, 0.6f, 0.2f, 0.1f, 0.9f};
  const std::vector<uint8_t> under = ground(c.tile);
  gpu_texture tile = texture(gpu_format_r16f, c.tile, c.tile);
  gpu_texture_set_bits(tile, 0, 0, uint32_t(under.size()), under.data(), 0);
  render(tile, gpu_load_load,
                 [&](gpu_encoder enc) { im_draw_dabs(enc, nib, vb, 0, uniforms, kQuads, c.inked); });
  std::vector<uint8_t> out = bytes(tile);
  gpu_destroy_texture(tile);
  gpu_destroy_buffer(vb);
  gpu_destroy_texture(nib);
  // The switch outlives this call, so it is put back on for whatever runs next.
  im_dab_rows_set_enabled(true);
  return out;
}

TEST_F(ImDabRows, UprightDabsGiveTheBytesOfTheGeneralPath) {
  for (const DabCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> general = drawDabs(c, false);
    // Without this, two paths that both drew nothing would compare equal and pass.
    EXPECT_NE(general, ground(c.tile));
    EXPECT_EQ(drawDabs(c, true), general);
  }
}

}  // namespace
