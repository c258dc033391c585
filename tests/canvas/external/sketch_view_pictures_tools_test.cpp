// Pictures of the canvas as outside tools see them: the transparent
// preview's 8-pixel checkerboard read by PIL, and the photo export's PNG
// passed by pngcheck and opened by PIL.
#include <filesystem>
#include <fstream>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace pictures_tools_test {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;

class PicturesToolsTest : public SketchViewTest {
 protected:
  void TearDown() override {
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder("");
    SketchViewTest::TearDown();
  }
};

TEST_F(PicturesToolsTest, TransparentPreviewShowsTheCheckerboardWhereClear) {
  canvas_ = SketchView::create();
  canvas_->newSketch(CGSizeMake(2000, 1000));
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 1000, 1000), 0xffff0000u);
  for (bool transparent : {true, false}) {
    const auto preview = canvas_->getSavePreview(transparent, 500, false);
    ASSERT_TRUE(preview);
    const std::string path = (home_ / (transparent ? "checker.png" : "white.png")).string();
    const NSAny png = UIImagePNGRepresentation(preview);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.bytes().data()),
                                                std::streamsize(png.length()));
    std::string out;
    const int status = runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
assert im.size == (500, 250), im.size
checker = sys.argv[2] == "1"
assert im.getpixel((100, 100)) == (255, 0, 0), im.getpixel((100, 100))
seen = set()
for y in range(0, 250):
    for x in range(252, 500):
        v = im.getpixel((x, y))
        assert v[0] == v[1] == v[2], (x, y, v)
        if not checker:
            assert v[0] == 255, (x, y, v)
            continue
        seen.add(v[0])
        # Squares of 8: constant inside, alternating across.
        if x % 8 and x > 252: assert v == im.getpixel((x - 1, y)), (x, y)
        if y % 8 and y > 0: assert v == im.getpixel((x, y - 1)), (x, y)
        if x % 8 == 0 and x > 256: assert v != im.getpixel((x - 1, y)), (x, y)
        if y % 8 == 0 and y > 0: assert v != im.getpixel((x, y - 1)), (x, y)
assert not checker or seen == {240, 255}, seen
print("ok")
)", path + (transparent ? " 1" : " 0"), &out);
    EXPECT_EQ(status, 0) << out;
  }
}

TEST_F(PicturesToolsTest, PhotoExportIsAValidPng) {
  canvas_ = SketchView::create();
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, 160, 240), 0x80800000u);  // half-transparent red
  auto library = UIPhotoLibrary::sharedPhotoLibrary();
  library->setFolder(home_.path().string());
  const size_t before = library->savedFiles().size();
  canvas_->exportToPhotosWithTransparency(true);
  turn();
  ASSERT_EQ(library->savedFiles().size(), before + 1);
  const std::string file = library->savedFiles().back();
  EXPECT_EQ(std::filesystem::path(file).parent_path(), home_.path());
  std::string out;
  EXPECT_EQ(runCommand("pngcheck -q '" + file + "'", &out), 0) << out;
  EXPECT_EQ(runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGBA")
assert im.size == (320, 240), im.size
r, g, b, a = im.getpixel((10, 10))
assert abs(a - 128) <= 1 and r >= 250 and g == 0 and b == 0, (r, g, b, a)
assert im.getpixel((300, 10))[3] == 0
print("ok")
)", "'" + file + "'", &out), 0) << out;
}

}  // namespace pictures_tools_test
