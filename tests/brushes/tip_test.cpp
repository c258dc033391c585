// Brush tips: the analytic generators' shapes and fall-offs, their
// reproducibility from a seed, and tips drawn from images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "brushes/br_rand.h"
#include "brushes/tip.h"
#include "platform/cg/cg_context.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "tests/support/test_support.h"

namespace {

using Mask = std::vector<uint8_t>;

// Copies a generated tip and frees the generator's buffer.
Mask takeTip(uint8_t* tip, unsigned n) {
  EXPECT_NE(tip, nullptr);
  if (!tip) return {};
  Mask m(tip, tip + static_cast<size_t>(n) * n);
  std::free(tip);
  return m;
}

uint8_t at(const Mask& m, unsigned n, unsigned row, unsigned col) { return m[row * n + col]; }

// Distance of a pixel centre from the tip centre n / 2.
double centreDistance(unsigned n, unsigned row, unsigned col) {
  double c = n / 2;
  return std::hypot(row + 0.5 - c, col + 0.5 - c);
}

// A w x h image filled by `paint` (y-down user space), as UIImage.
std::shared_ptr<UIImage> makeImage(int w, int h, const std::function<void(CGContextRef)>& paint) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
  CGContextRef c = UIGraphicsGetCurrentContext();
  paint(c);
  std::shared_ptr<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

std::shared_ptr<UIImage> solidImage(CGFloat gray) {
  return makeImage(8, 8, [gray](CGContextRef c) {
    CGContextSetGrayFillColor(c, gray, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
  });
}

TEST(TipRound, SoftTipIsFullAtTheCentreAndFallsOffToTheRadius) {
  const unsigned n = 64;
  Mask m = takeTip(tip_generate_round(n, 31, 1, 0), n);
  EXPECT_EQ(at(m, n, 31, 31), 255);
  EXPECT_EQ(at(m, n, 32, 32), 255);
  for (unsigned r : {0u, n - 1}) {
    for (unsigned c : {0u, n - 1}) EXPECT_EQ(at(m, n, r, c), 0);
  }
  // Non-increasing with the distance from the centre, and 0 beyond 31.
  std::vector<std::pair<double, uint8_t>> byDistance;
  for (unsigned r = 0; r < n; r++) {
    for (unsigned c = 0; c < n; c++) byDistance.emplace_back(centreDistance(n, r, c), at(m, n, r, c));
  }
  std::sort(byDistance.begin(), byDistance.end(),
            [](const auto& a, const auto& b) { return a.first < b.first || (a.first == b.first && a.second > b.second); });
  for (size_t i = 1; i < byDistance.size(); i++) {
    ASSERT_LE(byDistance[i].second, byDistance[i - 1].second) << "at distance " << byDistance[i].first;
    if (byDistance[i].first > 31) {
      ASSERT_EQ(byDistance[i].second, 0);
    }
  }
  EXPECT_GT(at(m, n, 32, 32 + 20), 0);
  EXPECT_LT(at(m, n, 32, 32 + 20), 255);
}

TEST(TipRound, HardnessOneIsAHardDisc) {
  const unsigned n = 32;
  Mask m = takeTip(tip_generate_round(n, 10, 1, 1), n);
  for (unsigned r = 0; r < n; r++) {
    for (unsigned c = 0; c < n; c++) {
      ASSERT_EQ(at(m, n, r, c), centreDistance(n, r, c) < 10 ? 255 : 0) << r << "," << c;
    }
  }
}

TEST(TipRound, AspectSquashesTheDiscVertically) {
  const unsigned n = 32;
  Mask m = takeTip(tip_generate_round(n, 12, 0.5f, 1), n);
  // dy is divided by the aspect: the disc reaches 6 rows up and down, 12 columns.
  EXPECT_EQ(at(m, n, 16, 16 + 11), 255);
  EXPECT_EQ(at(m, n, 16 + 5, 16), 255);
  EXPECT_EQ(at(m, n, 16 + 6, 16), 0);
}

TEST(TipSquare, HardSquareCoversTheCentral14x14) {
  const unsigned n = 16;
  Mask m = takeTip(tip_generate_square(n, 7, 1, 1), n);
  for (unsigned r = 0; r < n; r++) {
    for (unsigned c = 0; c < n; c++) {
      bool inside = r >= 1 && r <= 14 && c >= 1 && c <= 14;
      ASSERT_EQ(at(m, n, r, c), inside ? 255 : 0) << r << "," << c;
    }
  }
  EXPECT_EQ(takeTip(tip_generate_square(0, 7, 1, 1), 0).size(), 0u);
}

TEST(TipSquare, SoftSquareFallsOffAlongEachAxis) {
  const unsigned n = 32;
  Mask m = takeTip(tip_generate_square(n, 14, 1, 0.5f), n);
  EXPECT_EQ(at(m, n, 16, 16), 255);
  // Along the middle row the value does not grow outward and ends at 0.
  for (unsigned c = 17; c < n; c++) EXPECT_LE(at(m, n, 16, c), at(m, n, 16, c - 1));
  EXPECT_EQ(at(m, n, 16, 31), 0);
  EXPECT_GT(at(m, n, 16, 26), 0);
  EXPECT_LT(at(m, n, 16, 26), 255);
  // The corner of the square is the product of the two axes' fall-offs.
  EXPECT_LT(at(m, n, 26, 26), at(m, n, 16, 26));
}

TEST(TipShapes, AnalyticTipsAreMirrorSymmetric) {
  const unsigned n = 40;
  br_rand_s rand;
  br_rand_seed(&rand, 1);
  struct Case {
    const char* name;
    Mask mask;
  };
  const Case cases[] = {
      {"round", takeTip(tip_generate_round(n, 15, 1, 0.3f), n)},
      {"round aspect", takeTip(tip_generate_round(n, 15, 0.6f, 0.3f), n)},
      {"square", takeTip(tip_generate_square(n, 15, 0.7f, 0.3f), n)},
      {"gaussian", takeTip(tip_generate_gaussian(n, 0, 15, 1.5f, 0.3f, 0.2f), n)},
      {"hardness round", takeTip(tip_mask_hardness(n + 1, true, 1, 0.2f), n + 1)},
  };
  for (const Case& c : cases) {
    unsigned size = c.mask.size() == (n + 1) * (n + 1) ? n + 1 : n;
    for (unsigned r = 0; r < size; r++) {
      for (unsigned k = 0; k < size; k++) {
        ASSERT_EQ(at(c.mask, size, r, k), at(c.mask, size, size - 1 - r, k)) << c.name;
        ASSERT_EQ(at(c.mask, size, r, k), at(c.mask, size, r, size - 1 - k)) << c.name;
      }
    }
  }
}

TEST(TipGaussian, CentreIsFullAndEdgeFades) {
  const unsigned n = 64;
  Mask m = takeTip(tip_generate_gaussian(n, 0, 31, 1, 0.5f, 0.5f), n);
  EXPECT_GE(at(m, n, 31, 31), 250);
  EXPECT_EQ(at(m, n, 0, 0), 0);
  for (unsigned c = 33; c < n; c++) EXPECT_LE(at(m, n, 32, c), at(m, n, 32, c - 1));
  // Larger fades widen the plateau. Expected bytes from a Python evaluation
  // of the profile at pixel (32, 50): 69.14 and 226.90.
  Mask narrow = takeTip(tip_generate_gaussian(n, 0, 31, 1, 0.2f, 0.2f), n);
  Mask wide = takeTip(tip_generate_gaussian(n, 0, 31, 1, 0.6f, 0.6f), n);
  EXPECT_EQ(at(narrow, n, 32, 50), 69);
  EXPECT_EQ(at(wide, n, 32, 50), 226);
}

TEST(TipGaussian, SpikesFoldFromThreeOn) {
  const unsigned n = 48;
  Mask plain = takeTip(tip_generate_gaussian(n, 0, 20, 0.3f, 0.2f, 0.2f), n);
  EXPECT_EQ(takeTip(tip_generate_gaussian(n, 2, 20, 0.3f, 0.2f, 0.2f), n), plain);
  Mask four = takeTip(tip_generate_gaussian(n, 4, 20, 0.3f, 0.2f, 0.2f), n);
  EXPECT_NE(four, plain);
  // Four spikes repeat every quarter turn: the tip equals its transpose.
  for (unsigned r = 0; r < n; r++) {
    for (unsigned c = 0; c < n; c++) ASSERT_NEAR(at(four, n, r, c), at(four, n, c, r), 1) << r << "," << c;
  }
}

TEST(TipBristles, DensityZeroIsEmptyAndDrawsNothing) {
  br_rand_s rand;
  br_rand_seed(&rand, 7);
  br_rand_s before = rand;
  Mask m = takeTip(tip_generate_bristles(32, &rand, 0), 32);
  EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(rand.s0, before.s0);
  EXPECT_EQ(rand.s1, before.s1);
}

TEST(TipRandom, SeededTipsAreReproducibleAndStayInTheCircle) {
  static constexpr unsigned n = 48;
  auto make = [](uint32_t seed, bool dots) {
    br_rand_s rand;
    br_rand_seed(&rand, seed);
    return dots ? takeTip(tip_generate_dots(n, 12, &rand, 0.5f, 1, 0.2f, 1, 0, 1), n)
                : takeTip(tip_generate_bristles(n, &rand, 0.5f), n);
  };
  for (bool dots : {false, true}) {
    SCOPED_TRACE(dots ? "dots" : "bristles");
    Mask a = make(11, dots), b = make(11, dots), c = make(12, dots);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_GT(std::count_if(a.begin(), a.end(), [](uint8_t v) { return v > 0; }), 50);
    // Centres lie inside the inscribed circle, so nothing reaches the corners.
    for (unsigned r : {0u, n - 1}) {
      for (unsigned k : {0u, n - 1}) EXPECT_EQ(at(a, n, r, k), 0);
    }
  }
}

TEST(TipDots, NoDotsGiveAnEmptyTip) {
  br_rand_s rand;
  br_rand_seed(&rand, 3);
  Mask m = takeTip(tip_generate_dots(16, 0, &rand, 0.5f, 1, 0, 1, 0, 1), 16);
  EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](uint8_t v) { return v == 0; }));
}

