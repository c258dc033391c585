// The selection's stored form, read back by MessagePack and LZ4 libraries
// nobody here wrote, and a selection drawn into a PNG that PIL reads.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "canvas/tra/tra.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMSelection.h"
#include "raster/im_raster_retain.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runPython;
using inkmoor_test::TempDir;

CGPathRef rectPath(CGRect r) {
  auto p = CGPathCreateMutable();
  CGPathAddRect(p, nullptr, r);
  return p;
}

void writeBytes(const std::string& path, const void* bytes, size_t length) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(bytes), std::streamsize(length));
}

class SelectionReference : public ::testing::Test {
 protected:
  void SetUp() override {
    im_raster_retain();
    MTLSetSynchronousExecution(true);
  }
  void TearDown() override { MTLSetSynchronousExecution(false); }
};

// Argument stream: key/value pairs one after the other. "s-tiles" is an
// array of one bin per tile, each an LZ4 block of 65536 bytes or empty.
const char* kDecodeStoredTiles = R"(
import sys, msgpack, lz4.block
data = open(sys.argv[1], 'rb').read()
unpacker = msgpack.Unpacker(raw=False)
unpacker.feed(data)
items = list(unpacker)
pairs = dict(zip(items[0::2], items[1::2]))
tiles = pairs['s-tiles']
assert len(tiles) == int(sys.argv[2]), len(tiles)
for i, blob in enumerate(tiles):
    if len(blob) == 0:
        print(i, 'empty')
        continue
    mask = lz4.block.decompress(blob, uncompressed_size=65536)
    assert len(mask) == 65536
    full = [(x, y) for y in range(256) for x in range(256) if mask[y * 256 + x] == 255]
    other = sum(1 for b in mask if b not in (0, 255))
    xs = [p[0] for p in full]; ys = [p[1] for p in full]
    print(i, len(full), min(xs), max(xs), min(ys), max(ys), other)
)";

}  // namespace

TEST_F(SelectionReference, StoredTilesDecodeWithMsgpackAndLz4) {
  IMSelection s(CGSizeMake(600, 300), 256);  // 3 × 2 tiles
  s.addPath(rectPath(CGRectMake(5, 5, 10, 10)));
  s.addPath(rectPath(CGRectMake(300, 260, 20, 4)));  // tile (1, 1)
  tra_action* a = tra_action_create("selection");
  tra_action_set_int(a, "mode", 1);
  s.storeToAction(a);
  size_t length = 0;
  const uint8_t* bits = tra_action_bits_get(a, &length);
  TempDir dir;
  std::string path = (dir / "action.bin").string();
  writeBytes(path, bits, length);
  std::string out;
  ASSERT_EQ(runPython(kDecodeStoredTiles, path + " 6", &out), 0) << out;
  EXPECT_EQ(out,
            "0 100 5 14 5 14 0\n"
            "1 empty\n2 empty\n3 empty\n"
            "4 80 44 63 4 7 0\n"
            "5 empty\n");
  tra_action_destroy(a);
}

TEST_F(SelectionReference, BorderedSelectionDrawsAsABandInAPng) {
  IMSelection s(CGSizeMake(200, 120), 256);
  auto ellipse = CGPathCreateMutable();
  CGPathAddEllipseInRect(ellipse, nullptr, CGRectMake(20, 10, 160, 100));
  s.addPath(ellipse);
  s.subtractPath(rectPath(CGRectMake(80, 40, 40, 40)));
  s.border(6);
  std::vector<uint8_t> mask = s.getMaskFromRect(CGRectMake(0, 0, 200, 120));
  TempDir dir;
  std::string raw = (dir / "mask.raw").string(), png = (dir / "mask.png").string();
  writeBytes(raw, mask.data(), mask.size());
  const char* code = R"(
import sys
from PIL import Image
raw, png = sys.argv[1], sys.argv[2]
Image.frombytes('L', (200, 120), open(raw, 'rb').read()).save(png)
im = Image.open(png)
assert im.mode == 'L' and im.size == (200, 120)
px = im.load()
# On the outer edge, on the hole's edge, and nowhere between or outside.
print(px[20, 60], px[80, 60], px[50, 60], px[100, 60], px[5, 5]))";
  std::string out;
  ASSERT_EQ(runPython(code, raw + " " + png, &out), 0) << out;
  EXPECT_EQ(out, "255 255 0 0 0\n");
}
