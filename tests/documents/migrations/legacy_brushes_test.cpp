// Legacy brush files becoming brush presets: remapped tips land on the
// built-in preset, files that cannot be converted stay, unsafe tip names
// move and delete nothing, and the bundle is never changed.
#include <unistd.h>

#include "platform/foundation/ns_property_list.h"
#include "platform/uikit/UIView.h"
#include "tests/documents/migrations/migrations_fixture.h"
#include "util/json_file.h"

namespace {

using namespace migrations_test;

class LegacyBrushes : public MigrationTest {
 protected:
  void SetUp() override {
    MigrationTest::SetUp();
    root_ = UIView::make(CGRectMake(0, 0, 1024, 768));
  }
  // A legacy brush file (binary property list) in the user's folder.
  fs::path userBrush(const std::string& name, const NSAny& settings) {
    const fs::path path = privateDir() / "BrushSettings" / name;
    writeFile(path, plistBytes(settings));
    return path;
  }
  static std::string plistBytes(const NSAny& settings) {
    const NSAny data = NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0);
    return std::string(data.bytes().begin(), data.bytes().end());
  }
  // The preset folders of the brush tool, by name.
  std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    if (fs::exists(brushPresets()))
      for (const auto& e : fs::directory_iterator(brushPresets())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::shared_ptr<UIView> root_;
};

// The user's brush on the old hard round tip: the built-in "Hard_Round"
// gets the brush's settings and a new preview, keeps its defaults and tip;
// the brush file, its folder and the old custom tip go.
TEST_F(LegacyBrushes, RemappedBrushRewritesOnlyThatPresetsSettingsAndPreview) {
  Util::updateBrushPresetsFrom(0);
  const fs::path preset = brushPresets() / "Hard_Round";
  const std::string defaults = readFile(preset / "defaults.json"), tip = readFile(preset / "0.png");
  writeFile(publicDir() / "CustomBrushes" / "01-hardRound.png", readFile(preset / "0.png"));
  const fs::path brush = userBrush("old.brush", NSAny::dictionary({{"alphaFile", "CustomBrushes/01-hardRound.png"},
                                                                   {"size", 12.0},
                                                                   {"patternData", NSAny::data("xy", 2)}}));
  const auto before = presetNames();
  im_run_loop_drain();  // the installation's own notification
  posted_.clear();
  Util::migrateBrushesToPresetsWithRootView(root_);
  ASSERT_TRUE(waitFor(IMPresetImportedNotification));
  EXPECT_EQ(presetNames(), before);
  const NSAny settings = json_load_file((preset / "settings.json").string());
  EXPECT_EQ(settings["presetName"].string(), "01-hardRound");
  EXPECT_EQ(settings["presetTool"].string(), "Brush");
  EXPECT_EQ(settings["alphaFile"].string(), "0.png");
  EXPECT_EQ(settings["size"].floatValue(), 12.0f);
  EXPECT_TRUE(settings["patternData"].isNil());
  EXPECT_NE(settings["presetUuid"].string(), json_load_file((preset / "defaults.json").string())["presetUuid"].string());
  EXPECT_EQ(readFile(preset / "defaults.json"), defaults);
  EXPECT_EQ(readFile(preset / "0.png"), tip);
  EXPECT_GT(fs::file_size(preset / "preview.png"), 100u);
  EXPECT_FALSE(fs::exists(brush));
  EXPECT_FALSE(fs::exists(privateDir() / "BrushSettings"));
  EXPECT_FALSE(fs::exists(publicDir() / "CustomBrushes"));
  EXPECT_EQ(posted(IMPresetImportedNotification), 1);
  ASSERT_FALSE(progress_->calls.empty());
  EXPECT_EQ(progress_->calls.front(), "show Migrating brushes... full");
  EXPECT_EQ(progress_->calls.back(), "remove animated");
}

// A brush named only by its file: the bundle's tip is copied into a new
// preset, the brush keeps its own name.
TEST_F(LegacyBrushes, BrushWithoutAlphaFileKeepsItsPresetName) {
  const fs::path brush =
      userBrush("Brushes_Basic_02-softRound.brush", NSAny::dictionary({{"presetName", "Mine"}, {"flow", 0.5}}));
  Util::migrateBrush(brush.string(), nullptr, NSAny());
  const fs::path preset = brushPresets() / "02-softRound";
  const NSAny settings = json_load_file((preset / "settings.json").string());
  EXPECT_EQ(settings["presetName"].string(), "Mine");
  EXPECT_EQ(readFile(preset / "defaults.json"), readFile(preset / "settings.json"));
  EXPECT_EQ(readFile(preset / "0.png"),
            readFile(inkmoor_test::sourceDir() / "resources/Brushes/Basic/02-softRound.png"));
  EXPECT_FALSE(fs::exists(brush));
}

// A remapped tip whose built-in preset is not in the store becomes a preset
// of its own, with its tip and defaults (nothing is lost).
TEST_F(LegacyBrushes, RemappedTipWithoutItsPresetGetsANewOne) {
  writeFile(publicDir() / "CustomBrushes" / "03-dust.png", readFile(bundlePresets() / "Dust" / "0.png"));
  const fs::path brush = userBrush("dust.brush", NSAny::dictionary({{"alphaFile", "CustomBrushes/03-dust.png"}}));
  Util::migrateBrush(brush.string(), nullptr, Util::legacyBrushRemap());
  EXPECT_EQ(readFile(brushPresets() / "03-dust" / "0.png"), readFile(bundlePresets() / "Dust" / "0.png"));
  EXPECT_TRUE(fs::exists(brushPresets() / "03-dust" / "defaults.json"));
  EXPECT_FALSE(fs::exists(publicDir() / "CustomBrushes" / "03-dust.png"));
  EXPECT_FALSE(fs::exists(brush));
}

// Files that cannot be converted, and tip names that reach outside the
// bundle or the public documents folder: the brush file stays and nothing
// else changes anywhere in the container.
TEST_F(LegacyBrushes, UnconvertibleBrushesAndUnsafeTipNamesChangeNothing) {
  writeFile(privateDir() / "slots.db", "records");
  writeFile(home_.path() / "outside" / "tip.png", readFile(bundlePresets() / "Dust" / "0.png"));
  fs::create_directories(publicDir());
  fs::create_directory_symlink(home_.path() / "outside", publicDir() / "link");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.brush", "not a property list"},
      {"climb.brush", plistBytes(NSAny::dictionary({{"alphaFile", "../../slots.db"}}))},
      {"climb2.brush", plistBytes(NSAny::dictionary({{"alphaFile", "../Library/PrivateDocuments/slots.db"}}))},
      {"absolute.brush", plistBytes(NSAny::dictionary({{"alphaFile", "/x/y.png"}}))},
      {"bundle.brush", plistBytes(NSAny::dictionary({{"alphaFile", "Brushes/../../CMakeLists.txt"}}))},
      {"backslash.brush", plistBytes(NSAny::dictionary({{"alphaFile", "CustomBrushes\\..\\..\\x.png"}}))},
      {"link.brush", plistBytes(NSAny::dictionary({{"alphaFile", "link/tip.png"}}))},
      {".._.._CMakeLists.brush", plistBytes(NSAny::dictionary({{"size", 3}}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path brush = privateDir() / "BrushSettings" / c.name;
    writeFile(brush, c.bytes);
    const Snapshot before = snapshot(home_.path());
    Util::migrateBrush(brush.string(), nullptr, Util::legacyBrushRemap());
    EXPECT_EQ(snapshot(home_.path()), before);
    fs::remove(brush);
  }
}

// The built-in conversion leaves every file of the bundle as it was and
// tells the preset lists once, at the end.
TEST_F(LegacyBrushes, ConvertingTheBuiltInsLeavesTheBundleAndNotifiesOnce) {
  const fs::path bundle = inkmoor_test::sourceDir() / "resources";
  const Snapshot before = snapshot(bundle);
  Util::convertBuiltIns(root_);
  ASSERT_TRUE(waitFor(IMPresetImportedNotification));
  im_run_loop_run_for(0.2);
  EXPECT_EQ(posted(IMPresetImportedNotification), 1);
  EXPECT_EQ(snapshot(bundle), before);
  const std::vector<std::string> expected = {"01-hardRound", "02-softRound", "03-chalk",
                                             "03-dust",      "04-charcoal",  "07-spatter"};
  EXPECT_EQ(presetNames(), expected);
  for (const std::string& name : expected) {
    EXPECT_GT(fs::file_size(brushPresets() / name / "preview.png"), 100u) << name;
    EXPECT_EQ(json_load_file((brushPresets() / name / "settings.json").string())["alphaFile"].string(), "0.png");
  }
  EXPECT_TRUE(root_->subviews().empty());  // the preview view is gone again
}

}  // namespace
