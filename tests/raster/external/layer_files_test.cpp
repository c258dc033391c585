// The layer's two file forms checked by tools nobody here wrote: PNG files
// by pngcheck, zlib and PIL; tiled-autosave files by python-snappy and
// lz4.block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gpu/im_cocoa.h"
#include "platform/base/im_log.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMIdManager.h"
#include "raster/IMLayer.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using inkmoor_test::runCommand;
using inkmoor_test::runPython;
using inkmoor_test::TempDir;

void writeFile(const fs::path& path, const void* bytes, size_t length) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(bytes), std::streamsize(length));
}

NSBytes readFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return NSBytes(std::istreambuf_iterator<char>(f), {});
}

// A test picture in premultiplied BGRA: transparent on the left, half
// transparent in a band, opaque elsewhere, with colour ramps.
std::vector<uint32_t> picture(uint32_t width, uint32_t height) {
  std::vector<uint32_t> px(size_t(width) * height);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      const uint32_t a = x < 20 ? 0 : x < 60 ? 128 : 255;
      const uint32_t r = x % 256, g = y % 256, b = (x * 3 + y) % 256;
      auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
      px[size_t(y) * width + x] = pm(b) | pm(g) << 8 | pm(r) << 16 | a << 24;
    }
  }
  return px;
}

std::vector<uint32_t> layerPixels(const IMLayer& layer) {
  std::vector<uint32_t> px(size_t(layer.size().width) * size_t(layer.size().height));
  layer.getBitsInRect(CGRectMake(0, 0, layer.size().width, layer.size().height), px.data());
  return px;
}

int maxChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); i++)
    for (int k = 0; k < 32; k += 8) worst = std::max(worst, std::abs(int(a[i] >> k & 255) - int(b[i] >> k & 255)));
  return worst;
}

std::vector<std::string> fileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class LayerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    im_cocoa_retain();
    MTLSetSynchronousExecution(true);
  }
  void TearDown() override { MTLSetSynchronousExecution(false); }
  TempDir dir;
};

// Chunks, filters, colour type and pixels of a saved layer, row order
// reversed (yDown NO); pixels compared with the premultiplied source.
const char* kCheckPng = R"(
import sys, struct, zlib
from PIL import Image
path, src, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(path, 'rb').read()
pos, chunks, idat = 8, [], b''
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos+4]); t = data[pos+4:pos+8].decode()
    chunks.append(t)
    if t == 'IDAT': idat += data[pos+8:pos+8+n]
    pos += 12 + n
assert set(chunks) == {'IHDR', 'IDAT', 'IEND'}, chunks
assert chunks[0] == 'IHDR' and chunks[-1] == 'IEND'
raw = zlib.decompress(idat)
assert all(raw[r * (1 + 4 * w)] == 1 for r in range(h)), 'filter'
im = Image.open(path)
assert im.mode == 'RGBA' and im.size == (w, h), (im.mode, im.size)
px = im.transpose(Image.FLIP_TOP_BOTTOM).tobytes()
pm = open(src, 'rb').read()
worst = 0
for i in range(w * h):
    b, g, r, a = pm[4*i:4*i+4]
    R, G, B, A = px[4*i:4*i+4]
    assert A == a, (i, A, a)
    if a == 0: continue
    for c, C in ((r, R), (g, G), (b, B)):
        worst = max(worst, abs(min(255, round(c * 255 / a)) - C))
assert worst <= 1, worst
print('ok')
)";

}  // namespace

TEST_F(LayerFiles, PngSaveIsStraightRgbaSubFilteredAndUpsideDown) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  const auto px = picture(300, 200);
  layer.setBits(px.data(), CGRectMake(0, 0, 300, 200));
  const fs::path png = dir / "layer.png", src = dir / "source.bgra";
  writeFile(src, px.data(), px.size() * 4);
  std::vector<float> progress;
  ASSERT_TRUE(layer.pngSave(png.string(), false, [&](float p) { progress.push_back(p); }, true));
  EXPECT_EQ(progress, (std::vector<float>{1.0f / 200, 1.0f}));
  std::string out;
  EXPECT_EQ(runCommand("pngcheck -v " + png.string(), &out), 0) << out;
  EXPECT_EQ(runPython(kCheckPng, png.string() + " " + src.string() + " 300 200", &out), 0) << out;
  EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"layer.png", "source.bgra"}));
}

