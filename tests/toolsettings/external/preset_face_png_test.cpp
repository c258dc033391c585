// The preset face of the stamp tool as a person sees it on a phone, in the
// dark theme: the live preview, the size and opacity rows, the header and
// the presets (two of them starred) as a grid, then as a list with their
// stroke pictures. PIL opens both pictures; the two layouts must differ
// below the sliders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "brushes/tool_table.h"
#include "documents/Util.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "tests/toolsettings/external/dark_theme_fixture.h"
#include "toolsettings/BrushPresetSettingsPanel.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"
#include "util/image.h"
#include "util/json_file.h"

namespace {

namespace fs = std::filesystem;
using namespace inkmoor_test;

// The stamp panel's face over the brush's own settings; choosing a preset
// only makes it current and names it on the preview.
class StampFace : public BrushPresetSettingsPanel {
 public:
  explicit StampFace(std::shared_ptr<BrushAirbrushSettings> s) : BrushPresetSettingsPanel(std::move(s)) {}
  std::string toolName() const override { return "Brush"; }
  std::string toolLocalizedName() const override { return "Brush"; }
  void switchToPreset(const std::string& path) override {
    presetSettings().setPresetPath(path);
    if (brushPreview()) brushPreview()->setLabel(ToolPresets::cacheGetNameForPreset(path));
  }
};

// A round tip: black (ink) in the middle fading to white (none) from
// `edge` of the radius outwards.
std::shared_ptr<UIImage> roundTip(float edge) {
  const uint32_t n = 64;
  std::vector<uint8_t> grey(n * n);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 31.5f;
      grey[y * n + x] = uint8_t(255 - 255 * std::clamp((1 - d) / (1 - edge), 0.0f, 1.0f));
    }
  return image_from_gray_bytes(grey.data(), n, n);
}

class PresetFacePng : public DarkThemeTest {
 protected:
  void SetUp() override {
    DarkThemeTest::SetUp();
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    ToolPresets::resetCaches();
    ToolPresets::install();
    im_device_set_profile(im_device_phone());
  }
  void TearDown() override {
    ToolPreset::waitForThumbnails();
    im_run_loop_drain();
    if (window_) window_->setHidden(true);
    window_ = nullptr;
    Brush::sharedSelect(nullptr);
    tool_set_current_color(nullptr);
    MTLWaitUntilIdle();
    BrushPresetStore::setShared(nullptr);
    ToolPresets::resetCaches();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
    DarkThemeTest::TearDown();
  }
  // A folder preset with a tip and the stroke picture the preview draws.
  std::string preset(const std::string& name, float edge, float size, IMBrushPreview& stroke, BrushAirbrush& brush) {
    const fs::path folder = fs::path(Util::getPrivateDocsDir()) / "Presets" / "Brush" / name;
    fs::create_directories(folder);
    json_save_file_pretty((folder / "settings.json").string(),
                          NSAny::dictionary({{"presetName", name}, {"presetTool", "Brush"}}));
    ns_data_write_to_file(UIImagePNGRepresentation(roundTip(edge)).bytes(), (folder / "0.png").string(), true);
    brush.settings()->setSize(size);
    ns_data_write_to_file(UIImagePNGRepresentation(stroke.imageForPreview()).bytes(),
                          (folder / "preview.png").string(), true);
    return folder.string();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      ToolPreset::waitForThumbnails();
      im_run_loop_run_for(0.1);
      window_->layoutIfNeeded();
      MTLWaitUntilIdle();
    }
  }
  TempDir home_;
  std::shared_ptr<UIWindow> window_;
};

