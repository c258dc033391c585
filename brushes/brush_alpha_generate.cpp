#include "brushes/brush_alpha_generate.h"

#include <cmath>
#include <string>

#include "brushes/tip.h"

namespace {

constexpr float kMaxSpikes = 64;
constexpr float kMaxDensity = 4;
constexpr float kMaxDots = 4096;

// The value read as a float (missing: 0), limited to lo..hi; NaN gives lo.
float number(const NSAny& settings, const char* key, float lo, float hi) {
  float v = settings[key].floatValue();
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

float number(const NSAny& settings, const char* key) { return settings[key].floatValue(); }

uint8_t* dots(const NSAny& s, unsigned n, br_rand_s* rand) {
  auto count = static_cast<unsigned>(number(s, "count", 0, kMaxDots));
  // A dot's radius is the spacing sqrt(R^2 / count) times rmin..rmax; up
  // to sqrt(count) it stays within the tip's circle, so its centre can be
  // placed inside it.
  float r_limit = std::sqrt(static_cast<float>(count));
  return tip_generate_dots(n, count, rand, number(s, "rmin", 0, r_limit), number(s, "rmax", 0, r_limit),
                           number(s, "gmin"), number(s, "gmax"), number(s, "hmin"), number(s, "hmax"));
}

}  // namespace

uint8_t* brush_alpha_generate(const NSAny& settings, unsigned n, br_rand_s* rand) {
  const float r = static_cast<float>(n / 2) - 1;
  const std::string algo = settings["algo"].stringValue();
  if (algo == "round") return tip_generate_round(n, r, 1, number(settings, "hardness"));
  if (algo == "gaussian") {
    auto spikes = static_cast<int>(number(settings, "spikes", 0, kMaxSpikes));
    return tip_generate_gaussian(n, spikes, r, number(settings, "ratio"), number(settings, "fadeHorz"),
                                 number(settings, "fadeVert"));
  }
  if (algo == "square") return tip_generate_square(n, r, 1, number(settings, "hardness"));
  if (algo == "bristles") return tip_generate_bristles(n, rand, number(settings, "density", 0, kMaxDensity));
  if (algo == "dots") return dots(settings, n, rand);
  return tip_generate_round(n, r, 1, 0);
}
