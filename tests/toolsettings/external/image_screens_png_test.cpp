// The image screens of a stamp preset as a person sees them on a pad in
// the dark theme: the image menu opened from a tip's image well, the
// texture library over six presets' textures, and the texture editor
// after Make Seamless (its GPU frame laid over its place in the page).
// PIL opens the three pictures in tests-output/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "documents/Util.h"
#include "panels/IMDeckController.h"
#include "panels/IMNavigationController.h"
#include "panels/IMPanelHost.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "tests/toolsettings/external/dark_theme_fixture.h"
#include "toolsettings/BrushAirbrushImages.h"
#include "toolsettings/BrushPresetSettingsPanel.h"
#include "toolsettings/IMImageLibraryViewController.h"
#include "toolsettings/IMPatternEditView.h"
#include "toolsettings/IMPatternEditViewController.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"
#include "util/json_file.h"

namespace {

namespace fs = std::filesystem;
using namespace inkmoor_test;

// A minimal concrete panel, so that the image screens have a real controller to present from.
// Switching presets just records the new path in the settings and loads nothing itself.
class ImagesFace : public BrushPresetSettingsPanel {
 public:
  explicit ImagesFace(std::shared_ptr<BrushAirbrushSettings> s) : BrushPresetSettingsPanel(std::move(s)) {}
  std::string toolName() const override { return "Brush"; }
  std::string toolLocalizedName() const override { return "Brush"; }
  void switchToPreset(const std::string& path) override { presetSettings().setPresetPath(path); }
};

// Builds a temporary home with six presets, then a window whose navigation controller shows a
// panel on the Noise preset. Much of what it sets is global, so TearDown has to undo it for the
// tests that follow.
class ImageScreensPng : public DarkThemeTest {
 protected:
  void SetUp() override {
    DarkThemeTest::SetUp();
    // The container path comes before the resets and the install, so these already run with the
    // temporary home in place, as does the lookup of the documents folder below.
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    ToolPresets::resetCaches();
    ToolPresets::install();
    im_device_set_profile(im_device_pad_pro());
    UIView::setAnimationsCompleteImmediately(true);
    // Panel layouts are read straight from the resources folder of the source tree through this
    // hook; TearDown sets it back to null.
    IMPanelHost::resourceJson() = [](const std::string& layout) {
      return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
    };
    // Six presets whose tips and textures PIL draws.
    const fs::path brush = fs::path(Util::getPrivateDocsDir()) / "Presets" / "Brush";
    // Both random generators are seeded, so the textures come out the same on each run. The index
    // i also varies the tips: Noise is number 2, so its ellipse spans 10 to 86, has grey 40 and is
    // blurred by 4. A non-zero exit code stops SetUp here, before the window and the panel exist.
    ASSERT_EQ(runPython("import sys, os, json, random\n"
                        "import numpy as np\n"
                        "from PIL import Image, ImageDraw, ImageFilter\n"
                        "base = sys.argv[1]\n"
                        "random.seed(3); rng = np.random.default_rng(3)\n"
                        "y, x = np.mgrid[0:128, 0:128]\n"
                        "textures = {\n"
                        " 'Stripes': 128 + 100 * np.sin(x / 5.0),\n"
                        " 'Canvas': 128 + 60 * np.sin(x / 2.0) * np.sin(y / 2.0),\n"
                        " 'Noise': rng.integers(40, 230, (128, 128)),\n"
                        " 'Waves': 128 + 100 * np.sin((x + 12 * np.sin(y / 9.0)) / 6.0),\n"
                        " 'Checks': ((x // 16 + y // 16) % 2) * 160 + 50,\n"
                        " 'Ramp': x * 2,\n"
                        "}\n"
                        "for i, (name, a) in enumerate(textures.items()):\n"
                        "    d = os.path.join(base, name); os.makedirs(d)\n"
                        "    json.dump({'presetName': name, 'presetTool': 'Brush'}, open(d + '/settings.json', 'w'))\n"
                        "    Image.fromarray(np.clip(a, 0, 255).astype(np.uint8), 'L').save(d + '/pattern.png')\n"
                        "    tip = Image.new('L', (96, 96), 255)\n"
                        "    ImageDraw.Draw(tip).ellipse((8 + i, 8 + i, 88 - i, 88 - i), fill=20 * i)\n"
                        "    tip.filter(ImageFilter.GaussianBlur(2 + i)).save(d + '/0.png')\n",
                        brush.string()),
              0);
    folder_ = (brush / "Noise").string();
    settings_ = BrushSettingsBase::make<BrushAirbrushSettings>("Brush");
    // The preset path, the texture's file name and its decoded image are three separate settings,
    // set here to agree on Noise.
    settings_->setPresetPath(folder_);
    settings_->setPatternFilename(folder_ + "/pattern.png");
    settings_->setPatternImage(UIImage::imageWithContentsOfFile(folder_ + "/pattern.png"));
    panel_ = std::make_shared<ImagesFace>(settings_);
    images_ = BrushAirbrushImages::make(settings_, panel_);
    window_ = UIWindow::make(UIScreen::mainScreen()->bounds());
    window_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    // The panel becomes the root of a navigation controller inside a visible window, because the
    // test later reads what the panel presents.
    auto navigation = IMNavigationController::make(panel_);
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    window_->layoutIfNeeded();
  }
  void TearDown() override {
    // Thumbnail work, queued blocks and GPU work are finished first, while the settings, the
    // window and the container path are still in place.
    ToolPreset::waitForThumbnails();
    im_run_loop_drain();
    MTLWaitUntilIdle();
    images_ = nullptr;
    panel_ = nullptr;
    // The window is null when SetUp stopped early on a failed assertion, since googletest runs
    // TearDown in that case too.
    if (window_) window_->setHidden(true);
    window_ = nullptr;
    settings_ = nullptr;
    // The general pasteboard is shared by the whole process, and the test leaves an image on it.
    UIPasteboard::generalPasteboard()->setItems({});
    UIView::setAnimationsCompleteImmediately(false);
    IMPanelHost::resourceJson() = nullptr;
    BrushPresetStore::setShared(nullptr);
    ToolPresets::resetCaches();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
    im_device_reset_profile();
    // The base goes last because it removes the clock and the application object that the steps
    // above may still use.
    DarkThemeTest::TearDown();
  }
  // Runs three rounds of 0.05 s, because work finished in one round, on the GPU or in a layout
  // pass, can queue more for the main loop. A single round could leave a picture half updated.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      im_run_loop_run_for(0.05);
      window_->layoutIfNeeded();
      MTLWaitUntilIdle();
    }
  }
  // Settles first, then draws the window at scale 1, so one point is one pixel; the editor's
  // composite below relies on that. It uses EXPECT because googletest's ASSERT macros cannot be
  // used in a function that returns a value.
  std::string picture(const std::string& name) {
    settle();
    const std::string path = outputPath(name);
    EXPECT_TRUE(UIViewWritePNG(window_, path, 1)) << path;
    return path;
  }

  // Declared first, so it is destroyed after the other members of this class.
  TempDir home_;
  std::string folder_;
  std::shared_ptr<BrushAirbrushSettings> settings_;
  std::shared_ptr<ImagesFace> panel_;
  std::shared_ptr<BrushAirbrushImages> images_;
  std::shared_ptr<UIWindow> window_;
};

