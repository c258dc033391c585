// Uploading a stamp preset whose tip is computed, against the fake service:
// packing writes the tip as a 128-pixel "0.png" (the inverted mask, read by
// PIL) and the stroke picture as "preview.png"; the upload sheet opens in
// brush mode as a form sheet, and its files are {"brushfile": the zip},
// which unzip tests clean; the server's message comes back as an alert.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "brushes/BrushAirbrush.h"
#include "brushes/br_rand.h"
#include "brushes/brush_alpha_generate.h"
#include "brushes/settings/BrushPresetStore.h"
#include "brushes/tool_table.h"
#include "community/IMUploadNavController.h"
#include "community/IMUploadViewController.h"
#include "documents/Util.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/community/community_fixture.h"
#include "toolsettings/BrushAirbrushSettingsPanel.h"
#include "toolsettings/BrushUploadScreen.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"
#include "util/UIColorAdditions.h"
#include "util/json_file.h"

namespace {

using namespace inkmoor_test;
namespace fs = std::filesystem;

class BrushUploadPack : public CommunityTest {
 protected:
  // The caches are reset before the presets are installed, so nothing read by an earlier test is
  // carried over. The installs act on process-wide state, which is why TearDown clears the panel
  // and upload-screen factories and the shared preset store.
  void SetUp() override {
    CommunityTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    ToolPresets::resetCaches();
    ToolPresets::install();
    IMParams::install();
    IMUploadViewController::installBrushUpload();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 800, 700));
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    // Thumbnail work and queued callbacks are finished first, because they may still use the
    // brush, colour and stores that the following lines clear.
    ToolPreset::waitForThumbnails();
    im_run_loop_drain();
    window_ = nullptr;
    Brush::sharedSelect(nullptr);
    tool_set_current_color(nullptr);
    MTLWaitUntilIdle();
    UIApplication::setSharedApplication(nullptr);
    BrushUploadScreen::setFactory(nullptr);
    ParamsPanel::setFactory(nullptr);
    BrushPresetStore::setShared(nullptr);
    ToolPresets::resetCaches();
    NSUserDefaults::resetStandardUserDefaults();
    CommunityTest::TearDown();
  }
  // The alerts presented over the window's root, as "title / message".
  std::vector<std::string> alerts() const {
    // Walks the chain of presented screens outwards from the root, passing over those that are not
    // alerts, such as the upload sheet. The last entry is therefore the topmost alert.
    std::vector<std::string> out;
    for (auto c = window_->rootViewController()->presentedViewController(); c; c = c->presentedViewController())
      if (auto alert = std::dynamic_pointer_cast<UIAlertController>(c)) out.push_back(alert->title() + " / " + alert->message());
    return out;
  }
  std::shared_ptr<UIWindow> window_;
};

