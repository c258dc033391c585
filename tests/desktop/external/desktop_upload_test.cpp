// Publishing the drawing, checked with tools nobody here wrote: the info
// text and the form's files are written out and read by Python's json and
// PIL. The files follow the form's limits (size, bytes, lossless or not,
// turn); limits of zero or less take the defaults and a scaled side never
// reaches zero; the document sent opens in the document reader; after an
// upload the community web view shows the new sketch in place of the screen.
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "canvas/SketchDocumentWriter.h"
#include "community/IMUploadNavController.h"
#include "community/IMUploadViewController.h"
#include "documents/IMSketchFileExport.h"
#include "documents/IMSketchFileReader.h"
#include "documents/stats/SketchStats.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIImage.h"
#include "tests/desktop/desktop_screen_fixture.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/test_support.h"
#include "util/community_address.h"

namespace desktop_upload_test {
namespace {

namespace fs = std::filesystem;
using desktop_screen_fixture::DesktopControllerTest;

// Runs the screen against a fake community service. A test asks for the upload's parts, writes
// them to out_ as files and hands that folder to one Python script.
class UploadTest : public DesktopControllerTest {
 protected:
  void SetUp() override {
    DesktopControllerTest::SetUp();
    // The address is process-wide and must point at the fake service before a test opens the
    // upload sheet or the web page.
    community_set_base_address(fake_.baseAddress());
    IMSketchFileExport::connectCanvas();  // as the application does at launch
    out_ = home_.path() / "out";
    fs::create_directories(out_);
  }
  // The factory and the address are both static state, so they are reset here before the base
  // class takes the screen apart.
  void TearDown() override {
    SketchDocumentWriter::singleFileFactory() = nullptr;
    community_set_base_address("");
    DesktopControllerTest::TearDown();
  }
  // Noise over the canvas, with a red square at its top left and a
  // transparent band at its bottom.
  void paintCanvas() {
    auto canvas = screen_->sketchView();
    const CGSize size = canvas->getCanvasSize();
    const size_t w = size_t(size.width), h = size_t(size.height);
    // The fixed seed gives the same noise on every run. Noise compresses badly, which keeps the
    // PNG well above the small byte limits and makes the JPEG size grow clearly with quality.
    std::mt19937 rng(7);
    std::vector<uint32_t> px(w * h);
    // On the 320 x 240 canvas, rows 230 to 239 are fully transparent and the first 40 columns of
    // the first 40 rows are red. The subtraction h - 10 is unsigned, so the canvas must be at
    // least 10 rows high.
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x)
        px[y * w + x] = y >= h - 10 ? 0 : x < 40 && y < 40 ? 0xFFFF0000u : 0xFF000000u | (rng() & 0xFFFFFFu);
    canvas->getLayer(0)->setBits(px.data(), CGRectMake(0, 0, size.width, size.height));
  }
  // Writes every file of the answer as "<tag>.<part name>"; the part names.
  std::set<std::string> writeFiles(const NSAny& files, const std::string& tag) {
    // A set, so tests can compare part names without depending on the dictionary's order.
    std::set<std::string> names;
    for (const auto& [name, data] : files.dictionaryItems()) {
      names.insert(name);
      EXPECT_TRUE(ns_data_write_to_file(data, (out_ / (tag + "." + name)).string(), true));
    }
    return names;
  }
  // For tests that need only the answer. The video address test calls uploadFiles directly,
  // because it looks at the fields afterwards.
  NSAny upload(NSAny fields) { return IMDesktopViewController::uploadFiles(screen_->sketchView(), fields); }
  // Passes out_ as the script's first argument and returns the exit status, so a failed Python
  // assert shows up as a value other than 0 with its message in output.
  int python(const std::string& code, std::string* output) { return inkmoor_test::runPython(code, out_.string(), output); }

  inkmoor_test::FakeCommunityService fake_;
  fs::path out_;
};

// The JPEG quantization tables of a quality, from PIL's own encoder.
constexpr const char* kPythonJpegQuality = R"(
import io
from PIL import Image
def quality_of(path):
    q = Image.open(path).quantization
    for quality in range(1, 101):
        buf = io.BytesIO()
        Image.new("RGB", (8, 8)).save(buf, "JPEG", quality=quality)
        if Image.open(buf).quantization == q:
            return quality
    return None
)";