TEST_F(PresetFacePng, GridThenListOnAPhone) {
  auto brush = std::make_shared<BrushAirbrush>("Brush");
  brush->settings()->setFlow(1);
  brush->settings()->setSizeMin(1);
  brush->settings()->setSizeMax(100);
  Brush::sharedSelect(brush);
  tool_set_current_color(color_from_rgb_hex(0x1d3f8a));
  auto stroke = IMBrushPreview::make(CGRectMake(0, 0, 300, 100));
  stroke->setContentScaleFactor(1);
  stroke->layoutSubviews();
  const struct {
    const char* name;
    float edge, size;
    bool star;
  } presets[] = {{"Soft Round", 0.0f, 30, true}, {"Hard Round", 0.9f, 12, false}, {"Airbrush", 0.0f, 60, false},
                 {"Inker", 0.8f, 6, true},       {"Marker", 0.6f, 20, false},   {"Pencil", 0.7f, 4, false},
                 {"Chalk", 0.3f, 16, false}};
  std::vector<std::string> paths;
  for (const auto& p : presets) {
    paths.push_back(preset(p.name, p.edge, p.size, *stroke, *brush));
    if (p.star) ToolPresets::cacheSetStarred(true, paths.back(), 0);
  }
  brush->settings()->setSize(24);
  brush->settings()->setOpacity(0.8f);
  brush->settings()->setPresetPath(paths[0]);
  auto panel = std::make_shared<StampFace>(brush->settings());
  window_ = UIWindow::make(UIScreen::mainScreen()->bounds());
  window_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  auto navigation = UINavigationController::make(panel);
  IMStyle::styleNavigationBar(*navigation->navigationBar());
  window_->setRootViewController(navigation);
  window_->makeKeyAndVisible();
  panel->brushPreview()->setLabel("Soft Round");
  panel->brushPreview()->setShowStar(true);
  panel->brushPreview()->setStarred(true);
  settle();
  std::vector<std::string> pictures;
  for (const char* name : {"grid", "list"}) {
    if (std::string(name) == "list") panel->setLayout(1);
    settle();
    pictures.push_back(outputPath(std::string("preset-face-") + name + ".png"));
    ASSERT_TRUE(UIViewWritePNG(window_, pictures.back(), 2));
    // Once more without the preview's name and star, to find their pixels.
    const std::string bare = outputPath(std::string("preset-face-bare-") + name + ".png");
    for (const auto& v : panel->brushPreview()->subviews())
      if (v.get() != &panel->brushPreview()->metalView()) v->setHidden(true);
    ASSERT_TRUE(UIViewWritePNG(window_, bare, 2));
    for (const auto& v : panel->brushPreview()->subviews()) v->setHidden(false);
    // The preview is drawn by the GPU: its last frame goes over its place.
    const std::string frame = outputPath(std::string("preset-face-preview-") + name + ".png");
    ASSERT_TRUE(panel->brushPreview()->metalView().metalLayer()->saveLastPresentedPNG(frame));
    const CGRect r = panel->brushPreview()->convertRectToView(panel->brushPreview()->bounds(), window_);
    ASSERT_EQ(runPython("import sys\n"
                        "from PIL import Image, ImageChops\n"
                        "page, bare = Image.open(sys.argv[1]).convert('RGBA'), Image.open(sys.argv[2]).convert('RGBA')\n"
                        "frame = Image.open(sys.argv[3]).convert('RGBA')\n"
                        "x, y, w, h = (int(float(v) * 2) for v in sys.argv[4:8])\n"
                        "mask = ImageChops.difference(page, bare).convert('L').point(lambda v: 255 if v else 0)\n"
                        "out = bare.copy()\n"
                        "out.paste(frame.resize((w, h)), (x, y))\n"
                        "out.paste(page, (0, 0), mask)\n"
                        "out.save(sys.argv[1])\n",
                        pictures.back() + " " + bare + " " + frame + " " + std::to_string(r.origin.x) + " " +
                            std::to_string(r.origin.y) + " " + std::to_string(r.size.width) + " " +
                            std::to_string(r.size.height)),
              0);
  }
  std::string out;
  const int rc = runPython(
      "import sys\n"
      "from PIL import Image, ImageChops\n"
      "ims = [Image.open(p) for p in sys.argv[1:]]\n"
      "for im in ims:\n"
      "    im.load()\n"
      "    print(im.mode, im.size, len(set(im.convert('RGB').getdata())) > 16)\n"
      "a, b = ims[0].convert('RGB'), ims[1].convert('RGB')\n"
      "box = ImageChops.difference(a, b).getbbox()\n"
      "print('layouts differ below the sliders', box is not None and box[1] > a.size[1] // 5)\n",
      pictures[0] + " " + pictures[1], &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "RGBA (828, 1792) True\n"
            "RGBA (828, 1792) True\n"
            "layouts differ below the sliders True\n");
}

}  // namespace
