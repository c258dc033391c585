#pragma once
// Images and blobs for the statistics tests: noise or two-colour images of
// a given size, and a statistics object with every kind of chunk filled.
#include <cstdint>
#include <memory>
#include <vector>

#include "documents/stats/SketchStats.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIImage.h"

namespace stats_fixture {

// Opaque noise (seeded), so every seed gives a distinct, hard-to-compress JPEG.
inline std::shared_ptr<UIImage> noise_image(size_t w, size_t h, uint32_t seed) {
  std::vector<uint32_t> px(w * h);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& p : px) {
    s = s * 1664525u + 1013904223u;
    p = 0xFF000000u | (s >> 8);
  }
  return UIImage::imageWithCGImage(cg_image_from_native(std::move(px), w, h, true));
}

// Top half `top`, bottom half `bottom` (0xRRGGBB), opaque.
inline std::shared_ptr<UIImage> split_image(size_t w, size_t h, uint32_t top, uint32_t bottom) {
  std::vector<uint32_t> px(w * h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) px[y * w + x] = 0xFF000000u | (y < h / 2 ? top : bottom);
  return UIImage::imageWithCGImage(cg_image_from_native(std::move(px), w, h, true));
}

// Counters, two images, users, two identifiers and a parent; no snapshots
// (those need a clock).
inline std::shared_ptr<SketchStats> filled_stats() {
  auto stats = std::make_shared<SketchStats>();
  for (int i = 0; i < SketchStats::kCounterCount; ++i) stats->setValue(uint32_t(1000 + i * 7), i);
  stats->imageAdd(split_image(120, 80, 0xFF0000, 0x0000FF));
  stats->imageAdd(split_image(32, 64, 0x00FF00, 0xFFFF00));
  stats->addUserId(0x1122334455667788ull);
  stats->addUserId(42);
  stats->addContentUuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  stats->addContentUuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  stats->setParentSketchId(987654321012ull);
  return stats;
}

}  // namespace stats_fixture
