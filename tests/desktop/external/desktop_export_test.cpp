// What the drawing screen's exports hand to the share sheet, read by tools
// nobody here wrote: PIL for the JPEG, PNGs and the animated GIF, gifsicle
// for the GIF's loop and delays, psd-tools for the PSD, and the document
// reader for the single-file document. A file that could not be written
// is reported and never shared; the sheet's end removes the file.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "desktop/IMGifExport.h"
#include "canvas/SketchDocumentWriter.h"
#include "documents/IMSketchFileExport.h"
#include "documents/IMSketchFileReader.h"
#include "documents/screens/IMShareController.h"
#include "panels/ActivityView.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeckController.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "tests/desktop/desktop_screen_fixture.h"
#include "tests/support/test_support.h"

namespace desktop_export_test {
namespace {

namespace fs = std::filesystem;
using desktop_screen_fixture::DesktopControllerTest;

// Backdrop and three layers, each a rectangle of its own colour and place.
constexpr uint32_t kBackdrop = 0xFFF0F0F0;
// Opaque red, green and blue in 0xAARRGGBB order. paintLayers reads entry i - 1 for layer i, so
// these three entries allow at most four layers, counting the backdrop.
constexpr uint32_t kLayerColors[] = {0xFFFF0000, 0xFF00C000, 0xFF0000FF};

// Adds an out folder to the screen fixture. Exports land in the temporary directory under fixed
// names and are removed when the sheet ends, so a test copies each one to out_ before closing the
// sheet and lets the external readers work on the copies.
class ExportTest : public DesktopControllerTest {
 protected:
  // The base class goes first, because home_ and screen_ are used right after it.
  void SetUp() override {
    DesktopControllerTest::SetUp();
    out_ = home_.path() / "out";
    fs::create_directories(out_);
    screen_->sketchView()->setTitle("");  // untitled
    IMSketchFileExport::connectCanvas();  // as the application does at launch
  }
  // The share sheet is taken down without animation while the screen still exists. The writer's
  // factory is static state that would outlive this test, so it is cleared too.
  void TearDown() override {
    ActivityView::removeViewAnimated(false);
    SketchDocumentWriter::singleFileFactory() = nullptr;
    DesktopControllerTest::TearDown();
  }
  // Layer 0 is filled edge to edge. Layers 1, 2 and 3 each get a 60 x 60 square at y = 40 and x =
  // 20, 120 and 220, so their centres are (50, 70), (150, 70) and (250, 70). The Python scripts
  // sample those points, so moving a square means changing the scripts as well.
  void paintLayers(int layers) {
    auto canvas = screen_->sketchView();
    const CGSize px = canvas->getCanvasSize();
    paint(*canvas->getLayer(0), CGRectMake(0, 0, px.width, px.height), kBackdrop);
    for (int i = 1; i < layers; ++i)
      paint(*canvas->getLayer(uint32_t(i)), CGRectMake(20 + 100 * (i - 1), 40, 60, 60), kLayerColors[i - 1]);
  }
  // Plain concatenation, so the directory string has to end in its own separator.
  static std::string temp(const std::string& name) { return NSTemporaryDirectory() + name; }
  // Null when the topmost controller is something other than an alert.
  std::shared_ptr<UIAlertController> topAlert() const {
    return std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  }
  // The running export's sheet, once it is up (nullptr if it never came).
  std::shared_ptr<UIActivityViewController> waitForSheet() {
    // An alert ends the wait as well as a sheet does, so an export that fails is noticed at once
    // and the caller gets nullptr.
    runUntil([&] {
      auto share = screen_->shareController();
      return (share && share->activityController()) || topAlert();
    });
    auto share = screen_->shareController();
    return share ? share->activityController() : nullptr;
  }
  // Exports `format`; the shared file is copied to the out folder under
  // `keep`, and the sheet closed. The shared path.
  std::string exportAndShare(const std::string& format, const std::string& keep) {
    // Returns an empty path if no sheet came, after recording the failure, so that the caller's
    // comparison fails too instead of the test crashing.
    screen_->runCommand("file:" + format);
    auto sheet = waitForSheet();
    EXPECT_TRUE(sheet) << format;
    if (!sheet) return "";
    // The path and the copy must be taken before cancel(): closing the sheet deletes the file and
    // drops the share controller that knows the path.
    const std::string path = screen_->shareController()->dataPath();
    fs::copy_file(path, out_ / keep, fs::copy_options::overwrite_existing);
    sheet->cancel();
    // Gives the closing sheet time on the run loop to finish its cleanup before the two checks.
    im_run_loop_run_for(0.3);
    EXPECT_FALSE(fs::exists(path)) << "the sheet's end removes " << path;
    EXPECT_FALSE(screen_->shareController());
    return path;
  }
  // The GIF page's deck controller, once it is up.
  std::shared_ptr<IMDeckController> gifPage() {
    // Lets the presentation settle first. The page is the first controller of the presented
    // navigation controller; anything else on screen gives nullptr, which the callers assert on.
    im_run_loop_run_for(0.3);
    auto nav = std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
    if (!nav || nav->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<IMDeckController>(nav->viewControllers().front());
  }

  fs::path out_;
};

// Each export is kept under its own letter. Both PNG variants share as file.png, and the second
// can reuse that name because closing the first sheet removed the first file.
TEST_F(ExportTest, JpegPngPsdAndDocumentOpenInTheirReaders) {
  paintLayers(4);
  EXPECT_EQ(exportAndShare("jpg", "a.jpg"), temp("file.jpg"));
  EXPECT_EQ(exportAndShare("png", "b.png"), temp("file.png"));
  EXPECT_EQ(exportAndShare("pnga", "c.png"), temp("file.png"));
  EXPECT_EQ(exportAndShare("psd", "d.psd"), temp("file.psd"));
  EXPECT_EQ(exportAndShare("inkmoor", "e.inkmoor"), temp("file.inkmoor"));
  // Read from the copy, since the shared file is already gone. Layer 3 is the last of the four
  // painted layers, so data there shows that the document holds more than the backdrop.
  auto reader = IMSketchFileReader::load((out_ / "e.inkmoor").string());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->format(), 1);
  EXPECT_EQ(reader->readSettings()["Width"].integerValue(), 320);
  EXPECT_TRUE(reader->readLayer(3).isData());