TEST(TipHardness, HardTipAtHalfOpacityIs127InsideTheCircle) {
  const unsigned n = 21;  // d = 10, e = 10: the unit circle is 10 pixels around (10, 10)
  Mask m = takeTip(tip_mask_hardness(n, true, 0.5f, 1), n);
  for (unsigned r = 0; r < n; r++) {
    for (unsigned c = 0; c < n; c++) {
      double dist = std::hypot(double(r) - 10, double(c) - 10) / 10;
      ASSERT_EQ(at(m, n, r, c), dist < 1 ? 127 : 0) << r << "," << c;
    }
  }
  Mask square = takeTip(tip_mask_hardness(n, false, 1, 1), n);
  EXPECT_EQ(at(square, n, 1, 1), 255);
  EXPECT_EQ(at(square, n, 0, 5), 0);  // on the edge: distance 1
}

TEST(TipHardness, TinyTipsHaveNoUndefinedDistances) {
  // (n - 1) / 2 is 0 for n of 1 and 2: those measure in whole pixels.
  EXPECT_EQ(takeTip(tip_mask_hardness(1, true, 1, 0.5f), 1), Mask({255}));
  EXPECT_EQ(takeTip(tip_mask_hardness(2, true, 1, 0.5f), 2), Mask({0, 0, 0, 255}));
  EXPECT_EQ(takeTip(tip_mask_hardness(0, true, 1, 0.5f), 0).size(), 0u);
}

