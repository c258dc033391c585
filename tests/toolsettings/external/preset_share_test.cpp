// Sharing a preset from the preset face: the share sheet gets one item,
// the package "<name>.inkmoorpreset", which unzip and zipfile read whole;
// on a tablet the sheet hangs from the panel's content area.
#include <gtest/gtest.h>

#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "tests/toolsettings/preset_fixture.h"
#include "toolsettings/BrushPresetSettingsPanel.h"

namespace {

using namespace preset_fixture;

class ShareFace : public BrushPresetSettingsPanel {
 public:
  ShareFace() : BrushPresetSettingsPanel(std::make_shared<BrushPresetSettings>()) {}
  std::string toolName() const override { return "Brush"; }
};

using PresetShare = PresetFixture;

TEST_F(PresetShare, SheetCarriesTheWholePackageUnderThePresetsName) {
  const fs::path folder = makePreset(presets() / "Charcoal",
                                     NSAny::dictionary({{"presetName", "Charcoal"}, {"presetTool", "Brush"}}),
                                     {{"0.png", "not really a png"}});
  auto panel = std::make_shared<ShareFace>();
  window_->setRootViewController(panel);
  panel->view()->layoutIfNeeded();
  panel->onPresetShare(folder.string());
  auto sheet = panel->shareSheet();
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->activityItems().size(), 1u);
  EXPECT_EQ(sheet->popoverPresentationController()->sourceView(), panel->container());
  auto url = sheet->itemsForActivityType(UIActivityTypeMail).at(0).objectAs<NSURL>();
  ASSERT_TRUE(url);
  EXPECT_EQ(fs::path(url->path()).filename(), "Charcoal.inkmoorpreset");
  std::string out;
  ASSERT_EQ(inkmoor_test::runCommand("unzip -tq '" + url->path() + "'", &out), 0) << out;
  ASSERT_EQ(inkmoor_test::runPython("import json, sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "print(json.loads(z.read('settings.json'))['presetName'], z.read('0.png').decode())\n",
                                    "'" + url->path() + "'", &out),
            0);
  EXPECT_EQ(out, "Charcoal not really a png\n");
}

}  // namespace