  std::string out;
  // The mode tells the two PNG exports apart: RGB for png, RGBA for pnga. The JPEG is sampled at
  // the centre of the red square with loose bounds, because lossy coding shifts the colour a
  // little.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
from psd_tools import PSDImage
d = sys.argv[1]
jpg = Image.open(d + "/a.jpg"); assert (jpg.format, jpg.mode, jpg.size) == ("JPEG", "RGB", (320, 240)), (jpg.format, jpg.mode)
r, g, b = jpg.getpixel((50, 70)); assert r > 200 and g < 60 and b < 60, (r, g, b)
for name, mode in (("b.png", "RGB"), ("c.png", "RGBA")):
    im = Image.open(d + "/" + name)
    assert (im.format, im.mode) == ("PNG", mode), (name, im.mode)
    assert im.info.get("Software") == "Inkmoor", im.info
psd = PSDImage.open(d + "/d.psd")
assert (psd.width, psd.height) == (320, 240)
assert len(list(psd)) == 4, len(list(psd))
print("ok")
)",
                                    out_.string(), &out),
            0)
      << out;
}

TEST_F(ExportTest, AFileThatCannotBeWrittenIsReportedAndNotShared) {
  paintLayers(2);
  for (const char* format : {"psd", "jpg", "pnga"}) {
    SCOPED_TRACE(format);
    // A folder stands where the file would go.
    const std::string ext = std::string(format) == "pnga" ? "png" : format;
    // The pnga format writes a .png file, so the obstacle has to carry that extension to be in the
    // way.
    const fs::path blocked = temp("file." + ext);
    // The inner folder keeps the obstacle from being empty, so neither a plain file write nor a
    // simple removal of an empty folder can clear the path.
    fs::create_directories(blocked / "inside");
    screen_->runCommand(std::string("file:") + format);
    EXPECT_FALSE(waitForSheet());
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    alert->tapActionAtIndex(0);
    im_run_loop_run_for(0.3);
    EXPECT_FALSE(screen_->shareController());
    EXPECT_FALSE(screen_->presentedViewController());
    EXPECT_TRUE(fs::exists(blocked / "inside"));  // what was there stays
    fs::remove_all(blocked);
  }
}

// Four painted layers give three frames, A B C, over the shared backdrop. With gif-loop at 2 they
// run forward and then back without repeating the first: A B C C B, five frames in all.
TEST_F(ExportTest, AnAnimatedGifOfLayersPlaysBackAndForth) {
  paintLayers(4);
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setInteger(0, "gif-source");
  defaults->setInteger(2, "gif-loop");
  // The stored 4 is not a rate in frames per second: the script expects 50 ms a frame, which is 20
  // a second.
  defaults->setInteger(4, "gif-fps");
  // With file.gif already taken, the export must choose the next free name, file 2.gif, and not
  // overwrite it.
  std::ofstream(temp("file.gif")) << "an earlier export";
  screen_->runCommand("file:gif");
  auto page = gifPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title(), "Animated Gif Export");
  page->doneTapped();
  ASSERT_TRUE(waitForSheet());
  const std::string path = screen_->shareController()->dataPath();
  EXPECT_EQ(path, temp("file 2.gif"));
  fs::copy_file(path, out_ / "a.gif");
  screen_->shareController()->activityController()->cancel();
  im_run_loop_run_for(0.3);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(defaults->integerForKey("gif-fps"), 4);

  std::string out;
  // The point (5, 5) lies outside all the squares, so it gives the backdrop colour of a frame. A
  // spot that differs from it shows its layer's square, and exactly one may differ per frame. A
  // loop value of 0 in PIL means repeating forever.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import subprocess, sys
