// What the drawing screen's save writes, read by tools nobody here wrote:
// pngcheck passes every layer file of the slot and PIL opens the
// thumbnail; the uuid default names the slot.
#include <string>

#include "tests/desktop/desktop_screen_fixture.h"
#include "tests/support/test_support.h"

namespace {

using desktop_screen_fixture::DesktopControllerTest;
using desktop_screen_fixture::kRed;

TEST_F(DesktopControllerTest, TheSavedSlotPassesPngcheckAndPil) {
  paint(*screen_->sketchView()->getLayer(0), CGRectMake(0, 0, 320, 240), 0xFFF0F0F0);
  paint(*screen_->sketchView()->getLayer(1), CGRectMake(40, 30, 100, 80), kRed);
  screen_->sketchView()->setUnsavedChanges(true);
  ASSERT_TRUE(save());
  auto slot = SketchSaveSlots::sharedSlots()->slotWithId(lastSlotUuid());
  ASSERT_TRUE(slot);
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(R"(
import glob, os, subprocess, sys
from PIL import Image
folder = sys.argv[1]
pngs = sorted(glob.glob(os.path.join(folder, "*.png")))
assert [os.path.basename(p) for p in pngs] == ["0.png", "1.png"], pngs
for p in pngs:
    subprocess.run(["/usr/bin/pngcheck", "-q", p], check=True)
    assert Image.open(p).size == (320, 240), p
thumb = Image.open(os.path.join(folder, "thumbnail.jpg")); thumb.load()
assert thumb.format == "JPEG"
print("ok")
)",
                                    slot->path(), &out),
            0)
      << out;
}

}  // namespace