// Each case is uploaded and written under its tag, then all the images are checked by a single
// script that gets the expected values as a generated Python table.
TEST_F(UploadTest, TheFilesFollowTheFormsLimits) {
  paintCanvas();
  // The JPEG sizes of the image at the qualities tried, for a limit between two.
  const auto image = screen_->sketchView()->getSaveImageAutoRotated(true, true);
  const size_t at55 = UIImageJPEGRepresentation(image, 0.55).length();
  // The step case sets its limit one byte above the size at 55. If the sizes at 55 and 65 were
  // equal, that limit could not tell the two qualities apart.
  ASSERT_LT(at55, UIImageJPEGRepresentation(image, 0.65).length());
  // Fields arrive as booleans, numbers or text, so the cases mix false, "NO" and "false", or 90
  // and "90". A lossless request that exceeds its byte limit becomes a JPEG. Quality starts at 85
  // and stops at 35, which is sent even when it is still too big, as with a limit of 1 byte.
  // Angles of 270 and -90 must give the same picture; PIL's transposes count counterclockwise.
  struct Case {
    const char* tag;
    NSAny fields;
    std::set<std::string> names;
    int width, height, quality;      // quality 0: a PNG
    const char* turn;                // the upright PNG's transpose, or ""
  } cases[] = {
      {"png", NSAny::dictionary({{"lossy_compress", false}}), {"pngfile", "statsfile"}, 320, 240, 0, ""},
      {"pngtext", NSAny::dictionary({{"lossy_compress", "NO"}, {"transparent", "YES"}}), {"pngfile", "statsfile"}, 320, 240, 0, ""},
      {"default", NSAny::dictionary(), {"jpgfile", "statsfile"}, 320, 240, 85, ""},
      {"bigpng", NSAny::dictionary({{"lossy_compress", "false"}, {"max_bytes", 2000}}), {"jpgfile", "statsfile"}, 320, 240, 35, ""},
      {"step", NSAny::dictionary({{"max_bytes", int64_t(at55 + 1)}}), {"jpgfile", "statsfile"}, 320, 240, 55, ""},
      {"tiny", NSAny::dictionary({{"max_bytes", 1}}), {"jpgfile", "statsfile"}, 320, 240, 35, ""},
      {"nolimit", NSAny::dictionary({{"max_bytes", 0}, {"max_resolution", -1}}), {"jpgfile", "statsfile"}, 320, 240, 85, ""},
      {"small", NSAny::dictionary({{"max_resolution", "160"}}), {"jpgfile", "statsfile"}, 160, 120, 85, ""},
      {"a270", NSAny::dictionary({{"angle", 270}, {"lossy_compress", false}}), {"pngfile", "statsfile"}, 240, 320, 0, "ROTATE_270"},
      {"am90", NSAny::dictionary({{"angle", -90}, {"lossy_compress", false}}), {"pngfile", "statsfile"}, 240, 320, 0, "ROTATE_270"},
      {"a90", NSAny::dictionary({{"angle", "90"}, {"lossy_compress", false}}), {"pngfile", "statsfile"}, 240, 320, 0, "ROTATE_90"},
      {"a180", NSAny::dictionary({{"angle", 180}, {"lossy_compress", false}}), {"pngfile", "statsfile"}, 320, 240, 0, "ROTATE_180"},
  };
  std::string table = "cases = [\n";
  // Taken once before the uploads: every answer must carry these same statistics, whatever image
  // limits were asked for.
  const NSAny stats = screen_->sketchView()->getStats();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const NSAny files = upload(c.fields);
    EXPECT_EQ(writeFiles(files, c.tag), c.names);
    EXPECT_TRUE(files["statsfile"].isEqual(stats));
    // The expected quality picks the file name too: 0 stands for a PNG, so a wrong format already
    // fails when Python opens the file.
    const std::string image = std::string(c.tag) + (c.quality ? ".jpgfile" : ".pngfile");
    table += "  ('" + image + "', " + std::to_string(c.width) + ", " + std::to_string(c.height) + ", " +
             std::to_string(c.quality) + ", '" + c.turn + "'),\n";
  }
  table += "]\n";
  std::string out;
  // The pieces are joined in this order because the checks use both quality_of and cases. Quality
  // is found by comparing quantization tables with those PIL writes itself, not by file size.
  // Turned images are compared pixel by pixel with the upright PNG, which works because those
  // cases are lossless.
  EXPECT_EQ(python(std::string(kPythonJpegQuality) + table + R"(
import sys
from PIL import Image, ImageChops
d = sys.argv[1]
upright = Image.open(d + "/png.pngfile")
assert upright.mode == "RGBA", upright.mode
assert upright.getpixel((5, 5)) == (255, 0, 0, 255), upright.getpixel((5, 5))
assert upright.getpixel((5, 235))[3] == 0, "transparent band"
for name, w, h, quality, turn in cases:
    im = Image.open(d + "/" + name)
    assert im.size == (w, h), (name, im.size)
    if quality:
        assert im.format == "JPEG", name
        assert quality_of(d + "/" + name) == quality, (name, quality_of(d + "/" + name))
    else:
        assert im.format == "PNG", name
    if turn:
        want = upright.transpose(getattr(Image.Transpose, turn))
        assert ImageChops.difference(im.convert("RGBA"), want).getbbox() is None, (name, turn)
print("ok")
)",
                   &out),
            0)
      << out;
}

