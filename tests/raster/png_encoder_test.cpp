// The layer PNG writer, read back by libpng: every row's bytes, over files
// of one IDAT chunk and of several, and files that lack rows are refused.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raster/IMPngEncoder.h"

namespace {

// libpng's decoding of `file` as 8-bit RGBA; empty when it refuses it.
std::vector<uint8_t> libpng_rgba(const NSBytes& file, uint32_t* width, uint32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return pixels;
}

TEST(PngEncoder, LibpngReadsEveryRowBack) {
  const struct {
    const char* name;
    uint32_t width, height;
    int clearPercent;  // pixels left clear; the others are noise
  } cases[] = {{"one pixel", 1, 1, 0}, {"mostly clear", 333, 97, 90}, {"noise over several chunks", 700, 400, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    std::vector<uint8_t> rgba(size_t(c.width) * c.height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      if (int(random() % 100) < c.clearPercent) continue;
      for (int k = 0; k < 4; ++k) rgba[i + k] = uint8_t(random());
    }
    NSBytes file;
    IMPngEncoder encoder(c.width, c.height, file);
    for (uint32_t y = 0; y < c.height; ++y) ASSERT_TRUE(encoder.addRow(rgba.data() + size_t(y) * c.width * 4));
    ASSERT_TRUE(encoder.finish());
    uint32_t width = 0, height = 0;
    EXPECT_EQ(libpng_rgba(file, &width, &height), rgba);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

TEST(PngEncoder, RowsOtherThanTheHeightAreRefused) {
  const std::vector<uint8_t> row(16, 0x80);
  NSBytes file;
  IMPngEncoder short_of_rows(4, 3, file);
  ASSERT_TRUE(short_of_rows.addRow(row.data()));
  EXPECT_FALSE(short_of_rows.finish());
  IMPngEncoder too_many(4, 1, file);
  ASSERT_TRUE(too_many.addRow(row.data()));
  EXPECT_FALSE(too_many.addRow(row.data()));
  EXPECT_FALSE(too_many.finish());
}

}  // namespace
