// The gallery's exports as other programs read them: pngcheck and PIL for
// the PNGs (transparent where nothing was drawn), psd-tools for a layered
// PSD, and a native document imported back into the library; on the way,
// the progress page and the share sheet as a person sees them, written as
// PNG files (INKMOOR_KEEP_PNG=<prefix> keeps copies).
#include <gtest/gtest.h>

#include <cstdlib>

#include "documents/Util.h"
#include "gallery/SkActivityItem.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/gallery/gallery_export_fixture.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;

// Adds pictures of the window to the export fixture. The tests then hand the exported files to
// outside programs, so that a mistake shared by this program's own writer and reader would still
// show.
class GalleryExportToolsTest : public GalleryExportTest {
 protected:
  // The window as a PNG that PIL opens.
  void look(const std::string& name) {
    // Brings pending layout up to date, so that the picture shows the views where they belong.
    window_->layoutIfNeeded();
    const std::string png = (home_.path() / (name + ".png")).string();
    // A fatal failure in a helper ends the helper, not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(UIViewWritePNG(window_, png));
    if (const char* keep = std::getenv("INKMOOR_KEEP_PNG")) UIViewWritePNG(window_, std::string(keep) + "-" + name + ".png");
    std::string out;
    // Image.open reads little more than the header; load() makes PIL decode the pixels, so a
    // damaged body is found too.
    EXPECT_EQ(runPython("import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).load()\n", png, &out), 0) << out;
  }
};

TEST_F(GalleryExportToolsTest, PngsPassPngcheckAndStayTransparentWhereEmpty) {
  auto a = drawing("Red", 48, 32, {{2, 2, 10, 8, 0xff0000}, {20, 10, 8, 8, 0x00ff00}});
  // Two unpainted layers lie below the painted one, which covers the exporter's handling of empty
  // layers.
  auto b = drawing("Blue", 48, 32, {{}, {}, {0, 0, 48, 6, 0x0000ff}});
  share({a, b}, "PNG (.png)");
  // Waits until the batch exists and its timer runs, for up to 10 seconds, because the export
  // starts some time after share() returns.
  ASSERT_TRUE(im_run_loop_run_until([this] { return gallery_->exportBatch() && gallery_->exportBatch()->timer(); }, 10));
  // Lets one timer interval pass, so that the progress page is pictured while the export is under
  // way.
  wait(SkExportBatch::kTimerInterval);
  look("progress");
  ASSERT_TRUE(runToSheet());
  wait(1);
  look("sheet");
  for (const char* name : {"Red.png", "Blue.png"}) {
    std::string out;
    EXPECT_EQ(runCommand("pngcheck -v '" + exportFolder() + "/" + name + "'", &out), 0) << out;
  }
  // PIL stacks the layer files itself; the export must match it, and stay
  // clear where no layer has paint.
  std::string out;
  // Arguments come in pairs, a picture and then its layer folder, taken apart with slices of step
  // two. A layer file that does not exist is passed over. A difference of up to 2 out of 255
  // leaves room for rounding in the blending. The last two checks need both solid and clear
  // pixels: Red paints 10 x 8 + 8 x 8 = 144 of its 1536 pixels, Blue 48 x 6 = 288.
  EXPECT_EQ(runPython(R"(
import sys
from PIL import Image, ImageChops
for png, folder in zip(sys.argv[1::2], sys.argv[2::2]):
    im = Image.open(png); im.load()
    assert im.mode == "RGBA" and im.size == (48, 32), (im.mode, im.size)
    stack = Image.new("RGBA", im.size, (0, 0, 0, 0))
    for i in range(3):
        try:
            layer = Image.open("%s/%d.png" % (folder, i)).convert("RGBA")
        except FileNotFoundError:
            continue
        stack = Image.alpha_composite(stack, layer)
    # Layer files keep their rows bottom first, as the canvas stores them.
    stack = stack.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
    diff = max(hi for lo, hi in ImageChops.difference(im, stack).getextrema())
    assert diff <= 2, (png, diff)
    assert any(p[3] == 255 for p in im.getdata()), png
    assert any(p[3] == 0 for p in im.getdata()), png
)",
                      "'" + exportFolder() + "/Red.png' '" + a->path() + "' '" + exportFolder() + "/Blue.png' '" +
                          b->path() + "'",
                      &out),
            0)
      << out;
  // Closing the sheet without choosing anything still has to end the share, and to report it once.
  gallery_->shareSheet()->cancel();
  wait(1);
  EXPECT_EQ(completions_, 1);
}

TEST_F(GalleryExportToolsTest, ThreeLayerSketchAsPsdOpensWithItsLayersAndSize) {
  // The bottom layer covers the full 60 x 40, and the other two lie on top of it at different
  // places and sizes.
  auto a = drawing("Layers", 60, 40,
                   {{0, 0, 60, 40, 0xe0d0c0}, {5, 5, 20, 10, 0xff0000}, {30, 20, 20, 15, 0x0000ff}});
  share({a}, "Photoshop (.psd)");
  ASSERT_TRUE(runToSheet());
  auto sheet = gallery_->shareSheet();
  ASSERT_TRUE(sheet);
  auto source = std::dynamic_pointer_cast<SkActivityItem>(sheet->activityItems()[0].source);
  EXPECT_EQ(source->dataTypeIdentifierForActivityType(*sheet, ""), "com.adobe.photoshop-image");
  std::string out;
  // Iterating over the PSD gives its top-level layers, so a merged picture added as an extra
  // layer, or layers wrapped in a group, would change the count of three.
  EXPECT_EQ(runPython(R"(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
assert psd.size == (60, 40), psd.size
layers = list(psd)
assert len(layers) == 3, [l.name for l in layers]
)",
                      "'" + exportFolder() + "/Layers.psd'", &out),
            0)
      << out;
}

TEST_F(GalleryExportToolsTest, NativeDocumentImportsBackWithItsLayers) {
  auto a = drawing("Trip", 32, 24, {{0, 0, 32, 24, 0x808080}, {1, 1, 5, 5, 0xff0000}, {9, 9, 5, 5, 0x00ff00}});
  share({a}, "Inkmoor (.inkmoor)");
  ASSERT_TRUE(runToSheet());
  const std::string file = exportFolder() + "/Trip.inkmoor";
  ASSERT_TRUE(gallery_->shareSheet());
  NSErrorPtr error;
  // Success gives the new slot's identifier as a string; with another kind of result the assertion
  // prints the error's text.
  const NSAny uuid = SketchSaveSlots::importToSlotFromFile(file, NSAny(), NSAny("Trip"), false, nullptr, &error);
  ASSERT_TRUE(uuid.isString()) << (error ? error->localizedDescription() : "");
  // Lets work queued by the import run before its folder is read.
  im_run_loop_drain();
  const std::string folder = Util::getPrivateDocsDir() + "/" + uuid.string();
  for (int i = 0; i < 3; ++i) {
    const std::string layer = folder + "/" + std::to_string(i) + ".png";
    // Checked before the contents are compared, since two files that both failed to load could
    // otherwise pass as equal.
    ASSERT_TRUE(std::filesystem::exists(layer)) << layer;
    // Compares the files byte for byte and not by their pixels, so the layers have to come through
    // the round trip unchanged.
    EXPECT_EQ(ns_data_with_contents_of_file(layer).bytes(),
              ns_data_with_contents_of_file(a->path() + "/" + std::to_string(i) + ".png").bytes());
  }
  const NSAny settings =
      NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(folder + "/settings.plist"));
  // The settings have to agree with the three layer files found above.
  EXPECT_EQ(settings["LayerCount"].intValue(), 3);
}

}  // namespace