TEST_F(UploadTest, LargeAndThinCanvasesAreScaledWithinTheLimitAndNeverToNothing) {
  // The longer side is brought down to the limit and the other follows: 4096 x 2048 at 2048 gives
  // 2048 x 1024. A limit of 0, or none, gives the same 2048. For 3000 x 2 at 100 the short side
  // would be 2 * 100 / 3000 = 0.07 pixels, and it is held at 1.
  struct Case {
    CGSize canvas;
    NSAny fields;
    int width, height;
  } cases[] = {
      {CGSizeMake(4096, 2048), NSAny::dictionary({{"max_resolution", 2048}}), 2048, 1024},
      {CGSizeMake(4096, 2048), NSAny::dictionary({{"max_resolution", 0}}), 2048, 1024},
      {CGSizeMake(2048, 4096), NSAny::dictionary(), 1024, 2048},
      {CGSizeMake(3000, 2), NSAny::dictionary({{"max_resolution", 100}}), 100, 1},
      {CGSizeMake(2, 3000), NSAny::dictionary({{"max_resolution", 100}, {"lossy_compress", false}}), 1, 100},
  };
  std::string table = "cases = [\n";
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index);
    screen_->sketchView()->newSketch(c.canvas);
    const std::string tag = "size" + std::to_string(index++);
    const auto names = writeFiles(upload(c.fields), tag);
    // One image and the statistics. Which image it is depends on the fields, so the name is looked
    // up in the answer below.
    ASSERT_EQ(names.size(), 2u);
    const std::string image = names.count("pngfile") ? "pngfile" : "jpgfile";
    table += "  ('" + tag + "." + image + "', " + std::to_string(c.width) + ", " + std::to_string(c.height) + "),\n";
  }
  table += "]\n";
  std::string out;
  // Image.open reads only the header, so load() is called to decode the pixels and catch a damaged
  // file.
  EXPECT_EQ(python(table + R"(
import sys
from PIL import Image
for name, w, h in cases:
    im = Image.open(sys.argv[1] + "/" + name)
    im.load()
    assert im.size == (w, h), (name, im.size)
print("ok")
)",
                   &out),
            0)
      << out;
}

// Checks the optional parts of an upload: the document, sent only on request, and the video
// address, which uploadFiles writes into the caller's fields, not into the files it returns.
TEST_F(UploadTest, TheDocumentOpensAndAVideoAddressJoinsTheFields) {
  paintCanvas();
  NSAny fields = NSAny::dictionary({{"sketch_file", "YES"}, {"title", "x"}});
  NSAny files = IMDesktopViewController::uploadFiles(screen_->sketchView(), fields);
  EXPECT_EQ(writeFiles(files, "doc"), (std::set<std::string>{"jpgfile", "sketchfile", "statsfile"}));
  // The document passes through a temporary file, which must be gone by the time the answer is
  // returned.
  EXPECT_FALSE(fs::exists(NSTemporaryDirectory() + "temp.inkmoor"));
  auto reader = IMSketchFileReader::load((out_ / "doc.sketchfile").string());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->readSettings()["Width"].integerValue(), 320);
  EXPECT_TRUE(reader->readLayer(0).isData());
  // No video has been announced yet, so the fields must stay without an address.
  EXPECT_TRUE(fields["videoUrl"].isNil());

  // The address reaches the canvas's statistics through this notification, and the next
  // uploadFiles call copies it from there into the fields.
  NSNotificationCenter::defaultCenter()->postNotificationName(IMVideoUploadedNotification, NSAny("https://v.example/7"));
  ASSERT_TRUE(screen_->sketchView()->getSketchStats()->videoUrl());
  NSAny asked = NSAny::dictionary({{"sketch_file", 0}});
  files = IMDesktopViewController::uploadFiles(screen_->sketchView(), asked);
  EXPECT_EQ(asked["videoUrl"].string(), "https://v.example/7");
  EXPECT_TRUE(files["sketchfile"].isNil());
  // A canvas that is gone gives nothing to send.
  EXPECT_EQ(IMDesktopViewController::uploadFiles(nullptr, asked).count(), 0u);
}

