#pragma once
// A canvas's drawing as one line of text (layer count, then per layer in
// use its opacity, visibility and a hash of its pixels), so that a drawing
// saved in one process can be compared with one loaded in another.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/SketchView.h"
#include "raster/IMLayer.h"
#include "tests/support/content_hash.h"

// The buffer is kept between calls: large sanitized allocations each cost
// fresh pages.
inline uint64_t autosave_pixel_hash(const IMLayer& layer, CGSize size) {
  static thread_local std::vector<uint32_t> px;
  px.resize(size_t(size.width) * size_t(size.height));
  layer.getBitsInRect(CGRectMake(0, 0, size.width, size.height), px.data());
  return inkmoor_test::contentHash(px.data(), px.size() * 4);
}

inline std::string autosave_state(const SketchView& canvas) {
  std::string state = std::to_string(canvas.layerCount());
  for (uint32_t i = 0; i < canvas.layerCount(); ++i) {
    const auto layer = canvas.getLayer(i);
    char part[64];
    std::snprintf(part, sizeof part, " %.3f/%d/%016" PRIx64, double(layer->opacity()), int(layer->visible()),
                  layer->isEmpty() ? uint64_t(0) : autosave_pixel_hash(*layer, canvas.getCanvasSize()));
    state += part;
  }
  return state;
}
