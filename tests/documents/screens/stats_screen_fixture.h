#pragma once
// A themed statistics screen over statistics with a time-lapse, reference
// images and brush tips.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "documents/stats/SketchStats.h"
#include "panels/IMStyle.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIImage.h"
#include "tests/documents/preview_fixture.h"
#include "util/UIColorAdditions.h"

namespace stats_screen_fixture {

// The dark theme of the application's first start.
inline void theme() {
  auto set = [](uint32_t rgb, std::initializer_list<const char*> keys) {
    for (auto* k : keys) IMStyle::setColor(color_from_rgb_hex(rgb), k);
  };
  set(0xc30c2b, {kIMStyleAccent, kIMStyleSelection});
  set(0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg});
  set(0xe0e0e0, {kIMStyleTextColor, kIMStyleBtnDefaultColor, kIMStyleNavbarText, kIMStyleNavbarTint});
  set(0xffffff, {kIMStyleBtnAccentColor});
}

// An opaque w × h image: a disc of `rgb` on a lighter ground.
inline std::shared_ptr<UIImage> disc(size_t w, size_t h, uint32_t rgb) {
  std::vector<uint32_t> px(w * h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
      px[y * w + x] = 0xFF000000u | (dx * dx + dy * dy < 0.16 ? rgb : 0xD8D0C0);
    }
  return UIImage::imageWithCGImage(cg_image_from_native(std::move(px), w, h, true));
}

// `snapshots` time-lapse frames of a canvas of that size, `images`
// reference images and `brushes` brush tips (each 64 × 64 at the source).
// Tip files are written into `folder`.
inline std::shared_ptr<SketchStats> made_stats(int snapshots, int images, int brushes,
                                               const std::filesystem::path& folder, CGSize canvas = {96, 96}) {
  auto stats = snapshots > 0 ? preview_fixture::stats_with_snapshots(snapshots, canvas)
                             : std::make_shared<SketchStats>();
  static const uint32_t kColours[] = {0x2050C0, 0xC03020, 0x30A060, 0xE0A020, 0x803090, 0x209090};
  for (int i = 0; i < images; ++i) stats->imageAdd(disc(64, 64, kColours[i % 6]));
  for (int i = 0; i < brushes; ++i) {
    const auto tip = folder / ("tip" + std::to_string(i) + ".png");
    const NSData png = UIImagePNGRepresentation(disc(64, 64, kColours[(i + 3) % 6]));
    std::ofstream(tip, std::ios::binary) << std::string(png.bytes().begin(), png.bytes().end());
    stats->brushAddAlpha(tip.string(), "", "brush-" + std::to_string(i));
  }
  return stats;
}

}  // namespace stats_screen_fixture
