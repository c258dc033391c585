#include "brushes/tools/flood_fill.h"

#include <algorithm>
#include <vector>

namespace {

// sqrt(float(sum)) ≤ T holds exactly when sum ≤ T² for whole numbers in
// this range, so the test needs no square root.
inline bool match_sq(uint32_t a, uint32_t b, int t2) {
  if (a == b) return true;
  int sum = 0;
  for (int k = 0; k < 4; ++k) {
    const int d = int((a >> (8 * k)) & 0xff) - int((b >> (8 * k)) & 0xff);
    sum += d * d;
  }
  return sum <= t2;
}

struct Seed {
  int x, y;
};

// Scan-line fill on an explicit, growable stack of seeds. Each popped seed
// is widened to its whole span and filled in one pass that also looks at
// the rows above and below, pushing one seed at the start of every run of
// open pixels there, so every row is read while it is in the cache.
// Exact: threshold 0, where only equal pixels match. The mask doubles as
// the visited map when the fill writes a non-zero value (the mask is all 0
// on entry); erasing writes 0, so it needs a map of its own.
template <bool Exact, bool Shared>
class Filler {
 public:
  Filler(const flood_fill_image& img, uint32_t seed, int threshold, uint8_t value, uint8_t* mask)
      : img_(img), w_(img.width), seed_(seed), t2_(threshold * threshold), value_(value), mask_(mask) {
    if (Shared) {
      visited_ = mask;
    } else {
      ownVisited_.assign(size_t(img.width) * size_t(img.height), 0);
      visited_ = ownVisited_.data();
    }
    stack_.reserve(size_t(std::max(img.width, img.height)));
  }

  size_t run(int x, int y, flood_fill_box* box);

 private:
  const uint32_t* row(int y) const {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(img_.pixels) + size_t(y) * img_.bytesPerRow);
  }
  uint8_t* vis(int y) const { return visited_ + size_t(y) * size_t(w_); }
  bool open(const uint32_t* px, const uint8_t* v, int x) const {
    if (v[x]) return false;
    if constexpr (Exact) return px[x] == seed_;
    else return match_sq(px[x], seed_, t2_);
  }
  // Fills the span through (x, y); returns its ends.
  void fillSpan(int x, int y, int* left, int* right);

  const flood_fill_image& img_;
  int w_;
  uint32_t seed_;
  int t2_;
  uint8_t value_;
  uint8_t* mask_;
  uint8_t* visited_;
  std::vector<uint8_t> ownVisited_;
  std::vector<Seed> stack_;
  size_t filled_ = 0;
};

template <bool Exact, bool Shared>
void Filler<Exact, Shared>::fillSpan(int x, int y, int* left, int* right) {
  // Locals only: byte stores into the mask may alias any member, which
  // would make the compiler reload every member after each store.
  const int w = w_, t2 = t2_;
  const uint32_t seed = seed_;
  const uint8_t value = value_;
  auto open = [=](const uint32_t* px, const uint8_t* v, int i) {  // seed, and t2 when not exact
    if (v[i]) return false;
    if constexpr (Exact) return px[i] == seed;
    else return match_sq(px[i], seed, t2);
  };
  const uint32_t* px = row(y);
  uint8_t* out = mask_ + size_t(y) * size_t(w);
  uint8_t* v = Shared ? out : vis(y);
  const bool hasUp = y > 0, hasDown = y + 1 < img_.height;
  const uint32_t* pxUp = hasUp ? row(y - 1) : nullptr;
  const uint32_t* pxDown = hasDown ? row(y + 1) : nullptr;
  const uint8_t* vUp = hasUp ? vis(y - 1) : nullptr;
  const uint8_t* vDown = hasDown ? vis(y + 1) : nullptr;
  std::vector<Seed>& stack = stack_;
  int l = x;
  while (l > 0 && open(px, v, l - 1)) --l;
  bool up = false, down = false;
  int i = l;
  for (; i < w && open(px, v, i); ++i) {
    out[i] = value;
    if constexpr (!Shared) v[i] = 1;
    if (hasUp) {
      const bool a = open(pxUp, vUp, i);
      if (a && !up) stack.push_back({i, y - 1});
      up = a;
    }
    if (hasDown) {
      const bool b = open(pxDown, vDown, i);
      if (b && !down) stack.push_back({i, y + 1});
      down = b;
    }
  }
  filled_ += size_t(i - l);
  *left = l;
  *right = i - 1;
}

template <bool Exact, bool Shared>
size_t Filler<Exact, Shared>::run(int x, int y, flood_fill_box* box) {
  flood_fill_box b{x, x, y, y};
  stack_.push_back({x, y});
  while (!stack_.empty()) {
    const Seed s = stack_.back();
    stack_.pop_back();
    if (!open(row(s.y), vis(s.y), s.x)) continue;  // filled since it was pushed
    int left, right;
    fillSpan(s.x, s.y, &left, &right);
    b.minX = std::min(b.minX, left);
    b.maxX = std::max(b.maxX, right);
    b.minY = std::min(b.minY, s.y);
    b.maxY = std::max(b.maxY, s.y);
  }
  *box = b;
  return filled_;
}

}  // namespace

bool flood_fill_match(uint32_t a, uint32_t b, int threshold) { return match_sq(a, b, threshold * threshold); }

size_t flood_fill(const flood_fill_image& image, int seedX, int seedY, int threshold, uint8_t value,
                  uint8_t* mask, flood_fill_box* box) {
  const uint32_t seed =
      reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(image.pixels) + size_t(seedY) * image.bytesPerRow)[seedX];
  threshold = std::clamp(threshold, 0, 255);
  // Filling with a non-zero value marks the mask itself as the visited map.
  if (value != 0) {
    if (threshold == 0) return Filler<true, true>(image, seed, 0, value, mask).run(seedX, seedY, box);
    return Filler<false, true>(image, seed, threshold, value, mask).run(seedX, seedY, box);
  }
  if (threshold == 0) return Filler<true, false>(image, seed, 0, value, mask).run(seedX, seedY, box);
  return Filler<false, false>(image, seed, threshold, value, mask).run(seedX, seedY, box);
}
