// A saved slot read by tools nobody here wrote: pngcheck, PIL and numpy
// (layer PNGs, flipped, equal the canvas as straight alpha), plistlib (the
// settings' keys and types), PIL (the thumbnail), and an imported download
// whose parent id the independent statistics reader finds.
#include <gtest/gtest.h>

#include <cstdio>

#include "documents/stats/SketchStats.h"
#include "tests/documents/slot_save_fixture.h"

namespace slot_save_test {
namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;

// argv: folder. Layer 0: opaque red over (0,0,100,50); layer 2: green
// premultiplied 0x40 at alpha 0x80 over (200,300,64,64); both stored
// bottom row first.
constexpr const char* kLayers = R"PY(
import sys, numpy as np
from PIL import Image, ImageOps
folder = sys.argv[1]
def expect(rect, rgba):
    e = np.zeros((1536, 2048, 4), dtype=np.int16)
    x, y, w, h = rect
    e[y:y + h, x:x + w] = rgba
    return e
for name, e in (("0.png", expect((0, 0, 100, 50), (255, 0, 0, 255))),
                ("2.png", expect((200, 300, 64, 64), (0, 128, 0, 128)))):
    im = Image.open(folder + "/" + name)
    assert im.mode == "RGBA" and im.size == (2048, 1536), (name, im.mode, im.size)
    got = np.asarray(ImageOps.flip(im), dtype=np.int16)
    d = np.abs(got - e).max()
    assert d <= 1, (name, d, np.argwhere(np.abs(got - e) > 1)[:3])
print("ok")
)PY";

// argv: settings.plist. Every key of a saved drawing with its type.
constexpr const char* kSettings = R"PY(
import plistlib, sys
s = plistlib.load(open(sys.argv[1], "rb"))
assert open(sys.argv[1], "rb").read(8) == b"bplist00"
types = {"AppId": str, "AppVersion": str, "Build": str, "ActiveLayer": int, "BrushColor": int, "BrushStyle": int,
         "MirrorMode": int, "ShapeMode": int, "Width": int, "Height": int, "ColorSpace": int, "Orientation": int,
         "Title": str, "MaxLayers": int, "UsedLayers": int, "LayerCount": int}
for i in range(5):
    types.update({"BlendMode%d" % i: int, "Opacity%d" % i: float, "Visible%d" % i: bool, "Type%d" % i: str})
types["Name2"] = str
assert set(s) == set(types), sorted(set(s) ^ set(types))
for k, t in types.items():
    assert type(s[k]) is t, (k, type(s[k]))
assert (s["Width"], s["Height"], s["LayerCount"], s["UsedLayers"]) == (2048, 1536, 5, 2), s
assert s["Type0"] == "raster" and s["Name2"] == "Leaves" and s["Title"] == "Forest"
print("ok")
)PY";

constexpr const char* kThumbnail = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.format == "JPEG" and im.size == (256, 192), (im.format, im.size)
r, g, b = im.convert("RGB").getpixel((2, 2))
assert r > 200 and g < 60 and b < 60, (r, g, b)
print("ok")
)PY";

TEST_F(SlotSave, SavedSlotReadsInOutsideTools) {
  canvas_->newSketch(CGSizeMake(2048, 1536));
  canvas_->setTitle("Forest");
  canvas_->setName("Leaves", 2);
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 100, 50), 0xFFFF0000);
  paint(*canvas_->getLayer(2), CGRectMake(200, 300, 64, 64), 0x80004000);
  paint(*canvas_->getLayer(3), CGRectMake(0, 0, 64, 64), 0xFF0000FF);
  canvas_->setNeedsDisplay();
  turn();
  auto slot = newSlot();
  ASSERT_TRUE(save(slot));
  canvas_->getLayer(3)->clear();
  canvas_->setNeedsDisplay();  // the thumbnail brings the canvas up to date first
  ASSERT_TRUE(save(slot));
  const std::string folder = slot->path();
  EXPECT_EQ(files(folder), (std::set<std::string>{"0.png", "2.png", "settings.plist", "stats", "thumbnail.jpg"}));
  std::string out;
  EXPECT_EQ(runCommand("pngcheck -q " + folder + "/0.png " + folder + "/2.png", &out), 0) << out;
  EXPECT_EQ(runPython(kLayers, folder, &out), 0) << out;
  EXPECT_EQ(runPython(kSettings, folder + "/settings.plist", &out), 0) << out;
  EXPECT_EQ(runPython(kThumbnail, folder + "/thumbnail.jpg", &out), 0) << out;
  std::error_code ignored;
  fs::copy_file(folder + "/thumbnail.jpg", inkmoor_test::outputPath("slot_thumbnail.jpg"),
                fs::copy_options::overwrite_existing, ignored);
}

TEST_F(SlotSave, ImportedDownloadCarriesItsParentForTheStatisticsReader) {
  const std::string path = (home_ / "download.tmp").string();
  {
    IMSketchFileWriter writer(path, IMSketchFileWriter::kFormatFile);
    writer.writeSettings(NSAny::dictionary({{"Width", 64}, {"Height", 64}, {"LayerCount", 1}}));
    writer.writeStats(NSAny::data(SketchStats::create()->saveToData()));
    writer.finish();
  }
  const NSAny uuid =
      SketchSaveSlots::importToSlotFromFile(path, NSAny(), NSAny::string("Blue_cat[123456].inkmoor"), true, nullptr);
  ASSERT_TRUE(uuid.isString());
  im_run_loop_drain();
  auto slot = SketchSaveSlots::sharedSlots()->slotWithId(uuid.string());
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->title().string(), "Blue cat");
  std::string salt, out;
  for (uint8_t b : kSketchStatsSalt) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", b);
    salt += h;
  }
  const std::string reader = (inkmoor_test::sourceDir() / "tests/documents/external/stats_reader.py").string();
  EXPECT_EQ(runCommand("/usr/bin/python3 " + reader + " " + slot->path() + "/stats " + salt, &out), 0) << out;
  EXPECT_NE(out.find("parent=123456"), std::string::npos) << out;
}

}  // namespace
}  // namespace slot_save_test
