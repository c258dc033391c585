// The files a stamp preset's image slots and a new brush from an image
// write, read back by tools nobody here wrote: PIL for format, mode and
// size, numpy for where the picture sits, pngcheck for the colour type,
// cmp for a file copied unchanged. The fixtures are made by PIL too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "documents/Util.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDocumentPickerViewController.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIWindow.h"
#include "panels/IMAlertController.h"
#include "tests/support/test_support.h"
#include "toolsettings/BrushAirbrushImages.h"
#include "toolsettings/BrushPresetSettingsPanel.h"
#include "toolsettings/IMImageLibraryViewController.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"
#include "util/json_file.h"

namespace {

namespace fs = std::filesystem;
using inkmoor_test::runCommand;
using inkmoor_test::runPython;

// The least panel the image slots can work with: it hands a preset switch on to the settings,
// which is how a newly made brush becomes the current one. The base is initialised before the
// member, so it gets its copy of the pointer before the move empties s.
class SlotsPanel : public BrushPresetSettingsPanel {
 public:
  explicit SlotsPanel(std::shared_ptr<BrushAirbrushSettings> s) : BrushPresetSettingsPanel(s), airbrush(std::move(s)) {}
  std::string toolName() const override { return "Brush"; }
  std::string toolLocalizedName() const override { return "Brush"; }
  void switchToPreset(const std::string& path) override { airbrush->switchToPreset(path); }
  std::shared_ptr<BrushAirbrushSettings> airbrush;
};

// Runs the slots' menu commands against a real preset folder in a temporary container. A test
// calls run() to choose a command; if that presents a picker or the library, it chooses something
// there and calls settle() before it looks at the files.
class BrushImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    ToolPresets::resetCaches();
    ToolPresets::install();
    // Panel layouts are read straight from the source tree, since no bundle path is set here. The
    // hook is process-wide, so TearDown clears it.
    IMPanelHost::resourceJson() = [](const std::string& layout) {
      return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
    };
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 800, 600));
    window_->makeKeyAndVisible();
    // Asked for after the container path is set, so the preset lands in the temporary directory.
    // The settings.json below names a generated round tip, which the picker test expects to lose.
    folder_ = fs::path(Util::getPrivateDocsDir()) / "Presets" / "Brush" / "Ink";
    fs::create_directories(folder_);
    json_save_file_pretty((folder_ / "settings.json").string(),
                          NSAny::dictionary({{"presetName", "Ink"}, {"presetTool", "Brush"}, {"alphaFile", "0.png"},
                                             {"alphaGen", NSAny::dictionary({{"type", "round"}})}}));
    // Fixtures by PIL: a tip, a texture, a photo-sized PNG and JPEG, a private 100 x 100 tip.
    ASSERT_EQ(runPython("import sys\n"
                        "from PIL import Image, ImageDraw\n"
                        "ink, home, other = sys.argv[1:4]\n"
                        "Image.new('L', (64, 64), 90).save(ink + '/0.png')\n"
                        "Image.new('L', (32, 32), 140).save(ink + '/pattern.png')\n"
                        "im = Image.new('RGB', (400, 400), (200, 30, 30))\n"
                        "ImageDraw.Draw(im).ellipse((50, 50, 350, 350), fill=(10, 10, 120))\n"
                        "im.save(home + '/tip400.png')\n"
                        "Image.new('RGB', (300, 200), (40, 160, 90)).save(home + '/icon.jpg', quality=90)\n"
                        "Image.new('RGB', (2048, 1024), (30, 30, 30)).save(home + '/wide.png')\n"
                        "Image.new('RGB', (3000, 1500), (120, 60, 200)).save(home + '/paste.png')\n"
                        "im = Image.new('RGBA', (100, 100), (0, 0, 0, 0))\n"
                        "ImageDraw.Draw(im).rectangle((20, 20, 80, 80), fill=(0, 0, 0, 255))\n"
                        "im.save(other + '/0.png')\n",
                        folder_.string() + " " + home_.path().string() + " " + otherPreset().string()),
              0);
    settings_ = BrushSettingsBase::make<BrushAirbrushSettings>("Brush");
    panel_ = std::make_shared<SlotsPanel>(settings_);
    window_->setRootViewController(panel_);
    panel_->view()->setFrame(CGRectMake(0, 0, 320, 480));
    // The switch comes after the fixtures are on disk, so the preset is loaded with its tip and
    // texture in place, and before the image slots are made for it.
    settings_->switchToPreset(folder_.string());
    images_ = BrushAirbrushImages::make(settings_, panel_);
  }
  // Background thumbnails, queued blocks and GPU work end before the objects and the container go.
  // The pasteboard is emptied too, as the pasted image would otherwise be there for the next test.
  void TearDown() override {
    ToolPreset::waitForThumbnails();
    im_run_loop_drain();
    MTLWaitUntilIdle();
    images_ = nullptr;
    panel_ = nullptr;
    settings_ = nullptr;
    window_ = nullptr;
    UIPasteboard::generalPasteboard()->setItems({});
    IMPanelHost::resourceJson() = nullptr;
    UIApplication::setSharedApplication(nullptr);
    BrushPresetStore::setShared(nullptr);
    ToolPresets::resetCaches();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
  }
  // Creates the second preset on the first call and afterwards just returns its folder. SetUp
  // calls it while building Python's arguments, so the folder exists by the time the script saves
  // the 0.png into it.
  fs::path otherPreset() const {
    const fs::path p = fs::path(Util::getPrivateDocsDir()) / "Presets" / "Brush" / "Other";
    if (!fs::exists(p / "settings.json")) {
      fs::create_directories(p);
      json_save_file_pretty((p / "settings.json").string(),
                            NSAny::dictionary({{"presetName", "Other"}, {"presetTool", "Brush"}}));
    }
    return p;
  }
  std::string home(const std::string& name) const { return (home_.path() / name).string(); }
  // Runs a menu command and waits for what it presents or changes.
  void run(const char* slot, const char* command) {
    // The menu is kept in a local pointer so that its dismissal can be watched after the command
    // has run.
    images_->imageSelectFromView(panel_->view(), slot);
    auto menu = images_->imageMenu();
    ASSERT_TRUE(menu);
    // The command is run by name, without a touch. It counts as done when the menu is no longer
    // presented, within 5 seconds, and the drain then runs what it queued.
    menu->deck()->runAction(command);
    EXPECT_TRUE(im_run_loop_run_until([&] { return !menu->presentingViewController(); }, 5));
    im_run_loop_drain();
  }
  // For commands that present something: waits until the panel presents nothing, then runs the
  // blocks still queued, so the files can be read afterwards.
  void settle() {
    EXPECT_TRUE(im_run_loop_run_until([&] { return !panel_->presentedViewController(); }, 5));
    im_run_loop_drain();
  }
  std::string python(const std::string& code, const std::string& args) {
    std::string out;
    EXPECT_EQ(runPython(code, args, &out), 0) << out;
    return out;
  }

  inkmoor_test::TempDir home_;
  fs::path folder_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<BrushAirbrushSettings> settings_;
  std::shared_ptr<SlotsPanel> panel_;
  std::shared_ptr<BrushAirbrushImages> images_;
};

