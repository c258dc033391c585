// The main job's exports as outside readers see them: the PNG in PIL shows
// every stroke left on a visible layer (and none of the undone or hidden
// ones), the PSD in psd-tools has the layers the script set and a
// composite equal to the PNG within 2 (opacities are stored as 255 x the
// layer's, truncated: 0.85 is 216), and gifsicle reads a looping GIF89a
// of several frames.
#include "tests/app/main_job_program_fixture.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;

using MainJobExportsTest = MainJobProgramTest;

TEST_F(MainJobExportsTest, PngPsdAndGifOpenInOutsideReaders) {
  std::map<std::string, std::string> out;
  ASSERT_EQ(runToEnd(&out), 0);
  std::string report;
  const int rc = runPython(R"(
import sys
import numpy as np
from PIL import Image
from psd_tools import PSDImage
png_path, psd_path = sys.argv[1], sys.argv[2]
png = Image.open(png_path)
print("png", png.format, png.size)
px = np.asarray(png.convert("RGB")).astype(int)
sky = np.array([0x9f, 0xd3, 0xf0])
def near(x, y, rgb, tol=12):
    return bool((abs(px[y, x] - np.array(rgb)) <= tol).all())
def any_in(x0, y0, x1, y1, test):
    box = px[y0:y1, x0:x1].reshape(-1, 3)
    return bool(any(test(c) for c in box))
dark = lambda c: c.sum() < 250
purple = lambda c: c[2] > c[1] + 40 and c[0] > c[1]
print("fill", near(20, 250, sky), near(630, 10, sky))
print("sun", px[110, 510][0] > 200 and px[110, 510][2] < 120)
print("hills", px[440, 400][1] > px[440, 400][0] + 40 and px[440, 400][1] > px[440, 400][2] + 20)
print("eraser", int(px[415, 175][2]) > int(px[440, 400][2]) + 30)
print("birds", any_in(145, 128, 195, 155, dark), any_in(235, 90, 292, 115, dark))
print("signature", any_in(515, 425, 605, 455, purple))
print("undone line gone", near(330, 180, sky), "hidden draft gone", near(120, 40, sky))

psd = PSDImage.open(psd_path)
print("psd", psd.size, len(list(psd)))
for layer in psd:
    # The writer pads names to 63 bytes with spaces.
    print("layer", layer.name.rstrip(" "), layer.visible, layer.opacity)
merged = np.asarray(psd.topil().convert("RGB")).astype(int)
print("composite within 2", int(abs(merged - px).max()) <= 2, int(abs(merged - px).max()))
)",
                           "'" + out["PNG"] + "' '" + out["PSD"] + "'", &report);
  ASSERT_EQ(rc, 0) << report;
  for (const char* line : {"png PNG (640, 480)", "fill True True", "sun True", "hills True", "eraser True",
                           "birds True True", "signature True", "undone line gone True hidden draft gone True",
                           "psd (640, 480) 4", "layer Sky True 255", "layer Draft False 255",
                           "layer Hills True 216", "layer Signature True 229", "composite within 2 True"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;

  std::string info, header;
  ASSERT_EQ(runCommand("gifsicle --info '" + out["GIF"] + "'", &info), 0) << info;
  EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
  const size_t images = info.find(" images");
  ASSERT_NE(images, std::string::npos) << info;
  EXPECT_GT(std::stoi(info.substr(info.rfind(' ', images - 1) + 1)), 1) << info;
  ASSERT_EQ(runCommand("head -c 6 '" + out["GIF"] + "'", &header), 0);
  EXPECT_EQ(header, "GIF89a");
}

}  // namespace
