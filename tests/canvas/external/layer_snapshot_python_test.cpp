// Layer snapshots as Python's MessagePack, LZ4 and property-list readers
// see them: the keys in order, every tile the layer's premultiplied BGRA
// pixels, empty bins for empty tiles, and the text as a property list.
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/tra_manager.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace {

class SnapshotReference : public SketchViewTest {};

void write_file(const std::string& path, const void* bytes, size_t length) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes, 1, length, f), length);
  std::fclose(f);
}

void write_action(const std::string& path, const tra_action* action) {
  size_t length = 0;
  const uint8_t* bits = tra_action_bits_get(action, &length);
  write_file(path, bits, length);
}

TEST_F(SnapshotReference, PythonReadsTheKeysTilesAndText) {
  canvas_ = SketchView::create();
  canvas_->newSketch(CGSizeMake(600, 300));  // 3 x 2 tiles of 256
  IMLayer& drawn = *canvas_->getLayer(1);
  // Premultiplied half-transparent orange, then a gradient in tiles 0, 1, 3, 4; tiles 2 and 5 stay empty.
  paint(drawn, CGRectMake(100, 40, 300, 220), 0x80402010u);
  std::vector<uint32_t> gradient(200 * 100);
  for (size_t i = 0; i < gradient.size(); i++) gradient[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
  drawn.setBits(gradient.data(), CGRectMake(150, 180, 200, 100));
  drawn.setName(std::string("Sky \xc3\xa9"));
  drawn.setColor(std::string("blue"));
  drawn.setBlendMode(3);
  drawn.setOpacity(0.75f);

  canvas_->setActiveLayer(4);
  tra_action* add = tra_action_create("layer-add-text");
  tra_action_set_int(add, "layer", 4);
  tra_action_set_bool(add, "overwrite", true);
  tra_action_set_string(add, "data", "{\"Text\":\"Hi there\",\"Transform\":[1,0,0,1,300,150]}");
  tra_manager_run(canvas_->undoManager(), add);
  tra_action_destroy(add);
  ASSERT_EQ(canvas_->getLayer(4)->type(), 1);

  inkmoor_test::TempDir dir;
  tra_action* raster = tra_action_create("layer-set");
  canvas_->storeFullLayer(drawn, raster, 0);
  write_action(dir / "raster.bin", raster);
  tra_action_destroy(raster);
  tra_action* text = tra_action_create("layer-set");
  canvas_->storeFullLayer(*canvas_->getLayer(4), text, 0);
  write_action(dir / "text.bin", text);
  tra_action_destroy(text);
  std::vector<uint32_t> pixels(600 * 300);
  drawn.getBitsInRect(CGRectMake(0, 0, 600, 300), pixels.data());
  write_file(dir / "pixels.bin", pixels.data(), pixels.size() * 4);

  const char* code = R"PY(
import sys, msgpack, lz4.block, plistlib
folder = sys.argv[1]
def pairs(name):
    u = msgpack.Unpacker(raw=False)
    u.feed(open(folder + "/" + name, "rb").read())
    items = list(u)
    assert len(items) % 2 == 0
    return items[0::2], dict(zip(items[0::2], items[1::2]))

keys, v = pairs("raster.bin")
assert keys == ["blend[0]", "color[0]", "name[0]", "opacity[0]", "type[0]", "visible[0]", "tiles[0]"], keys
assert v["blend[0]"] == 3 and v["color[0]"] == "blue" and v["name[0]"] == "Sky \u00e9", v
assert v["opacity[0]"] == 0.75 and v["type[0]"] == "raster" and v["visible[0]"] is True
W, H, T = 600, 300, 256
pixels = open(folder + "/pixels.bin", "rb").read()
tiles = v["tiles[0]"]
assert len(tiles) == 6, len(tiles)
for i, entry in enumerate(tiles):
    tx, ty = i % 3, i // 3
    if i in (2, 5):
        assert entry == b"", (i, len(entry))
        continue
    tile = lz4.block.decompress(entry, uncompressed_size=T * T * 4)
    for row in range(T):
        y = ty * T + row
        if y >= H:
            break
        x0, x1 = tx * T, min(tx * T + T, W)
        want = pixels[(y * W + x0) * 4:(y * W + x1) * 4]
        got = tile[row * T * 4:row * T * 4 + (x1 - x0) * 4]
        assert got == want, (i, row)
# Bytes in memory order: blue, green, red, alpha, premultiplied.
first = lz4.block.decompress(tiles[0], uncompressed_size=T * T * 4)
assert first[(40 * T + 100) * 4:(40 * T + 100) * 4 + 4] == bytes([0x10, 0x20, 0x40, 0x80])

keys, v = pairs("text.bin")
assert keys == ["blend[0]", "color[0]", "name[0]", "opacity[0]", "type[0]", "visible[0]", "text[0]", "tiles[0]"], keys
assert v["type[0]"] == "text" and v["color[0]"] == "" and v["name[0]"] == ""
text = plistlib.loads(v["text[0]"])
assert text["Text"] == "Hi there", text
assert text["Transform"] == [1.0, 0.0, 0.0, 1.0, 300.0, 150.0], text["Transform"]
print("ok")
)PY";
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(code, dir.path().string(), &out), 0) << out;
}

}  // namespace
