// Files handed to the application, made and checked from outside: a preset
// archive from Python's zipfile under an upper-case extension becomes a
// preset; a PNG from PIL becomes a new slot that sqlite3 finds in the
// library's store and the document reader opens; an unreadable, a missing
// and a broken picture file each end in the error alert, and the drawing
// on screen is kept in its slot before a picture replaces it.
#include <filesystem>
#include <fstream>

#include "brushes/settings/BrushPresetStore.h"
#include "canvas/SketchView.h"
#include "documents/IMSketchFileReader.h"
#include "documents/Slot.h"
#include "documents/Util.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_url.h"
#include "tests/app/app_delegate_fixture.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"

namespace {

namespace fs = std::filesystem;
using inkmoor_test::runCommand;
using inkmoor_test::runPython;

constexpr const char* kLoadError = "Error / Sorry, there was a problem loading this file.";

class OpenedFilesTest : public app_delegate_fixture::AppDelegateTest {
 protected:
  void SetUp() override {
    AppDelegateTest::SetUp();
    ToolPresets::resetCaches();
    ToolPresets::install();
  }
  void TearDown() override {
    ToolPreset::waitForThumbnails();
    AppDelegateTest::TearDown();
    BrushPresetStore::setShared(nullptr);
    ToolPresets::resetCaches();
  }
  // Hands the file over as the system does and lets the work finish.
  void open(const fs::path& path) {
    app_->raiseOpenURL(NSURL::fileURLWithPath(path.string()));
    im_run_loop_run_for(0.2);
    im_dispatch_wait_idle(60);
    im_run_loop_drain();
    if (auto screen = drawingScreen(); screen && screen->sketchView()) screen->sketchView()->flushQueue();
    im_run_loop_drain();
  }
  fs::path png(const std::string& name, int width, int height) {
    const fs::path path = home_.path() / name;
    std::string out;
    EXPECT_EQ(runPython("import sys\nfrom PIL import Image\n"
                        "Image.new('RGBA', (int(sys.argv[2]), int(sys.argv[3])), (0, 128, 255, 255)).save(sys.argv[1])",
                        path.string() + " " + std::to_string(width) + " " + std::to_string(height), &out),
              0)
        << out;
    return path;
  }
  static std::string sqlite(const std::string& sql) {
    std::string out;
    EXPECT_EQ(runCommand("sqlite3 '" + Util::getPrivateDocsDir() + "/slots.db' \"" + sql + "\"", &out), 0) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  void dismissAlert() {
    if (presented()) root()->dismissViewControllerAnimated(false);
    im_run_loop_drain();
  }
};

TEST_F(OpenedFilesTest, AnUpperCasePresetExtensionImportsAPreset) {
  const fs::path zips = home_.path() / "zips";
  fs::create_directories(zips);
  std::string out;
  ASSERT_EQ(runCommand("/usr/bin/python3 " + (inkmoor_test::sourceDir() / "tests/toolsettings/external/preset_zips.py").string() +
                           " " + zips.string(),
                       &out),
            0)
      << out;
  const fs::path preset = home_.path() / "Good.INKMOORPRESET";
  fs::copy_file(zips / "good.inkmoorPreset", preset);
  auto imported = watch(IMPresetImportedNotification);
  open(preset);
  ASSERT_EQ(imported->size(), 1u);
  EXPECT_TRUE(fs::is_directory(imported->front().string())) << imported->front().string();
  EXPECT_EQ(alertText(), "Tool preset added! / Brush preset \"Name\" has been imported.");
  EXPECT_TRUE(SketchSaveSlots::queryAllSketchSlots().empty());
}

TEST_F(OpenedFilesTest, APngBecomesANewSlotThatSqliteAndTheReaderFind) {
  open(png("Blue.png", 300, 200));
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  ASSERT_EQ(slots.size(), 1u);
  const std::string uuid = slots[0]->uuid();
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ZSLOT WHERE ZUUID = '" + uuid + "' AND ZFOLDER = 0"), "1");
  auto reader = IMSketchFileReader::load(Util::getPrivateDocsDir() + "/" + uuid);
  ASSERT_TRUE(reader);
  const NSAny settings = reader->readSettings();
  EXPECT_EQ(settings["Width"].integerValue(), 300);
  EXPECT_EQ(settings["Height"].integerValue(), 200);
  const NSData layer = reader->readLayer(0);
  ASSERT_TRUE(layer.isData());
  const fs::path layerFile = home_.path() / "layer0.png";
  std::ofstream(layerFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(layer.bytes().data()), std::streamsize(layer.bytes().size()));
  std::string out;
  ASSERT_EQ(runPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
                      "print(im.size, im.getpixel((150, 100)))",
                      layerFile.string(), &out),
            0)
      << out;
  EXPECT_EQ(out, "(300, 200) (0, 128, 255, 255)\n");
  EXPECT_EQ(SketchSaveSlots::sharedSlots()->activeSlotId().string(), uuid);
  EXPECT_EQ(alertText(), "");
}

TEST_F(OpenedFilesTest, FilesThatCannotBeReadEndInTheErrorAlert) {
  std::ofstream(home_.path() / "junk.bin") << "not a drawing at all";
  std::ofstream(home_.path() / "broken.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "truncated";
  for (const char* name : {"junk.bin", "broken.png", "missing.inkmoor"}) {
    SCOPED_TRACE(name);
    const auto before = root();
    open(home_.path() / name);
    EXPECT_EQ(alertText(), kLoadError);
    EXPECT_EQ(root(), before);
    EXPECT_TRUE(SketchSaveSlots::queryAllSketchSlots().empty());
    dismissAlert();
  }
}

TEST_F(OpenedFilesTest, TheDrawingOnScreenIsKeptInItsSlotBeforeAPictureReplacesIt) {
  delegate_->showDrawingScreen();
  auto canvas = drawingScreen()->sketchView();
  ASSERT_TRUE(canvas);
  paint(*canvas->getLayer(0), CGRectMake(0, 0, 10, 10), 0xFF00FF00);
  canvas->setUnsavedChanges(true);
  open(png("Next.png", 64, 48));
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  ASSERT_EQ(slots.size(), 2u) << "the open drawing and the picture";
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ZSLOT WHERE ZFOLDER = 0 AND ZPARENT IS NOT NULL"), "2");
  ASSERT_TRUE(drawingScreen() && drawingScreen()->sketchView());
  EXPECT_EQ(drawingScreen()->sketchView()->getCanvasSize().width, 64);
}

}  // namespace
