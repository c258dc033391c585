// What the pen panel writes, read by tools nobody here wrote: the custom
// copy an edit of a built-in preset makes (python's json), and the shared
// package "<name>.inkmoorpreset" (unzip and zipfile).
#include <gtest/gtest.h>

#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIActivityViewController.h"
#include "tests/toolsettings/pen_panel_fixture.h"

namespace {

using namespace pen_panel_fixture;

using PenPanelFiles = PenPanelFixture;

TEST_F(PenPanelFiles, AnEditedBuiltInIsWrittenToTheUsersOwnCopy) {
  const std::string other = custom("Other", pen("Other", "dotted"));
  open();
  ASSERT_EQ(panel_->name(), "Gel Pen");
  panel_->loadViewIfNeeded();
  panel_->setOpacity(0.5f);
  settings_->params()->setValue(NSAny(0.7f), "hardness");
  panel_->didSelectRowAtIndexPath(*panel_->presetTable(), NSIndexPath::indexPathForRow(1, 1));
  ASSERT_EQ(panel_->presetPath(), other);
  std::string out;
  ASSERT_EQ(inkmoor_test::runPython("import json, sys\n"
                                    "d = json.load(open(sys.argv[1]))\n"
                                    "print(d['presetName'], d['algorithm'], d['presetVersion'], d['size'],\n"
                                    "      d['opacity'], round(d['hardness'], 3), round(d['limitSizeMax'], 3))\n",
                                    "'" + (presets("Pen") / "Gel Pen" / "settings.json").string() + "'", &out),
            0)
      << out;
  EXPECT_EQ(out, "Gel Pen basic 212000 6.0 0.5 0.7 0.25\n");
}

TEST_F(PenPanelFiles, ShareHandsTheSheetAZipUnderThePresetsName) {
  custom("Berry", pen("Berry", "dotted"));
  open();
  window_->setRootViewController(panel_);
  panel_->switchToPreset((presets("Pen") / "Berry").string());
  panel_->loadViewIfNeeded();
  panel_->shareTapped(nullptr);
  auto sheet = panel_->shareSheet();
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->activityItems().size(), 1u);
  auto url = sheet->itemsForActivityType(UIActivityTypeMail).at(0).objectAs<NSURL>();
  ASSERT_TRUE(url);
  EXPECT_EQ(fs::path(url->path()).filename(), "Berry.inkmoorpreset");
  std::string out;
  ASSERT_EQ(inkmoor_test::runCommand("unzip -tq '" + url->path() + "'", &out), 0) << out;
  ASSERT_EQ(inkmoor_test::runPython("import json, sys, zipfile\n"
                                    "s = json.loads(zipfile.ZipFile(sys.argv[1]).read('settings.json'))\n"
                                    "print(s['presetName'], s['algorithm'])\n",
                                    "'" + url->path() + "'", &out),
            0);
  EXPECT_EQ(out, "Berry dotted\n");
}

}  // namespace