// Follows one preset from its settings file to the upload's zip, then compares the packed tip with
// one computed here, byte for byte. A second preset that already has its own pictures checks that
// uploading it leaves those files alone.
TEST_F(BrushUploadPack, AComputedTipIsPackedAndTheZipIsTheUploadsFile) {
  // The tip is given as generator settings and no "0.png" is put in the folder, so the picture
  // found in the zip has to come from packing.
  const NSAny generator = NSAny::dictionary({{"algo", "round"}, {"hardness", 0.5}});
  const fs::path folder = fs::path(Util::getPrivateDocsDir()) / "Presets" / "Brush" / "Gen";
  fs::create_directories(folder);
  // The name, notes and identifier written here are the values expected on the upload sheet
  // further down, so the two places must change together.
  json_save_file_pretty((folder / "settings.json").string(),
                        NSAny::dictionary({{"presetName", "Gen"},
                                           {"presetTool", "Brush"},
                                           {"presetUuid", "UUID-1"},
                                           {"notes", "soft edge"},
                                           {"alphaGen", generator},
                                           {"build", 212000}}));
  // The brush loads the tool's only preset when it is made.
  auto brush = std::make_shared<BrushAirbrush>("Brush");
  Brush::sharedSelect(brush);
  tool_set_current_color(color_from_rgb_hex(0x1d3f8a));
  // Confirms that the brush picked up this folder. The rest of the test depends on it being the
  // current preset, since that is the case in which the pictures are made.
  ASSERT_EQ(brush->settings()->presetPath(), folder.string());
  auto panel = std::dynamic_pointer_cast<BrushAirbrushSettingsPanel>(BrushSettingsPanel::initWithSettings(brush->settings()));
  ASSERT_NE(panel, nullptr);
  auto nav = UINavigationController::make(panel);
  window_->setRootViewController(nav);
  window_->layoutIfNeeded();
  // Lets work queued by showing the panel run before the upload is started.
  im_run_loop_run_for(0.1);

  // Calls the panel's upload handler directly with the preset's folder, in place of a tap.
  panel->onPresetUpload(folder.string());
  auto sheetNav = std::dynamic_pointer_cast<IMUploadNavController>(nav->presentedViewController());
  ASSERT_NE(sheetNav, nullptr);
  EXPECT_EQ(sheetNav->modalPresentationStyle(), UIModalPresentationFormSheet);
  auto sheet = std::dynamic_pointer_cast<IMUploadViewController>(sheetNav->topViewController());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->mode(), IMUploadViewController::kModeBrush);
  EXPECT_EQ(sheet->dataTitle(), "Gen");
  EXPECT_EQ(sheet->dataDescription(), "soft edge");
  EXPECT_EQ(sheet->dataVersion(), 3);
  EXPECT_EQ(sheet->uuid(), "UUID-1");
  ASSERT_TRUE(sheet->previewData().isData());
  NSAny fields = NSAny::dictionary();
  // The block that builds the upload's files is called by hand, so the zip can be examined without
  // sending a request. It takes a dictionary of form fields and returns the files by field name.
  const NSAny files = sheet->dataBlock()(fields);
  ASSERT_EQ(files.allKeys(), std::vector<std::string>{"brushfile"});
  ASSERT_TRUE(files["brushfile"].isData());

  // What the tip must be: the generator's mask with the packing seed, inverted.
  br_rand_s rand{};
  // The mask depends on the random state it is handed, so both words must equal those used in
  // packing, or the byte comparison below could fail.
  rand.s0 = 0xba5eba11;
  rand.s1 = 201527;
  // The returned buffer holds 128 x 128 = 16384 bytes, one per pixel, and belongs to the caller,
  // who releases it with free once it has been copied.
  uint8_t* mask = brush_alpha_generate(generator, 128, &rand);
  ASSERT_NE(mask, nullptr);
  std::string inverted(128 * 128, '\0');
  // Inverting turns 255 into 0 and 0 into 255. The cast to char keeps the same eight bits, so the
  // file holds the value as an unsigned byte.
  for (size_t i = 0; i < inverted.size(); i++) inverted[i] = char(255 - mask[i]);
  std::free(mask);
  const fs::path zip = home_.path() / "upload.zip", expected = home_.path() / "tip.raw";
  ASSERT_TRUE(ns_data_write_to_file(files["brushfile"], zip.string(), true));
  // The stream is a temporary, so it is flushed and closed at the end of this statement and Python
  // finds the complete file.
  std::ofstream(expected, std::ios::binary) << inverted;

  std::string out;
  // unzip -t unpacks each entry in memory and checks it against its stored checksum, which makes
  // it a second opinion on the archive's structure.
  ASSERT_EQ(runCommand("unzip -t " + zip.string(), &out), 0) << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
  // For a greyscale image (mode "L") tobytes() gives one byte per pixel, row by row, the same
  // layout as the raw mask. getextrema()[3][1] is the highest alpha, so a value above 0 means the
  // stroke picture is not blank. The last check requires the zip's preview to equal the one now in
  // the preset's folder.
  ASSERT_EQ(runPython("import io, sys, zipfile\n"
                      "from PIL import Image\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "print(z.namelist())\n"
                      "tip = Image.open(io.BytesIO(z.read('0.png')))\n"
                      "print(tip.format, tip.mode, tip.size, tip.tobytes() == open(sys.argv[2], 'rb').read())\n"
                      "ink = Image.open(io.BytesIO(z.read('preview.png'))).convert('RGBA')\n"
                      "print(ink.getextrema()[3][1] > 0, open(sys.argv[3], 'rb').read() == z.read('preview.png'))\n",
                      zip.string() + " " + expected.string() + " " + (folder / "preview.png").string(), &out),
            0)
      << out;
  // The comparison covers the names and their order in the archive, so adding an entry or packing
  // in a different order changes this text.
  EXPECT_EQ(out,
            "['0.png', 'preview.png', 'settings.json', 'defaults.json']\n"
            "PNG L (128, 128) True\n"
            "True True\n");

  // Another preset's upload sends its own pictures and writes none into it.
  const fs::path other = folder.parent_path() / "Other";
  fs::create_directories(other);
  json_save_file_pretty((other / "settings.json").string(),
                        NSAny::dictionary({{"presetName", "Other"}, {"presetTool", "Brush"}, {"build", 212000}}));
  // The contents are plain words and not real pictures, so if the upload drew either file again
  // its bytes would no longer match.
  ASSERT_TRUE(ns_data_write_to_file(NSAny::data("tip", 3), (other / "0.png").string(), true));
  ASSERT_TRUE(ns_data_write_to_file(NSAny::data("picture", 7), (other / "preview.png").string(), true));
  // The first sheet has to go before the second upload, since the sheet is found again through the
  // same presentedViewController.
  sheetNav->dismissViewControllerAnimated(false);
  im_run_loop_run_for(0.1);
  panel->onPresetUpload(other.string());
  auto otherNav = std::dynamic_pointer_cast<IMUploadNavController>(nav->presentedViewController());
  ASSERT_NE(otherNav, nullptr);
  auto otherSheet = std::dynamic_pointer_cast<IMUploadViewController>(otherNav->topViewController());
  ASSERT_NE(otherSheet, nullptr);
  EXPECT_EQ(otherSheet->dataTitle(), "Other");
  EXPECT_EQ(otherSheet->previewData(), NSAny::data("picture", 7));
  EXPECT_EQ(ns_data_with_contents_of_file((other / "0.png").string()), NSAny::data("tip", 3));
  // Uploading a preset that is not the current one must not switch the brush over to it.
  EXPECT_EQ(brush->settings()->presetPath(), folder.string()) << "the current preset stays";

  // The server's message, when there is one, is shown.
  sheet->postUploadBlock()(NSAny("id-7"), NSAny());
  // With an empty message no alert is presented. The other preset's sheet is still up at this
  // point, but alerts() passes over it.
  EXPECT_TRUE(alerts().empty());
  sheet->postUploadBlock()(NSAny("id-7"), NSAny("Thanks for sharing"));
  EXPECT_EQ(alerts().back(), "Uploaded / Thanks for sharing");
}

}  // namespace
