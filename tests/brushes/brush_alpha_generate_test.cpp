// Tips described by a dictionary: the generator chosen by "algo", its
// inputs, and limits on stored values that would make a generator hang.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "brushes/br_rand.h"
#include "brushes/brush_alpha_generate.h"
#include "brushes/tip.h"

namespace {

using Mask = std::vector<uint8_t>;

Mask take(uint8_t* tip, unsigned n) {
  Mask m(tip, tip + static_cast<size_t>(n) * n);
  std::free(tip);
  return m;
}

Mask generate(const NSAny& settings, unsigned n, uint32_t seed = 7) {
  br_rand_s r{};
  br_rand_seed(&r, seed);
  return take(brush_alpha_generate(settings, n, &r), n);
}

TEST(BrushAlphaGenerate, PicksTheGeneratorByAlgo) {
  EXPECT_EQ(generate(NSAny::dictionary(), 64), take(tip_generate_round(64, 31, 1, 0), 64));
  EXPECT_EQ(generate(NSAny(), 33), take(tip_generate_round(33, 15, 1, 0), 33));
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "unknown"}, {"hardness", 1}}), 16),
            take(tip_generate_round(16, 7, 1, 0), 16));
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "round"}, {"hardness", 0.5}}), 64),
            take(tip_generate_round(64, 31, 1, 0.5f), 64));
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "square"}, {"hardness", "1"}}), 16),
            take(tip_generate_square(16, 7, 1, 1), 16));
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "gaussian"},
                                        {"spikes", 5.9},
                                        {"ratio", 0.5},
                                        {"fadeHorz", 0.2},
                                        {"fadeVert", 0.4}}),
                     32),
            take(tip_generate_gaussian(32, 5, 15, 0.5f, 0.2f, 0.4f), 32));
}

TEST(BrushAlphaGenerate, RandomTipsDrawFromTheGivenState) {
  NSAny dots = NSAny::dictionary({{"algo", "dots"}, {"count", 12.7}, {"rmin", 0.1}, {"rmax", 0.6},
                                  {"gmin", 0.5}, {"gmax", 1}, {"hmin", 0}, {"hmax", 1}});
  br_rand_s r{};
  br_rand_seed(&r, 99);
  Mask expected = take(tip_generate_dots(48, 12, &r, 0.1f, 0.6f, 0.5f, 1, 0, 1), 48);
  EXPECT_EQ(generate(dots, 48, 99), expected);
  EXPECT_NE(generate(dots, 48, 100), expected);

  br_rand_seed(&r, 5);
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "bristles"}, {"density", 0.6}}), 40, 5),
            take(tip_generate_bristles(40, &r, 0.6f), 40));
}

TEST(BrushAlphaGenerate, HostileStoredValuesAreLimited) {
  // Each of these would otherwise run for hours or for ever.
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "gaussian"}, {"spikes", 1e12}, {"ratio", 1}}), 32),
            generate(NSAny::dictionary({{"algo", "gaussian"}, {"spikes", 64}, {"ratio", 1}}), 32));
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "bristles"}, {"density", 1e9}}), 16),
            generate(NSAny::dictionary({{"algo", "bristles"}, {"density", 4}}), 16));
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "dots"}, {"count", 1e15}, {"rmax", 1}}), 8),
            generate(NSAny::dictionary({{"algo", "dots"}, {"count", 4096}, {"rmax", 1}}), 8));
  // Dots larger than the tip could never be placed inside it.
  Mask big = generate(NSAny::dictionary({{"algo", "dots"}, {"count", 4}, {"rmin", 1e30}, {"rmax", 1e30},
                                         {"gmin", 1}, {"gmax", 1}}),
                      16);
  EXPECT_EQ(big, generate(NSAny::dictionary({{"algo", "dots"}, {"count", 4}, {"rmin", 2}, {"rmax", 2},
                                             {"gmin", 1}, {"gmax", 1}}),
                          16));
  EXPECT_GT(big[8 * 16 + 8], 200);  // one dot as large as the tip covers its centre
  // Negative and non-numeric values read as nothing.
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "dots"}, {"count", -3}}), 8), Mask(64, 0));
  EXPECT_EQ(generate(NSAny::dictionary({{"algo", "bristles"}, {"density", "lots"}}), 8), Mask(64, 0));
}

}  // namespace