TEST_F(UploadTest, TheSheetDescribesTheDrawingAndAnUploadOpensItsPage) {
  auto canvas = screen_->sketchView();
  paintCanvas();
  // A quarter turn of the view, not of the drawing: the info must keep 320 x 240 with angle 0 and
  // report the turn as a baseAngle of -90, while the preview comes out taller than wide.
  canvas->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
  screen_->ioMenuOnOnlineUpload();
  auto nav = std::dynamic_pointer_cast<IMUploadNavController>(screen_->presentedViewController());
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->modalPresentationStyle(), UIModalPresentationFormSheet);
  auto sheet = std::dynamic_pointer_cast<IMUploadViewController>(nav->viewControllers().front());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->mode(), IMUploadViewController::kModeSketch);
  ASSERT_TRUE(sheet->dataBlock());
  ASSERT_TRUE(sheet->previewData().isData());
  ASSERT_TRUE(ns_data_write_to_file(sheet->previewData(), (out_ / "preview.png").string(), true));
  // A second copy, in the tests' output folder, for a person to look at. The script reads the one
  // in out_.
  ns_data_write_to_file(sheet->previewData(), inkmoor_test::outputPath("upload-preview.png"), true);
  // The unnamed stream closes at the end of this statement, so the text is completely on disk
  // before Python opens it.
  std::ofstream(out_ / "info.json") << sheet->infoData();
  std::string out;
  EXPECT_EQ(python(R"(
import json, sys
from PIL import Image
d = sys.argv[1]
info = json.load(open(d + "/info.json"))
assert (info["width"], info["height"], info["angle"], info["baseAngle"]) == (320, 240, 0, -90), info
assert len(info["stats"]) > 0 and {"token", "value"} <= set(info["stats"][0]), info["stats"][:1]
im = Image.open(d + "/preview.png")
assert im.format == "PNG" and max(im.size) == 140 and im.size[0] < im.size[1], im.size
print("ok")
)",
                   &out),
            0)
      << out;

  NSAny fields = NSAny::dictionary();
  EXPECT_TRUE(sheet->dataBlock()(fields)["jpgfile"].isData());

  // A tablet: the sheet sits on a blur, which its end fades away.
  auto blur = screen_->blurView();
  ASSERT_TRUE(blur);
  // Stands in for a finished upload of sketch 42. The result is handed over first and the sheet
  // closed after it; the screen then fades the blur and swaps the window's root controller for the
  // web page, which the two waits below follow in that order.
  sheet->postUploadBlock()(NSAny(int64_t(42)), NSAny("Uploaded"));
  sheet->cancel();
  // The local pointer keeps the blur alive, so its removal from the view tree can be watched even
  // after the screen has let go of it.
  ASSERT_TRUE(runUntil([&] { return !blur->superview(); }));
  EXPECT_FALSE(screen_->blurView());
  ASSERT_TRUE(runUntil([&] { return window_->rootViewController() != screen_; }));
  auto webNav = std::dynamic_pointer_cast<UINavigationController>(window_->rootViewController());
  ASSERT_TRUE(webNav);
  auto web = std::dynamic_pointer_cast<IMWebViewController>(webNav->viewControllers().front());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->startPage(), fake_.baseAddress() + "/sketch/42");
  // Puts the drawing screen back as the root, so teardown finds the window as SetUp left it.
  window_->setRootViewController(screen_);
}

}  // namespace
}  // namespace desktop_upload_test
