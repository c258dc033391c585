#pragma once
// What the blur and smudge tests share: a layer of two colours side by side
// (or any pattern) under a compositor's stage, and pixel comparisons.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/brushes/stamp/stamp_fixture.h"

namespace rework_test {

inline int channel(uint32_t px, int c) { return int((px >> (8 * c)) & 0xff); }

// The largest difference of any channel of any pixel.
inline int max_difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(channel(a[i], c) - channel(b[i], c)));
  return worst;
}

class LayerTest : public stamp_test::CompositorTest {
 protected:
  LayerTest(int w, int h) : CompositorTest(CGSizeMake(w, h)), w_(w), h_(h) {}

  // Fills the layer with colour(x, y) (premultiplied BGRA).
  void paint(const std::function<uint32_t(int, int)>& colour) {
    std::vector<uint32_t> px(size_t(w_) * h_);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) px[size_t(y) * w_ + x] = colour(x, y);
    layer->setBits(px.data(), CGRectMake(0, 0, w_, h_));
    params->setActiveLayer(layer);
  }
  std::vector<uint32_t> pixels() const {
    std::vector<uint32_t> px(size_t(w_) * h_);
    layer->getBitsInRect(CGRectMake(0, 0, w_, h_), px.data());
    return px;
  }
  uint32_t at(const std::vector<uint32_t>& px, int x, int y) const { return px[size_t(y) * w_ + x]; }

  int w_, h_;
};

inline constexpr uint32_t kRed = 0xffff0000;   // BGRA in memory: B=0, G=0, R=255, A=255
inline constexpr uint32_t kBlue = 0xff0000ff;
inline constexpr uint32_t kWhite = 0xffffffff;

}  // namespace rework_test
