#include "brushes/tools/flood_fill.h"

#include <algorithm>
#include <vector>

namespace {

struct Span {
  int left, right, y;
};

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

class Filler {
 public:
  Filler(const flood_fill_image& img, uint32_t seed, int threshold, uint8_t value, uint8_t* mask)
      : img_(img), seed_(seed), t2_(threshold * threshold), value_(value), mask_(mask),
        visited_(size_t(img.width) * size_t(img.height), 0) {
    stack_.reserve(size_t(std::max(img.width, img.height)));
  }

  size_t run(int x, int y, flood_fill_box* box);

 private:
  const uint32_t* row(int y) const {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(img_.pixels) + size_t(y) * img_.bytesPerRow);
  }
  bool open(const uint32_t* px, const uint8_t* vis, int x) const {
    return !vis[x] && match_sq(px[x], seed_, t2_);
  }
  Span spanFill(int y, int x0);
  void searchRow(int y, int left, int right);

  const flood_fill_image& img_;
  uint32_t seed_;
  int t2_;
  uint8_t value_;
  uint8_t* mask_;
  std::vector<uint8_t> visited_;
  std::vector<Span> stack_;
  size_t filled_ = 0;
};

Span Filler::spanFill(int y, int x0) {
  const uint32_t* px = row(y);
  uint8_t* vis = visited_.data() + size_t(y) * size_t(img_.width);
  uint8_t* out = mask_ + size_t(y) * size_t(img_.width);
  int x = std::min(x0, img_.width - 1);
  while (x >= 0 && open(px, vis, x)) --x;
  const int left = x + 1;
  x = x0 + 1;
  while (x < img_.width && open(px, vis, x)) ++x;
  const int right = std::max(x - 1, x0);
  const int from = left, to = std::max(left - 1, x - 1);
  if (to >= from) {
    std::fill(vis + from, vis + to + 1, uint8_t{1});
    std::fill(out + from, out + to + 1, value_);
    filled_ += size_t(to - from + 1);
  }
  return {left, right, y};
}

// Starts a span at every open pixel of row y between left and right.
void Filler::searchRow(int y, int left, int right) {
  const uint32_t* px = row(y);
  const uint8_t* vis = visited_.data() + size_t(y) * size_t(img_.width);
  for (int x = left; x <= right; ++x) {
    if (!open(px, vis, x)) continue;
    const Span s = spanFill(y, x);
    stack_.push_back(s);
    x = s.right;
  }
}

size_t Filler::run(int x, int y, flood_fill_box* box) {
  const Span first = spanFill(y, x);
  stack_.push_back(first);
  flood_fill_box b{first.left, first.right, y, y};
  while (!stack_.empty()) {
    Span s = stack_.back();
    stack_.pop_back();
    s.left = std::clamp(s.left, 0, img_.width - 1);
    s.right = std::clamp(s.right, 0, img_.width - 1);
    b.minX = std::min(b.minX, s.left);
    b.maxX = std::max(b.maxX, s.right);
    b.minY = std::min(b.minY, s.y);
    b.maxY = std::max(b.maxY, s.y);
    if (s.left > s.right) continue;
    if (s.y >= 1) searchRow(s.y - 1, s.left, s.right);
    if (s.y + 1 < img_.height) searchRow(s.y + 1, s.left, s.right);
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
  Filler filler(image, seed, std::clamp(threshold, 0, 255), value, mask);
  return filler.run(seedX, seedY, box);
}
