// What a stamp preset's save writes into "settings.json", read by Python's
// json module: the tool's own size and opacity pair beside the others and
// unknown keys, "buildRequired" by the features used, "pattern" only with a
// texture, pretty printed with sorted keys.
#include <gtest/gtest.h>

#include <string>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "tests/toolsettings/preset_fixture.h"

namespace {

using namespace preset_fixture;

// Each check is one round trip: a preset on disk, loaded, edited, saved, then parsed by Python, so
// the expectations are about the file's text and not about the settings object.
class AirbrushSaveFiles : public PresetFixture {
 protected:
  // Loads the preset into new settings of the tool, edits them, saves, and
  // returns what Python prints about the file.
  std::string saved(const std::string& tool, const std::function<void(BrushAirbrushSettings&)>& edit,
                    const std::string& python) {
    // The numbers are written as integers where possible, to show which keys the save rewrote: an
    // untouched size prints as 40, one written from the settings as 12.0.
    const fs::path folder = makePreset(presets() / "P",
                                       NSAny::dictionary({{"presetName", "P"},
                                                          {"size", 40},
                                                          {"opacity", 0.5},
                                                          {"sizeEraser", 7},
                                                          {"myOwnKey", NSAny::array({1, "two"})},
                                                          {"build", 212000}}));
    auto s = BrushSettingsBase::make<BrushAirbrushSettings>(tool);
    s->switchToPreset(folder.string());
    edit(*s);
    EXPECT_TRUE(s->saveChangesToCurrentPreset());
    std::string out;
    EXPECT_EQ(inkmoor_test::runPython("import json, sys\n"
                                      "text = open(sys.argv[1]).read()\n"
                                      "d = json.loads(text)\n" +
                                          python,
                                      (folder / "settings.json").string(), &out),
              0)
        << out;
    // A test calls this several times; the next call must start from a fresh preset and not from
    // the file just saved.
    fs::remove_all(folder);
    return out;
  }
};

TEST_F(AirbrushSaveFiles, EachToolWritesItsOwnPairAndKeepsTheRest) {
  // get() prints None for a key that is absent, while d[...] raises and makes Python's exit code
  // fail the check.
  const std::string show = "print(d['size'], d['opacity'], d.get('sizeSmudge'), d.get('opacitySmudge'), "
                           "d['sizeEraser'], d['myOwnKey'], d['presetTool'], d['alphaFile'])\n";
  // Smudge has its own pair, so the shared size and opacity stay 40 and 0.5. Its opacity of 0.3 is
  // neither in the preset nor set by the edit.
  EXPECT_EQ(saved("Smudge", [](BrushAirbrushSettings& s) { s.setSize(12); }, show),
            "40 0.5 12.0 0.3 7 [1, 'two'] Smudge 0.png\n");
  // Brush uses the keys without a suffix, and saving it adds no Smudge pair; the eraser's 7 is
  // kept in both cases.
  EXPECT_EQ(saved("Brush", [](BrushAirbrushSettings& s) { s.setSize(12); }, show),
            "12.0 0.5 None None 7 [1, 'two'] Brush 0.png\n");
}

TEST_F(AirbrushSaveFiles, BuildRequiredFollowsTheFeaturesUsed) {
  const struct {
    const char* what;
    std::function<void(BrushAirbrushSettings&)> edit;
    int required;
  } cases[] = {
      {"nothing newer", [](BrushAirbrushSettings&) {}, 0},
      {"glaze off", [](BrushAirbrushSettings& s) { s.setBlendGlaze(false); }, 211000},
      {"a blend", [](BrushAirbrushSettings& s) { s.setBlend(3); }, 211000},
      {"colour jitter", [](BrushAirbrushSettings& s) { s.setJitterColorMode(1); }, 211000},
      {"mixing", [](BrushAirbrushSettings& s) { s.setMixMode(4); }, 211000},
  };
  for (const auto& c : cases) {
    // Capturing c by reference is fine because saved() runs the edit before it returns.
    auto edit = [&c](BrushAirbrushSettings& s) {
      c.edit(s);
      s.syncToParamValues();  // as an edit through the panel leaves the values
    };
    EXPECT_EQ(saved("Brush", edit, "print(d['buildRequired'], d['build'] >= 211041)\n"),
              std::to_string(c.required) + " True\n")
        << c.what;
  }
}

TEST_F(AirbrushSaveFiles, PatternOnlyWithATextureAndSortedPrettyKeys) {
  // A line that starts with two spaces and a quote is a top-level key; nested keys are indented
  // further and do not match. Their order in the text is compared with the sorted keys of the
  // parsed dictionary.
  const std::string check =
      "keys = [line.split('\"')[1] for line in text.splitlines() if line.startswith('  \"')]\n"
      "print('pattern' in d, keys == sorted(d), text.count('\\n') > 10)\n";
  EXPECT_EQ(saved("Brush", [](BrushAirbrushSettings&) {}, check), "False True True\n");
  // The texture's content does not matter here, so an empty 4 x 4 image is enough to bring in the
  // "pattern" dictionary.
  auto textured = [](BrushAirbrushSettings& s) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1);
    s.setPatternImage(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext();
    // Mode 2 comes out as "subtract" and style 0 as "fixed". The strength 0.25 is exact in binary,
    // so it prints without rounding digits.
    s.setPatternMode(2);
    s.setPatternStyle(0);
    s.setPatternStrength(0.25f);
    s.syncToParamValues();
  };
  // The texture's values go inside the dictionary under short names; patternScatter is the one key
  // with that prefix left beside it at the top level.
  EXPECT_EQ(saved("Brush", textured,
                  "p = d['pattern']\n"
                  "print(p['file'], p['mode'], p['style'], p['strength'], sorted(p))\n"
                  "print([k for k in d if k.startswith('pattern')])\n"),
            "pattern.png subtract fixed 0.25 ['brightness', 'contrast', 'file', 'invert', 'mode', 'movement', "
            "'offsetJitter', 'rotation', 'scale', 'scatter', 'strength', 'style']\n"
            "['pattern', 'patternScatter']\n");
}

}  // namespace
