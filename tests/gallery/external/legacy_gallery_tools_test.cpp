// The older gallery as other programs see it: its exports opened by
// pngcheck, PIL and psd-tools and a native document imported back; the
// usage figures against a Python walk of the seven folders and statvfs; a
// manual reorder read back with sqlite3; and the grid with a sketch popup
// and the usage page written as PNG files for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "documents/Util.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/gallery/legacy_gallery_fixture.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;

// Work that ends later is waited for on the run loop, and the files or figures it leaves are then
// handed to another program. A non-zero exit status there fails the test, with that program's
// output as the message.
class LegacyGalleryToolsTest : public LegacyGalleryTest {
 protected:
  // The window as a PNG in tests-output/ that PIL opens.
  void look(const std::string& name) {
    // Pending layout is carried out first, so the picture shows the views at their current places.
    window_->layoutIfNeeded();
    const std::string png = inkmoor_test::outputPath("legacy-gallery-" + name + ".png");
    ASSERT_TRUE(UIViewWritePNG(window_, png));
    std::string out;
    // PIL reads just the header in open; load decodes the pixels, so a truncated or damaged file
    // fails here.
    EXPECT_EQ(runPython("import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).load()\n", png, &out), 0) << out;
  }
  // Exports the slots and runs until the end alert, which it closes.
  void exportAll(const std::vector<std::shared_ptr<Slot>>& slots, const std::string& format) {
    gallery_->performBulkExport(slots, format);
    // Both titles end the wait, so a failed export is reported at once with its message and not
    // after the full time limit. Other alerts on the way are passed over.
    ASSERT_TRUE(im_run_loop_run_until(
        [] {
          auto shown = alert();
          return shown && (shown->title() == "Export complete!" || shown->title() == "Error");
        },
        60));
    ASSERT_EQ(alert()->title(), "Export complete!") << alert()->message();
    // The alert has to be gone before the next export: its title would satisfy that export's wait
    // immediately, before any file was written.
    alert()->tapActionWithTitle("OK");
    wait(0.5);
  }
  // The quotes keep a name with a space, such as "Opaque 2.png", one shell argument.
  static std::string docs(const std::string& name) { return "'" + Util::getPublicDocsDir() + "/" + name + "'"; }
};

// Each rectangle ends up in a layer of its own, which is why the PSD must have three layers and
// the slot folder is compared from 0.png to 2.png. The first covers the whole 48 x 32 canvas, the
// others small parts of it.
const std::vector<GalleryLibraryTest::Rect> kRects = {
    {0, 0, 48, 32, 0x336699}, {4, 4, 10, 8, 0xff0000}, {20, 10, 8, 8, 0x00ff00}};

}  // namespace

TEST_F(LegacyGalleryToolsTest, PngIsOpaquePngaTransparentPsdAndNativeReadBack) {
  // The single rectangle leaves most of the canvas empty, so the two PNG forms must differ outside
  // its 10 x 8 = 80 pixels.
  auto opaque = drawing("Opaque", 48, 32, {{4, 4, 10, 8, 0xff0000}});
  show();
  exportAll({opaque}, "png");
  // The title is the same as in the export before, whose file is still there, so this one arrives
  // as "Opaque 2.png".
  exportAll({opaque}, "pnga");
  std::string out;
  // The exit status of the pipe is that of grep. The comma after RGB tells the opaque colour type
  // from "RGB+alpha", which the next line looks for.
  EXPECT_EQ(runCommand("pngcheck -v " + docs("Opaque.png") + " | grep -q 'RGB,'" , &out), 0) << out;
  EXPECT_EQ(runCommand("pngcheck -v " + docs("Opaque 2.png") + " | grep -q 'RGB+alpha'", &out), 0) << out;
  // The opaque picture must equal the transparent one laid over white at every pixel. Alpha may be
  // just 0 or 255, since the rectangle lies on whole pixels, and exactly 80 pixels are red.
  EXPECT_EQ(runPython(R"(
import sys
from PIL import Image
flat, clear = Image.open(sys.argv[1]), Image.open(sys.argv[2])
assert flat.mode == "RGB", flat.mode
assert clear.mode == "RGBA", clear.mode
assert flat.size == clear.size == (48, 32), (flat.size, clear.size)
painted = 0
for x in range(48):
    for y in range(32):
        r, g, b, a = clear.getpixel((x, y))
        assert a in (0, 255), (x, y, a)
        want = (r, g, b) if a else (255, 255, 255)
        assert flat.getpixel((x, y)) == want, (x, y, flat.getpixel((x, y)), want)
        painted += a == 255 and (r, g, b) == (255, 0, 0)
assert painted == 10 * 8, painted
)",
                      docs("Opaque.png") + " " + docs("Opaque 2.png"), &out),
            0)
      << out;

  auto layered = drawing("Layers", 48, 32, kRects);
  exportAll({layered}, "psd");
  EXPECT_EQ(runPython(R"(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
assert (psd.width, psd.height) == (48, 32), psd.size
assert len(list(psd)) == 3, [l.name for l in psd]
)",
                      docs("Layers.psd"), &out),
            0)
      << out;

  exportAll({layered}, "inkmoor");
  NSErrorPtr error;
  // A successful import returns the new slot's identifier as a string, which is also the name of
  // its folder. Any other result fails below, with the description of the error if one was set.
  const NSAny uuid = SketchSaveSlots::importToSlotFromFile(Util::getPublicDocsDir() + "/Layers.inkmoor", NSAny(),
                                                           NSAny("Back"), false, nullptr, &error);
  ASSERT_TRUE(uuid.isString()) << (error ? error->localizedDescription() : "");
  im_run_loop_drain();
  const std::string folder = Util::getPrivateDocsDir() + "/" + uuid.string();
  // The layer files are compared byte by byte, which is stricter than equal pixels: a layer
  // encoded anew on its way through export and import could look the same and still fail.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ns_data_with_contents_of_file(folder + "/" + std::to_string(i) + ".png").bytes(),
              ns_data_with_contents_of_file(layered->path() + "/" + std::to_string(i) + ".png").bytes());
}