TEST(TipImage, BlackIsFullCoverageScaledByOpacity) {
  auto black = solidImage(0), white = solidImage(1);
  const unsigned n = 16;
  struct Case {
    std::shared_ptr<UIImage> image;
    float opacity;
    uint8_t expect;
  };
  const Case cases[] = {
      {black, 1, 255}, {black, 0.5f, 127}, {white, 1, 0}, {white, 0.5f, 0}, {nullptr, 1, 0}, {black, 0, 0},
  };
  for (const Case& c : cases) {
    Mask m = takeTip(tip_mask_from_image(c.image, n, c.opacity), n);
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [&](uint8_t v) { return v == c.expect; }))
        << "opacity " << c.opacity << " first " << int(m[0]);
  }
  EXPECT_EQ(tip_mask_from_image(black, 0, 1), nullptr);
}

TEST(TipImage, TopOfTheImageIsTheFirstRow) {
  auto topBlack = makeImage(16, 16, [](CGContextRef c) {
    CGContextSetGrayFillColor(c, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 16, 16));
    CGContextSetGrayFillColor(c, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 16, 4));  // y-down: the top four rows
  });
  ASSERT_NE(topBlack, nullptr);
  Mask m = takeTip(tip_mask_from_image(topBlack, 16, 1), 16);
  EXPECT_EQ(at(m, 16, 0, 5), 255);
  EXPECT_EQ(at(m, 16, 3, 5), 255);
  EXPECT_EQ(at(m, 16, 4, 5), 0);
  EXPECT_EQ(at(m, 16, 15, 5), 0);
}

TEST(TipImage, LoadLooksAtThePathThenTheDocumentsFolder) {
  inkmoor_test::TempDir home;
  ns_container_set_path(home.path().string());
  NSAny png = UIImagePNGRepresentation(solidImage(0));
  ASSERT_FALSE(png.isNil());
  std::string inDocs = (home.path() / "Documents" / "tip-in-docs.png").string();
  ASSERT_TRUE(ns_data_write_to_file(png.bytes(), inDocs, true, nullptr));
  std::string elsewhere = (home.path() / "elsewhere.png").string();
  ASSERT_TRUE(ns_data_write_to_file(png.bytes(), elsewhere, true, nullptr));

  EXPECT_NE(tip_image_load(elsewhere), nullptr);
  EXPECT_NE(tip_image_load("tip-in-docs.png"), nullptr);
  EXPECT_EQ(tip_image_load("no-such-tip.png"), nullptr);
  EXPECT_EQ(tip_image_load(""), nullptr);
  Mask m = takeTip(tip_mask_from_file(8, "tip-in-docs.png", 1), 8);
  EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](uint8_t v) { return v == 255; }));
  Mask none = takeTip(tip_mask_from_file(8, "no-such-tip.png", 1), 8);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t v) { return v == 0; }));
  ns_container_set_path("");
}

}  // namespace
