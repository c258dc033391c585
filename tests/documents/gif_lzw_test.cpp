// The LZW stream against giflib's EGifPutLine for the same indices: the
// whole image (descriptor, table, code size, sub-blocks, end) must be the
// same bytes, for noise (many dictionary restarts), long runs (long codes),
// repeating patterns, one pixel and lengths around the sub-block size.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "documents/GifLzw.h"

namespace {

int append(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// giflib's image: descriptor and 256-entry table, then the rows through
// EGifPutLine when `lines`, else nothing (the code size byte only).
std::vector<uint8_t> giflib_image(const std::vector<uint8_t>& index, int w, int h, bool lines) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append, &error);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, w, h, false, map), GIF_OK);
  for (int y = 0; lines && y < h; ++y) {
    EXPECT_EQ(EGifPutLine(gif, const_cast<uint8_t*>(index.data()) + size_t(y) * w, w), GIF_OK);
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  out.pop_back();  // the trailer
  return out;
}

std::vector<uint8_t> lzw_ours(const std::vector<uint8_t>& index, int w, int h) {
  std::vector<uint8_t> out = giflib_image(index, w, h, false);
  GifLzw::encode(index.data(), index.size(), out);
  return out;
}

TEST(GifLzw, SameBytesAsGiflib) {
  uint32_t seed = 2463534242u;
  auto noise = [&seed] {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    return seed;
  };
  struct Case {
    const char* name;
    int w, h;
    std::function<uint8_t(size_t)> index;
  } cases[] = {
      {"noise", 640, 480, [&](size_t) { return uint8_t(noise()); }},
      {"few values", 333, 251, [&](size_t) { return uint8_t(noise() % 3); }},
      {"one value", 2048, 300, [](size_t) { return uint8_t(7); }},
      {"ramp", 1000, 97, [](size_t i) { return uint8_t(i / 37); }},
      {"pattern", 511, 203, [](size_t i) { return uint8_t(i * i % 251); }},
      {"one pixel", 1, 1, [](size_t) { return uint8_t(200); }},
      {"two pixels", 2, 1, [](size_t) { return uint8_t(255); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> index(size_t(c.w) * c.h);
    for (size_t i = 0; i < index.size(); ++i) index[i] = c.index(i);
    EXPECT_TRUE(lzw_ours(index, c.w, c.h) == giflib_image(index, c.w, c.h, true)) << c.name;
  }
  // Lengths around one and two sub-blocks of output.
  for (int w = 180; w < 420; w += 7) {
    std::vector<uint8_t> index(static_cast<size_t>(w));
    for (auto& v : index) v = uint8_t(noise());
    EXPECT_TRUE(lzw_ours(index, w, 1) == giflib_image(index, w, 1, true)) << w;
  }
}

}  // namespace