TEST_F(LegacyGalleryToolsTest, UsageFiguresMatchAPythonWalkAndStatvfs) {
  drawing("Counted", 48, 32, kRects);
  const auto folders = usageFolders();
  ASSERT_EQ(folders.size(), 7u);
  // Folder 0 holds the sketches and already has the drawing in it. The others get 3000 * i bytes
  // two levels down and 17 * i at the top, 3017 for folder 1 and 6034 for folder 2, so mixed-up
  // folders or a walk that stops at the top level give a wrong figure.
  for (size_t i = 1; i < folders.size(); ++i) {
    std::filesystem::create_directories(folders[i] + "/a/b");
    std::ofstream(folders[i] + "/a/b/f.bin") << std::string(3000 * i, 'x');
    std::ofstream(folders[i] + "/g.bin") << std::string(17 * i, 'y');
  }
  std::filesystem::create_symlink("/usr/bin", folders[4] + "/link");  // counted as the link itself
  show();
  gallery_->showUsageStats();
  // The page is tested first because the scope can be read only once it exists.
  ASSERT_TRUE(im_run_loop_run_until([&] { return gallery_->usagePage() && gallery_->usagePage()->scope()["free"].isNumber(); }, 30));
  auto scope = gallery_->usagePage()->scope();
  std::string args;
  // The order of the arguments is fixed by the script: the seven folders are argv 1 to 7, the five
  // figures argv 8 to 12.
  for (const auto& f : folders) args += "'" + f + "' ";
  for (const char* key : {"sketchBytes", "iTunes", "tempBytes", "cacheBytes", "free"})
    args += std::to_string(scope[key].unsignedLongLongValue()) + " ";
  std::string out;
  // The walk adds up directories as well as files, without the top folder itself, and lstat takes
  // a link at its own size. Folders 3 to 6 together are the cache figure. Free space changes while
  // the test runs, so it may differ by less than 256 MiB; the other figures must match exactly.
  EXPECT_EQ(runPython(R"(
import os, sys
folders, figures = sys.argv[1:8], [int(v) for v in sys.argv[8:13]]
def size(top):
    total = 0
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            total += os.lstat(os.path.join(root, name)).st_size
    return total
sketch, docs, temp = size(folders[0]), size(folders[1]), size(folders[2])
caches = sum(size(f) for f in folders[3:])
assert figures[:4] == [sketch, docs, temp, caches], (figures, sketch, docs, temp, caches)
st = os.statvfs(folders[1])
free = st.f_bavail * st.f_frsize
assert abs(figures[4] - free) < 256 << 20, (figures[4], free)
)",
                      args, &out),
            0)
      << out;
  look("usage");
}

TEST_F(LegacyGalleryToolsTest, ManualReorderReachesTheStore) {
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("manual"), "gallerySort");
  for (const char* t : {"One", "Two", "Three", "Four"}) sketch(t);
  writeAutosave();  // two reserved cells before the sketches
  show();
  // The drag below counts in grid items, so its numbers hold only with two cells in front.
  ASSERT_EQ(gallery_->dataSource()->reservedSlots(), 2);
  auto sqlite = [](const std::string& sql) {
    std::string out;
    EXPECT_EQ(runCommand("sqlite3 '" + Util::getPrivateDocsDir() + "/slots.db' '" + sql + "'", &out), 0) << out;
    return out;
  };
  const std::string order = "SELECT ZTITLE FROM ZSLOT WHERE ZPARENT IS NOT NULL ORDER BY ZORDER DESC";
  ASSERT_EQ(sqlite(order), "Four\nThree\nTwo\nOne\n");
  // Items 0 and 1 are reserved, so item 2 is "Four" and item 4 is "Two". "Four" takes the place of
  // "Two", and the two tiles it passes move up.
  dragItem(2, 4);
  EXPECT_EQ(sqlite(order), "Three\nTwo\nFour\nOne\n");
  // The grid has to show the same order as the store.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Three", "Two", "Four", "One"}));
}

TEST_F(LegacyGalleryToolsTest, GridWithASketchPopupAsAPersonSeesIt) {
  auto folder = SketchSaveSlots::sharedSlots()->newFolderNamed("Studies");
  drawing("Harbour", 64, 48, kRects);
  drawing("Untitled", 64, 48, {{0, 0, 64, 48, 0xcc6633}});
  (void)folder;
  writeAutosave();
  show();
  // Items count from 0, so reservedSlots() is the index of the first item after the reserved cells
  // and this is the second.
  const long item = gallery_->dataSource()->reservedSlots() + 1;
  longPressItem(item);
  ASSERT_TRUE(gallery_->popup());
  wait(0.5);
  look("popup");
}