TEST_F(LayerFiles, PngProgressAtEveryTileRow) {
  IMLayer layer(CGSizeMake(20, 600), 256);
  uint32_t dot = 0xff0000ff;
  layer.setBits(&dot, CGRectMake(3, 3, 1, 1));
  std::vector<float> progress;
  ASSERT_TRUE(layer.pngSave((dir / "tall.png").string(), true, [&](float p) { progress.push_back(p); }, false));
  EXPECT_EQ(progress, (std::vector<float>{1.0f / 600, 257.0f / 600, 513.0f / 600, 1.0f}));
}

TEST_F(LayerFiles, PngSaveThenLoadRoundTrips) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  const auto px = picture(300, 200);
  layer.setBits(px.data(), CGRectMake(0, 0, 300, 200));
  const fs::path png = dir / "layer.png";
  ASSERT_TRUE(layer.pngSave(png.string(), false, [](float) {}, false));
  IMLayer loaded(CGSizeMake(300, 200), 256);
  ASSERT_TRUE(loaded.pngLoad(readFile(png), true));
  EXPECT_LE(maxChannelDifference(layerPixels(loaded), px), 1);
  EXPECT_EQ(loaded.changeIndex(), 0u);
  IMLayer fromData(CGSizeMake(300, 200), 256);
  fromData.loadFromData(readFile(png));
  EXPECT_LE(maxChannelDifference(layerPixels(fromData), px), 1);
  // Saved top row first and read the same way.
  ASSERT_TRUE(layer.pngSave(png.string(), true, [](float) {}, false));
  IMLayer upright(CGSizeMake(300, 200), 256);
  ASSERT_TRUE(upright.pngLoad(readFile(png), false));
  EXPECT_LE(maxChannelDifference(layerPixels(upright), px), 1);
}

TEST_F(LayerFiles, PngLoadRefusesWrongSizesAndDamagedFiles) {
  std::string out;
  const fs::path wide = dir / "wide.png", clear = dir / "clear.png", gray = dir / "gray.png";
  ASSERT_EQ(runPython(R"(
import sys
from PIL import Image
Image.new('RGBA', (301, 200), (10, 20, 30, 255)).save(sys.argv[1])
Image.new('RGBA', (300, 200), (0, 0, 0, 0)).save(sys.argv[2])
g = Image.new('I', (40, 30), 0x8000)
g.putpixel((5, 5), 1000)
g.save(sys.argv[3], transparency=1000)
with open(sys.argv[3], 'rb') as f: d = f.read()
assert d[24] == 16 and d[25] == 0 and b'tRNS' in d
)", wide.string() + " " + clear.string() + " " + gray.string(), &out), 0) << out;
  {
    ImLogCapture log;
    IMLayer layer(CGSizeMake(300, 200), 256);
    EXPECT_FALSE(layer.pngLoad(readFile(wide), true));
    EXPECT_TRUE(log.contains("Load expected 300 x 200 got 301 x 200"));
    EXPECT_TRUE(layer.isEmpty());
  }
  IMLayer transparent(CGSizeMake(300, 200), 256);
  EXPECT_TRUE(transparent.pngLoad(readFile(clear), true));
  EXPECT_EQ(transparent.getNonEmptyTileCount(), 0u);

  IMLayer grayLayer(CGSizeMake(40, 30), 256);
  ASSERT_TRUE(grayLayer.pngLoad(readFile(gray), false));
  const auto g = layerPixels(grayLayer);
  EXPECT_EQ(g[0], 0xff808080u);
  EXPECT_EQ(g[5 * 40 + 5], 0u);

  // Truncated anywhere: NO, and nothing of the partial read stays.
  IMLayer source(CGSizeMake(300, 200), 256);
  const auto px = picture(300, 200);
  source.setBits(px.data(), CGRectMake(0, 0, 300, 200));
  ASSERT_TRUE(source.pngSave((dir / "full.png").string(), false, [](float) {}, false));
  const NSBytes full = readFile(dir / "full.png");
  for (size_t cut : {size_t(8), size_t(40), full.size() / 2, full.size() - 13}) {
    IMLayer layer(CGSizeMake(300, 200), 256);
    EXPECT_FALSE(layer.pngLoad(NSBytes(full.begin(), full.begin() + long(cut)), true)) << cut;
    EXPECT_TRUE(layer.isEmpty()) << cut;
  }
}

TEST_F(LayerFiles, PngSaveReplacesTheOldFileOnlyWhenComplete) {
  IMLayer layer(CGSizeMake(30, 20), 256);
  uint32_t dot = 0xff00ff00;
  layer.setBits(&dot, CGRectMake(1, 1, 1, 1));
  EXPECT_FALSE(layer.pngSave((dir / "missing" / "x.png").string(), false, [](float) {}, false));
  const fs::path png = dir / "x.png";
  writeFile(png, "old", 3);
  ASSERT_TRUE(layer.pngSave(png.string(), false, [](float) {}, true));
  EXPECT_GT(fs::file_size(png), 3u);
  EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"x.png"}));
}