// Goes through the three screens in turn on one window, closing each and settling before the next
// opens, so that no screen shows up in the following picture. The pictures vector ends with three
// paths, in the order menu, library, editor.
TEST_F(ImageScreensPng, MenuLibraryAndEditorOnAPad) {
  std::vector<std::string> pictures;
  // The menu from the tip's well (the clipboard holds an image: Paste shows).
  auto well = UIImageView::make(CGRectMake(40, 200, 96, 96));
  well->setImage(UIImage::imageWithContentsOfFile(folder_ + "/0.png"));
  panel_->view()->addSubview(well);
  UIPasteboard::generalPasteboard()->setImage(UIImage::imageWithContentsOfFile(folder_ + "/0.png"));
  // The key names the setting that the menu acts on: shapeImage for the tip here, patternImage for
  // the texture in the two later screens.
  images_->imageSelectFromView(well, "shapeImage");
  pictures.push_back(picture("image-menu-tip.png"));
  images_->imageMenu()->dismissWithCompletion(nullptr);
  settle();

  // The texture library as its menu command opens it.
  images_->onLibrary("patternImage");
  // The library comes wrapped in a navigation controller, so it is reached through the top of that
  // stack. Either cast gives null if something else was presented, and the assertion stops the
  // test before it is used.
  auto nav = std::dynamic_pointer_cast<UINavigationController>(panel_->presentedViewController());
  ASSERT_TRUE(nav);
  auto library = std::dynamic_pointer_cast<IMImageLibraryViewController>(nav->topViewController());
  ASSERT_TRUE(library);
  // The listing finishes on the run loop, so the test waits up to 10 seconds for it. The folders
  // hold twelve images, a texture and a tip for each of six presets, and the library is expected
  // to list just six.
  ASSERT_TRUE(im_run_loop_run_until([&] { return library->listed(); }, 10));
  EXPECT_EQ(library->imagePaths().size(), 6u);
  pictures.push_back(picture("texture-library.png"));
  library->handleCancel();
  settle();

  // The editor on the waves texture (which does not tile) after Make Seamless.
  const std::string waves = fs::path(folder_).parent_path() / "Waves" / "pattern.png";
  // File name and image change together, so the editor opens on Waves and not on the Noise texture
  // from SetUp.
  settings_->setPatternFilename(waves);
  settings_->setPatternImage(UIImage::imageWithContentsOfFile(waves));
  images_->onEdit("patternImage");
  nav = std::dynamic_pointer_cast<UINavigationController>(panel_->presentedViewController());
  ASSERT_TRUE(nav);
  auto editor = std::dynamic_pointer_cast<IMPatternEditViewController>(nav->topViewController());
  ASSERT_TRUE(editor);
  settle();
  editor->handleMakeSeamless();
  settle();
  // Draws a frame explicitly and waits for the GPU, so that the layer's last presented frame,
  // saved further down, shows the seamless result.
  editor->editView()->draw();
  MTLWaitUntilIdle();
  const std::string page = picture("pattern-editor.png");
  // Once more without the button strip, to find its pixels over the frame.
  editor->toolbar()->setHidden(true);
  const std::string bare = picture("pattern-editor-bare.png");
  editor->toolbar()->setHidden(false);
  const std::string frame = outputPath("pattern-editor-frame.png");
  ASSERT_TRUE(editor->editView()->metalLayer()->saveLastPresentedPNG(frame));
  const auto view = editor->editView();
  // Gives the edit view's place in window coordinates, which at scale 1 are also the pixel
  // coordinates of the page picture.
  const CGRect r = view->convertRectToView(view->bounds(), window_);
  // Builds the final picture in layers: the page without the strip, then the GPU frame scaled to
  // the view's rectangle, then the strip's own pixels. The mask is 255 where the two page pictures
  // differ, which is where the strip was drawn, and 0 elsewhere. The result replaces the page
  // file, so the path pushed below leads to the composite.
  ASSERT_EQ(runPython("import sys\n"
                      "from PIL import Image, ImageChops\n"
                      "page, bare = Image.open(sys.argv[1]).convert('RGBA'), Image.open(sys.argv[2]).convert('RGBA')\n"
                      "frame = Image.open(sys.argv[3]).convert('RGBA')\n"
                      "x, y, w, h = (int(round(float(v))) for v in sys.argv[4:8])\n"
                      "mask = ImageChops.difference(page, bare).convert('L').point(lambda v: 255 if v else 0)\n"
                      "out = bare.copy()\n"
                      "out.paste(frame.resize((w, h)), (x, y))\n"
                      "out.paste(page, (0, 0), mask)\n"
                      "out.save(sys.argv[1])\n",
                      page + " " + bare + " " + frame + " " + std::to_string(r.origin.x) + " " +
                          std::to_string(r.origin.y) + " " + std::to_string(r.size.width) + " " +
                          std::to_string(r.size.height)),
            0);
  pictures.push_back(page);
  editor->handleCancel();
  settle();

  std::string out;
  // Loading forces a full decode, so a truncated file fails here. More than 16 distinct colours
  // rules out a blank or nearly flat picture.
  const int rc = runPython(
      "import sys\n"
      "from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "    im = Image.open(p); im.load()\n"
      "    print(im.format, len(set(im.convert('RGB').getdata())) > 16)\n",
      pictures[0] + " " + pictures[1] + " " + pictures[2], &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "PNG True\nPNG True\nPNG True\n");
}

}  // namespace