TEST_F(BrushImageFiles, PastingAWideImageIntoTheTextureWritesAGreyJpegAndKeepsTheOldOne) {
  const std::string old = (home_.path() / "old-pattern.png").string();
  // Pasting overwrites pattern.png, so a copy is put aside to compare the kept file with.
  fs::copy_file(folder_ / "pattern.png", old);
  UIPasteboard::generalPasteboard()->setImage(UIImage::imageWithContentsOfFile(home("paste.png")));
  run("patternImage", "paste");
  // 3000 x 1500 is reduced to 1024 on its longer side: 1500 * 1024 / 3000 = 512. The name stays
  // pattern.png although the content is JPEG; PIL goes by the content, and mode L means a single
  // grey channel.
  EXPECT_EQ(python("import sys\n"
                   "from PIL import Image\n"
                   "im = Image.open(sys.argv[1])\n"
                   "print(im.format, im.mode, im.size)\n",
                   (folder_ / "pattern.png").string()),
            "JPEG L (1024, 512)\n");
  // cmp returns 0 for equal bytes: the former texture was kept under the .default name as it was,
  // not encoded again.
  EXPECT_EQ(runCommand("cmp " + old + " " + (folder_ / "pattern.default.png").string()), 0);
  EXPECT_EQ(settings_->patternFilename(), (folder_ / "pattern.png").string());
}

TEST_F(BrushImageFiles, APngFromTheFilesPickerBecomesAGreyTipAndDropsTheGenerator) {
  // Makes sure there is a generator to drop; without it the check for null at the end would prove
  // nothing.
  ASSERT_FALSE(settings_->alphaGenerator().isNilOrNull());
  run("shapeImage", "documents");
  auto picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(IMAlertController::topMostController());
  ASSERT_TRUE(picker);
  ASSERT_TRUE(picker->pickDocumentsAtPaths({home("tip400.png")}));
  settle();
  std::string out;
  // pngcheck also fails on a damaged file. The picture keeps its 400 x 400 pixels.
  ASSERT_EQ(runCommand("pngcheck -v " + (folder_ / "0.png").string(), &out), 0) << out;
  EXPECT_NE(out.find("400 x 400 image, 8-bit grayscale"), std::string::npos) << out;  // colour type 0
  // The point (200, 200) lies in the dark blue disc and (5, 5) on the red ground. With the usual
  // luminance weights these are about 23 and 81, so an inverted tip would print False.
  EXPECT_EQ(python("import sys\n"
                   "from PIL import Image\n"
                   "im = Image.open(sys.argv[1])\n"
                   "print(im.format, im.mode, im.getpixel((200, 200)) < im.getpixel((5, 5)))\n",
                   (folder_ / "0.png").string()),
            "PNG L True\n");  // the dark disc on a lighter ground
  // The imported picture replaces the generated round tip, so the generator must go from the
  // settings, while the earlier tip stays on disk as 0.default.png.
  EXPECT_TRUE(settings_->alphaGenerator().isNilOrNull());
  EXPECT_TRUE(fs::exists(folder_ / "0.default.png"));
}