// ---- tiled autosave ----

namespace {

// The layer's tile (x, y) as file content: premultiplied RGBA, rows down.
std::vector<uint8_t> tileRgba(const IMLayer& layer, uint32_t x, uint32_t y) {
  std::vector<uint32_t> px(256 * 256, 0);
  const CGRect r = CGRectIntersection(CGRectMake(x * 256, y * 256, 256, 256),
                                      CGRectMake(0, 0, layer.size().width, layer.size().height));
  std::vector<uint32_t> part(size_t(r.size.width * r.size.height));
  layer.getBitsInRect(r, part.data());
  for (size_t j = 0; j < size_t(r.size.height); j++)
    std::copy_n(part.data() + j * size_t(r.size.width), size_t(r.size.width), px.data() + j * 256);
  std::vector<uint8_t> out(256 * 256 * 4);
  for (size_t i = 0; i < px.size(); i++) {
    out[4 * i] = uint8_t(px[i] >> 16);
    out[4 * i + 1] = uint8_t(px[i] >> 8);
    out[4 * i + 2] = uint8_t(px[i]);
    out[4 * i + 3] = uint8_t(px[i] >> 24);
  }
  return out;
}

const char* kDecodeTiles = R"(
import sys, snappy, lz4.block
mode = sys.argv[1]
for i in range(2, len(sys.argv), 2):
    data = open(sys.argv[i], 'rb').read()
    want = open(sys.argv[i + 1], 'rb').read()
    if mode == '1': got = snappy.uncompress(data)
    elif mode == '2': got = lz4.block.decompress(data, uncompressed_size=262144)
    else: got = data
    assert got == want, sys.argv[i]
print('ok')
)";

}  // namespace

TEST_F(LayerFiles, TiledSaveFilesDecodeWithSnappyAndLz4) {
  IMLayer layer(CGSizeMake(600, 300), 256);
  const auto px = picture(600, 300);
  layer.setBits(px.data(), CGRectMake(0, 0, 600, 300));
  ASSERT_EQ(layer.getNonEmptyTileCount(), 6u);
  for (uint64_t mode : {0u, 1u, 2u}) {
    TempDir folder;
    IMIdManager ids;
    for (uint32_t i = 1; i <= 9; i++) ids.markIdUsed(i);  // ids from 10 on: "000a" ...
    NSAny mapping = NSAny::dictionary();
    ASSERT_TRUE(layer.tiledSaveTo(folder.path().string(), 0, mapping, mode, ids));
    EXPECT_EQ(fileNames(folder.path()),
              (std::vector<std::string>{"000a", "000b", "000c", "000d", "000e", "000f"}));
    EXPECT_EQ(mapping["2 1"].unsignedLongLongValue(), 15u);
    EXPECT_EQ(mapping["tileSize"].unsignedLongLongValue(), 256u);
    std::string args = std::to_string(mode);
    for (uint32_t y = 0; y < 2; y++) {
      for (uint32_t x = 0; x < 3; x++) {
        const auto want = tileRgba(layer, x, y);
        const fs::path expect = folder / ("want" + std::to_string(x) + std::to_string(y));
        writeFile(expect, want.data(), want.size());
        char name[8];
        std::snprintf(name, sizeof name, "%04x", unsigned(mapping[std::to_string(x) + " " + std::to_string(y)].intValue()));
        args += " " + (folder / name).string() + " " + expect.string();
      }
    }
    std::string out;
    EXPECT_EQ(runPython(kDecodeTiles, args, &out), 0) << out;
    for (uint32_t y = 0; y < 2; y++)
      for (uint32_t x = 0; x < 3; x++) layer.getTileX(x, y)->setTileId(0);
  }
}