from PIL import Image
gif = sys.argv[1]
im = Image.open(gif)
assert im.n_frames == 5, im.n_frames
assert im.info.get("loop") == 0, im.info
# which layer's square each frame shows: A B C C B
spots = [(50, 70), (150, 70), (250, 70)]
seen = []
for i in range(im.n_frames):
    im.seek(i)
    assert im.info["duration"] == 50, im.info["duration"]
    rgb = im.convert("RGB")
    shown = [n for n, p in enumerate(spots) if rgb.getpixel(p) != rgb.getpixel((5, 5))]
    assert len(shown) == 1, (i, shown)
    seen.append(shown[0])
assert seen == [0, 1, 2, 2, 1], seen
info = subprocess.run(["/usr/bin/gifsicle", "--info", gif], capture_output=True, text=True, check=True).stdout
assert "loop forever" in info, info
assert info.count("delay 0.05s") == 5, info
print("ok")
)",
                                    (out_ / "a.gif").string(), &out),
            0)
      << out;
}

TEST_F(ExportTest, GifFramesKeepTheirLimitsAndNoFrameWritesNothing) {
  // One layer: the backdrop is no frame, and Done refuses.
  paintLayers(1);
  NSUserDefaults::standardUserDefaults()->setInteger(0, "gif-source");
  NSUserDefaults::standardUserDefaults()->setInteger(-3, "gif-fps");
  // The callbacks below capture these two locals by reference. The count matters as much as the
  // result: a refused Done must not report, while cancelling must report exactly once.
  int calls = 0;
  std::optional<std::string> result;
  screen_->exportGifWithCompletion([&](std::optional<std::string> path) {
    ++calls;
    result = path;
  });
  auto page = gifPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->scope()["fps"].integerValue(), 0);  // below 0 reads as 0
  // With no frame to write, the page shows an alert but stays open and the completion is still
  // pending. Only cancelTapped() further down ends the export, with no path.
  page->doneTapped();
  im_run_loop_run_for(0.3);
  auto alert = topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Error");
  alert->tapActionAtIndex(0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(temp("file.gif")));
  page->cancelTapped();
  im_run_loop_run_for(0.3);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(result);

  // A wide canvas: layer frames are at most 1024 pixels on the longer side.
  auto canvas = screen_->sketchView();
  canvas->resize(CGSizeMake(1600, 400), 0);
  // The resize takes effect later, so the new width is awaited before anything is painted.
  runUntil([&] { return canvas->getCanvasSize().width == 1600; });
  ASSERT_EQ(canvas->getCanvasSize().width, 1600);
  paint(*canvas->getLayer(2), CGRectMake(0, 0, 64, 64), kLayerColors[0]);
  // Only layer 2 was painted, and the untouched layers add no frame, so one is expected. Its 1600
  // x 400 pixels shrink by 1024 / 1600 = 0.64 to 1024 x 256; size times scale gives pixels.
  const auto frames = IMGifExport::framesFromLayers(*canvas, 0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->size().width * frames[0]->scale(), 1024);
  EXPECT_EQ(frames[0]->size().height * frames[0]->scale(), 256);

  // The writer fails (files end at 1 KB): an alert, no file, no path.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
  // again without privileges. With SIGXFSZ ignored, a write past 1024 bytes returns an error
  // instead of ending the process.
  const rlimit small{1024, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  screen_->exportGifWithCompletion([&](std::optional<std::string> path) {
    ++calls;
    result = path;
  });
  page = gifPage();
  ASSERT_TRUE(page);
  page->doneTapped();
  runUntil([&] { return calls == 2; });
  // The limit holds for the whole process, so it is lifted as soon as the export has reported.
  // Unlike the refused Done above, a failed write both shows an alert and calls the completion,
  // with no path.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(result);
  EXPECT_FALSE(fs::exists(temp("file.gif")));
  alert = topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Error");
  alert->tapActionAtIndex(0);
}

}  // namespace
}  // namespace desktop_export_test
