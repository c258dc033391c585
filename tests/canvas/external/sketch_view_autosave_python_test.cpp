// The autosave folder as Debian's Python reads it: plistlib for the list
// (its keys and their types, the settings inside it), lz4.block for the tile
// files (each the tile's premultiplied RGBA), the tile files the list does
// not name (only the spares the next save writes over), and python-snappy
// writing tiles in the format a list without "format" stands for, which the
// canvas then reads.
#include <fstream>

#include "platform/foundation/ns_data_file.h"
#include "tests/canvas/sketch_view_autosave_fixture.h"

namespace autosave_python_test {
namespace {

using inkmoor_test::runPython;

constexpr const char* kCheck = R"(
import os, plistlib, re, sys
import lz4.block
folder, expected = sys.argv[1], sys.argv[2]
raw = open(os.path.join(folder, 'autosave'), 'rb').read()
assert raw.startswith(b'bplist00')
d = plistlib.loads(raw)
assert d['format'] == 'L'
assert d['id'] == 'slot-1'
assert type(d['changes']) is bool and type(d['undo-history']) is bool
assert type(d['stats']) is bytes and d['stats'][:4] == b'saks'
settings = plistlib.loads(d['settings'])
assert settings['Width'] == 320 and settings['Height'] == 240 and settings['LayerCount'] == 5
assert settings['Opacity2'] == 0.5 and settings['Name1'] == 'Noise'
refs = {}
for i in range(5):
    m = d[str(i)]
    assert type(m) is dict
    if m:
        assert (m['width'], m['height'], m['tileSize']) == (320, 240, 256)
    for key, value in m.items():
        if key in ('width', 'height', 'tileSize'):
            continue
        x, y = map(int, key.split(' '))
        assert type(value) is int and value > 0 and value not in refs
        refs[value] = (i, x, y)
for tile, (i, x, y) in refs.items():
    data = open(os.path.join(folder, '%04x' % tile), 'rb').read()
    pixels = lz4.block.decompress(data, uncompressed_size=262144)
    assert pixels == open(os.path.join(expected, '%d_%d_%d' % (i, x, y)), 'rb').read(), (tile, i, x, y)
names = set(n for n in os.listdir(folder) if re.fullmatch('[0-9a-fA-F]+', n))
print(len(refs), sorted(names - set('%04x' % t for t in refs)), 0xffff in refs)
)";

constexpr const char* kToSnappy = R"(
import os, plistlib, sys
import lz4.block, snappy
folder = sys.argv[1]
path = os.path.join(folder, 'autosave')
d = plistlib.loads(open(path, 'rb').read())
del d['format']
for i in range(5):
    for key, tile in d[str(i)].items():
        if key in ('width', 'height', 'tileSize'):
            continue
        name = os.path.join(folder, '%04x' % tile)
        pixels = lz4.block.decompress(open(name, 'rb').read(), uncompressed_size=262144)
        open(name, 'wb').write(snappy.compress(pixels))
open(path, 'wb').write(plistlib.dumps(d, fmt=plistlib.FMT_BINARY))
)";

class AutoSaveFiles : public AutoSaveTest {
 protected:
  // Every tile of every layer holding pixels as 256 x 256 RGBA bytes
  // (premultiplied, zero outside the canvas), named "<layer>_<x>_<y>".
  void writeExpected() {
    for (uint32_t i = 0; i < canvas_->layerCount(); ++i) {
      const auto layer = canvas_->getLayer(i);
      for (uint32_t y = 0; y < 1; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
          std::vector<uint8_t> rgba(256 * 256 * 4, 0);
          const CGRect r = CGRectIntersection(CGRectMake(x * 256, y * 256, 256, 256), CGRectMake(0, 0, 320, 240));
          std::vector<uint32_t> px(size_t(r.size.width) * size_t(r.size.height));
          layer->getBitsInRect(r, px.data());
          for (uint32_t row = 0; row < uint32_t(r.size.height); ++row)
            for (uint32_t col = 0; col < uint32_t(r.size.width); ++col) {
              const uint32_t p = px[row * size_t(r.size.width) + col];
              uint8_t* out = &rgba[(size_t(row) * 256 + col) * 4];
              out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p), out[3] = uint8_t(p >> 24);
            }
          std::ofstream((expected_ / (std::to_string(i) + "_" + std::to_string(x) + "_" + std::to_string(y))).string(),
                        std::ios::binary)
              .write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
        }
    }
  }
  std::string check() {
    writeExpected();
    std::string out;
    EXPECT_EQ(runPython(kCheck, folder() + " " + expected_.path().string(), &out), 0) << out;
    return out;
  }
  inkmoor_test::TempDir expected_;
};

TEST_F(AutoSaveFiles, PythonReadsTheListAndTilesAndSnappyTilesLoad) {
  ::mkdir(folder().c_str(), 0755);
  ASSERT_TRUE(ns_data_write_to_file(NSAny::data("stale", 5), folder() + "/ffff", false));
  canvas_->setUuid("slot-1");
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 320, 240), 0x80402010);  // half-covered, premultiplied
  canvas_->dirtyLayer(0);
  noise(1, 9);
  canvas_->setName("Noise", 1);
  canvas_->setOpacity(0.5f, 2);
  ASSERT_TRUE(canvas_->autoSave());
  AutosaveSweeper::shared().wait();
  EXPECT_EQ(check(), "4 ['ffff'] False\n")
      << "the stale file stays as a spare, its id not handed out while no list said it was free";

  paint(*canvas_->getLayer(1), CGRectMake(250, 10, 30, 30), 0xFF00FF00);  // both tiles of the layer
  canvas_->dirtyLayer(1);
  tick();
  EXPECT_EQ(check(), "4 ['10002', '10003'] True\n")
      << "one new tile went over the spare, the other into a new file; the replaced tiles' files are the spares";

  ASSERT_EQ(runPython(kToSnappy, folder()), 0);
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
}

}  // namespace
}  // namespace autosave_python_test