TEST_F(BrushImageFiles, ALibraryFileInsideThePrivateDocumentsIsCopiedUnchanged) {
  run("shapeImage", "library");
  auto nav = std::dynamic_pointer_cast<UINavigationController>(panel_->presentedViewController());
  ASSERT_TRUE(nav);
  auto library = std::dynamic_pointer_cast<IMImageLibraryViewController>(nav->topViewController());
  ASSERT_TRUE(library);
  EXPECT_TRUE(library->shapeImages());
  // The library lists its files in the background; the paths must not be searched before it
  // reports that it is done.
  ASSERT_TRUE(im_run_loop_run_until([&] { return library->listed(); }, 10));
  const std::string wanted = (otherPreset() / "0.png").string();
  const auto& paths = library->imagePaths();
  const auto at = std::find(paths.begin(), paths.end(), wanted);
  ASSERT_NE(at, paths.end());
  // The position in the list of paths is also the item's index in the collection view. The
  // selection is made by calling the delegate method directly.
  library->didSelectItemAtIndexPath(*library->collectionView(),
                                    NSIndexPath::indexPathForItem(long(at - paths.begin()), 0));
  settle();
  // The tip is a 100 x 100 RGBA picture, so equal bytes show that it was neither made grey nor
  // encoded again, unlike a file from the picker.
  EXPECT_EQ(runCommand("cmp " + wanted + " " + (folder_ / "0.png").string()), 0);
}

TEST_F(BrushImageFiles, ClearingTheTextureRemovesItAndChangesTheIdentity) {
  // A copy taken beforehand, since clearing gives the preset a new identity.
  const std::string uuid = settings_->uuid();
  run("patternImage", "clear");
  EXPECT_FALSE(fs::exists(folder_ / "pattern.png"));
  EXPECT_NE(settings_->uuid(), uuid);
  // The texture file is gone as soon as the command has run, but settings.json is checked after a
  // save: it must have no "pattern" and must carry the new identity.
  settings_->saveChangesToCurrentPreset();
  EXPECT_EQ(python("import sys, json\n"
                   "s = json.load(open(sys.argv[1]))\n"
                   "print('pattern' in s, s['presetUuid'] == sys.argv[2])\n",
                   (folder_ / "settings.json").string() + " " + settings_->uuid()),
            "False True\n");
}

TEST_F(BrushImageFiles, TheIconKeepsAtMost128PixelsAndAJpegSourceStaysJpeg) {
  const std::string jpeg = home("icon.jpg");
  // Called directly with a path and no image, without going through the menu.
  ASSERT_TRUE(images_->loadImageFor("thumbImage", &jpeg, nullptr));
  // 300 x 200 is reduced to 128 on its longer side: 200 * 128 / 300 = 85.3, so 85. The icon keeps
  // its colours, where a tip or texture becomes grey, and is called thumb.png although it holds a
  // JPEG.
  EXPECT_EQ(python("import sys\n"
                   "from PIL import Image\n"
                   "im = Image.open(sys.argv[1])\n"
                   "print(im.format, im.mode, im.size)\n",
                   (folder_ / "thumb.png").string()),
            "JPEG L (128, 85)\n");
}

// 2048 x 1024 becomes a 1024 x 1024 tip with the 1024 x 512 picture in
// the middle band and white above and below it.
TEST_F(BrushImageFiles, ANewBrushFromAnImageIsASquareGreyTipWithFourSettings) {
  // An empty path means that no brush was made, so it is ruled out before the folder is read.
  const std::string made = images_->createNewBrushWithImage(UIImage::imageWithContentsOfFile(home("wide.png")));
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(fs::path(made).filename(), "Custom.inkmoorPreset");
  // The picture fills rows 256 to 767, as (1024 - 512) / 2 = 256. A minimum of 255 above and below
  // means pure white there, and a maximum of 30 in the band means nothing lighter than the
  // source's grey. PIL reads just the header on open, so load() is what proves that the preview
  // decodes.
  EXPECT_EQ(python("import sys, json\n"
                   "import numpy as np\n"
                   "from PIL import Image\n"
                   "d = sys.argv[1]\n"
                   "tip = Image.open(d + '/0.png')\n"
                   "a = np.asarray(tip)\n"
                   "print(tip.format, tip.mode, tip.size)\n"
                   "print(int(a[:256].min()), int(a[768:].min()), int(a[256:768].max()))\n"
                   "print(sorted(json.load(open(d + '/settings.json'))))\n"
                   "p = Image.open(d + '/preview.png'); p.load(); print(p.format)\n",
                   made),
            "PNG L (1024, 1024)\n"
            "255 255 30\n"
            "['alphaFile', 'presetName', 'presetTool', 'presetUuid']\n"
            "PNG\n");
  EXPECT_EQ(settings_->presetPath(), made);  // the panel switched to it
  EXPECT_EQ(settings_->name().string(), "Custom");
}

}  // namespace
