#pragma once
// Scan-line flood fill of a 32-bit image into a byte mask: the region
// 4-connected to a seed pixel whose pixels lie within a colour distance of
// the seed's. The fill tool runs it on the canvas's CPU copies of the
// layers.
//
//   flood_fill_image img{pixels, width, height, bytesPerRow};
//   flood_fill_box box;
//   flood_fill(img, seedX, seedY, 191, 255, mask, &box);
//
// Pixels match the seed s when equal to it, or when the Euclidean distance
// of their four bytes (as stored) to s's is at most `threshold` (0..255;
// the largest distance is 510). The span stack grows as needed, so every
// region fills completely whatever its shape.
#include <cstddef>
#include <cstdint>

struct flood_fill_image {
  const void* pixels;    // rows of 32-bit pixels, top row first
  int width, height;
  size_t bytesPerRow;
};

// Bounds of the filled region, inclusive.
struct flood_fill_box {
  int minX, maxX, minY, maxY;
};

// The seed must lie inside the image. Writes `value` into the mask (rows
// of `width` bytes, all 0 on entry) at every pixel of the region; returns
// the number of region pixels.
size_t flood_fill(const flood_fill_image& image, int seedX, int seedY, int threshold, uint8_t value,
                  uint8_t* mask, flood_fill_box* box);

// Whether two stored pixels match under a threshold (0..255).
bool flood_fill_match(uint32_t a, uint32_t b, int threshold);
