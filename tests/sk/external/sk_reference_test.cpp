// The random source and the texture generator against a Python reference
// written from their definitions (tests/sk/external/sk_reference.py): every
// device draws the same numbers and generates the same nibs, so ours must
// match a second, independent computation exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sk/sk_rand.h"
#include "sk/sk_texgen.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::sourceDir;
using inkmoor_test::TempDir;

std::string reference(const std::string& args) {
  std::string out;
  std::string cmd = "/usr/bin/python3 " + (sourceDir() / "tests/sk/external/sk_reference.py").string() + " " + args;
  EXPECT_EQ(runCommand(cmd, &out), 0) << out;
  return out;
}

TEST(SkRandReference, NextAndFloatMatchForEverySeedTheEngineUses) {
  for (uint32_t seed : {0u, 0x3C6EF35Fu, 201527u, 4919u}) {
    SCOPED_TRACE(seed);
    std::istringstream in(reference("rand " + std::to_string(seed) + " 1000"));
    sk_rand* a = sk_rand_create(seed);
    sk_rand* b = sk_rand_create(seed);
    int lines = 0;
    uint64_t next;
    double f;
    while (in >> next >> f) {
      ASSERT_EQ(sk_rand_next(a), next) << "draw " << lines;
      ASSERT_EQ(sk_rand_float(b), static_cast<float>(f)) << "draw " << lines;
      ++lines;
    }
    EXPECT_EQ(lines, 1000);
    sk_rand_destroy(a);
    sk_rand_destroy(b);
  }
}

std::vector<uint16_t> reference_texgen(const sk_texgen_params& p, uint32_t size) {
  TempDir dir;
  std::ostringstream args;
  args.precision(9);
  args << "texgen " << p.kind << " " << p.p[0] << " " << p.p[1] << " " << p.p[2] << " " << p.p[3] << " " << size
       << " " << (dir / "px.bin").string();
  reference(args.str());
  std::ifstream in(dir / "px.bin", std::ios::binary);
  std::vector<uint16_t> px(size_t{size} * size);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size() * 2));
  EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(px.size() * 2));
  return px;
}

TEST(SkTexgenReference, PolygonsMatchValueForValue) {
  struct Case {
    float aspect, edge0, edge1, sides;
  };
  for (Case c : {Case{1, 0.2f, 0.3f, 5}, Case{0.6f, 0.5f, 0.1f, 3}, Case{1.5f, 0, 0, 0}, Case{1, 0.9f, 0.9f, 64}}) {
    sk_texgen_params p;
    p.kind = sk_texgen_polygon;
    p.p[0] = c.aspect, p.p[1] = c.edge0, p.p[2] = c.edge1, p.p[3] = c.sides;
    std::vector<uint16_t> ours = sk__texgen_bits(p, 256), theirs = reference_texgen(p, 256);
    int differ = 0, lit = 0;
    for (size_t i = 0; i < ours.size(); ++i) differ += ours[i] != theirs[i], lit += ours[i] != 0;
    EXPECT_EQ(differ, 0) << c.sides << " sides";
    EXPECT_GT(lit, 1000) << c.sides << " sides";
  }
}

TEST(SkTexgenReference, DotsMatchWithinOneStep) {
  for (float density : {0.5f, 1.0f}) {
    sk_texgen_params p;
    p.kind = sk_texgen_dots;
    p.p[0] = density;
    std::vector<uint16_t> ours = sk__texgen_bits(p, 256), theirs = reference_texgen(p, 256);
    int far = 0, lit = 0;
    for (size_t i = 0; i < ours.size(); ++i) far += std::abs(ours[i] - theirs[i]) > 1, lit += ours[i] != 0;
    EXPECT_EQ(far, 0) << "density " << density;
    EXPECT_GT(lit, 10000) << "density " << density;
  }
}

}  // namespace
