// The canvas's PSD export as psd-tools (Debian's python3-psd-tools) reads
// it: the painted layers bottom first with their names, opacities,
// visibility and straight-alpha pixels, the stored composite against one
// flattened in Python from those pixels, the blend key of every layer
// blend mode, and a drawing without painted layers.
#include <atomic>
#include <fstream>
#include <random>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "raster/IMLayer.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace {

using inkmoor_test::runPython;

using PsdToolsExportTest = SketchViewTest;

// The layer's rows as the export hands them on (straight alpha, RGBA).
void dumpRows(IMLayer& layer, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const auto width = std::streamsize(layer.size().width) * 4;
  layer.exportRowsWithBlock([&](uint32_t, const uint8_t* row) { out.write(reinterpret_cast<const char*>(row), width); },
                            false, true);
}

TEST_F(PsdToolsExportTest, ThreePaintedLayersOfFiveOpenWithTheirPixels) {
  canvas_ = SketchView::create();
  IMLayer& paper = *canvas_->getLayer(0);
  paint(paper, CGRectMake(0, 0, 320, 160), 0xffe8e0d0u);
  std::vector<uint32_t> noise(64 * 48);
  std::mt19937 rng(5);
  for (auto& px : noise) px = rng() | 0xff000000u;
  paper.setBits(noise.data(), CGRectMake(200, 20, 64, 48));
  paper.setName("Paper");
  IMLayer& sky = *canvas_->getLayer(2);  // half-clear blue at half opacity, partly over nothing
  paint(sky, CGRectMake(40, 100, 200, 100), 0x80102060u);
  sky.setName("Sky");
  sky.setOpacity(0.5f);
  IMLayer& band = *canvas_->getLayer(3);  // hidden; 200 bytes of two-byte characters as its name
  paint(band, CGRectMake(0, 120, 320, 20), 0xffc02020u);
  std::string longName;
  for (int i = 0; i < 100; i++) longName += "\xc3\xa9";
  band.setName(longName);
  band.setVisible(false);

  const std::string folder = home_.path().string(), psd = folder + "/drawing.psd";
  int layerIndex = 0;
  for (uint32_t i : {0u, 2u, 3u}) dumpRows(*canvas_->getLayer(i), folder + "/layer" + std::to_string(layerIndex++) + ".rgba");
  // From another thread, as the gallery exports: the composite is made on
  // the main thread, which runs its loop meanwhile.
  std::atomic<int> result{-1};
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [&] { result = canvas_->exportPSDFilename(psd, nullptr) ? 1 : 0; });
  ASSERT_TRUE(im_run_loop_run_until([&] { return result >= 0; }, 60));
  ASSERT_EQ(result, 1);

  std::string out;
  const int rc = runPython(R"(
import sys
import numpy as np
from psd_tools import PSDImage
from psd_tools.constants import ChannelID
folder = sys.argv[1]
w, h = 320, 240
psd = PSDImage.open(folder + "/drawing.psd")
info = psd._record.layer_and_mask_information.layer_info
print(len(info.layer_records), len(list(psd)))
layers = []
for i, (rec, chans) in enumerate(zip(info.layer_records, info.channel_image_data)):
    raw = rec.name.encode("macroman")  # psd-tools decodes the name as Mac Roman
    planes = {c.id: np.frombuffer(d.get_data(w, h, 8), dtype=np.uint8).reshape(h, w) for c, d in zip(rec.channel_info, chans)}
    got = np.stack([planes[ChannelID.CHANNEL_0], planes[ChannelID.CHANNEL_1], planes[ChannelID.CHANNEL_2],
                    planes[ChannelID.TRANSPARENCY_MASK]], axis=-1)
    want = np.fromfile("%s/layer%d.rgba" % (folder, i), dtype=np.uint8).reshape(h, w, 4)
    name = raw.rstrip(b" ").decode("utf-8")
    print(name if name.isascii() else "%d bytes of %s" % (len(name.encode()), set(name)),
          rec.blend_mode.value.decode(), rec.opacity, rec.flags.visible, bool((got == want).all()))
    layers.append((want.astype(float) / 255, rec.flags.visible))
# Normal blending, premultiplied, of the visible layers at the canvas's
# opacities (the file holds them truncated to 255ths).
acc = np.zeros((h, w, 4))
for (px, visible), opacity in zip(layers, [1.0, 0.5, 1.0]):
    if not visible:
        continue
    a = px[:, :, 3:] * opacity
    acc = np.concatenate([px[:, :, :3] * a, a], axis=-1) + acc * (1 - a)
raw = psd._record.image_data.get_data(psd._record.header)
raw = b"".join(raw) if isinstance(raw, list) else raw
comp = np.frombuffer(raw, dtype=np.uint8).reshape(4, h, w).transpose(1, 2, 0).astype(float)
alpha = comp[:, :, 3:] / 255
stored = np.concatenate([comp[:, :, :3] * alpha, comp[:, :, 3:]], axis=-1)
want = np.concatenate([acc[:, :, :3] * 255, acc[:, :, 3:] * 255], axis=-1)
diff = np.abs(stored - want).max()
print("composite", "ok" if diff <= 1 else "differs by %g at %s" % (diff, np.unravel_index(np.abs(stored - want).argmax(), want.shape)))
)",
                           folder, &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "3 3\n"
            "Paper norm 255 True True\n"
            "Sky norm 127 True True\n"
            "62 bytes of {'\xc3\xa9'} norm 255 False True\n"
            "composite ok\n");
}

TEST_F(PsdToolsExportTest, EveryLayerBlendModeHasItsKey) {
  canvas_ = SketchView::create();
  const std::string folder = home_.path().string();
  ASSERT_TRUE(canvas_->exportPSDFilename(folder + "/empty.psd", nullptr));
  const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, IMLayerBlendOn};
  const size_t perFile = canvas_->layerCount();
  int files = 0;
  for (size_t first = 0; first < std::size(modes); first += perFile, files++) {
    canvas_->newSketch(CGSizeMake(64, 48));
    for (size_t i = first; i < std::min(first + perFile, std::size(modes)); i++) {
      IMLayer& layer = *canvas_->getLayer(uint32_t(i - first));
      paint(layer, CGRectMake(0, 0, 8, 8), 0xff808080u);
      layer.setBlendMode(modes[i]);
    }
    ASSERT_TRUE(canvas_->exportPSDFilename(folder + "/modes" + std::to_string(files) + ".psd", nullptr));
  }
  std::string out;
  const int rc = runPython(R"(
import sys
from psd_tools import PSDImage
folder, files = sys.argv[1], int(sys.argv[2])
empty = PSDImage.open(folder + "/empty.psd")
print(len(empty._record.layer_and_mask_information.layer_info.layer_records), empty.size, empty.topil() is not None)
keys = []
for f in range(files):
    psd = PSDImage.open("%s/modes%d.psd" % (folder, f))
    keys += [layer.blend_mode.value.decode() for layer in psd]
print("|".join(keys))
)",
                           folder + " " + std::to_string(files), &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "0 (320, 240) True\n"
            "norm|mul |scrn|over|dark|lite|div |idiv|sLit|hLit|diff|smud|hue |sat |colr|lum |norm\n");
}

}  // namespace
