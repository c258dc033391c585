// Stamp-brush settings: defaults, loading presets of every build with
// their conversions, per-tool size and opacity keys, size limits from the
// spacing, the stored curves and the values mirror.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "tests/support/test_support.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "util/device.h"

namespace {

// The check is an EXPECT, so a text that does not parse to a dictionary is reported with its
// content and the calling test still runs on with whatever came back.
NSAny json(const std::string& text) {
  NSAny v = NSJSONSerialization::JSONObjectWithString(text);
  EXPECT_TRUE(v.isDictionary()) << text;
  return v;
}

// Each call builds new settings, so nothing from an earlier preset can leak into the next check.
// The tool name matters because some keys, such as size and opacity, are read per tool.
std::shared_ptr<BrushAirbrushSettings> loaded(const std::string& text, const char* tool = "Brush") {
  auto s = BrushSettingsBase::make<BrushAirbrushSettings>(tool);
  s->paramsLoadFromDict(json(text));
  return s;
}

// Counting the calls, instead of noting only that one came, lets a test tell a single notification
// from a repeated one.
class CountingBrush : public AirbrushSettingsDelegate {
 public:
  void invalidateTextures() override { invalidations++; }
  void onSettingsApply() override { applies++; }
  int invalidations = 0, applies = 0;
};

// No preset is loaded here. The getters and the values dictionary are checked apart because they
// do not start out with the same contents.
TEST(AirbrushSettings, BeforeAnyPresetHoldsThePreLoadDefaults) {
  auto s = BrushSettingsBase::make<BrushAirbrushSettings>("Brush");
  EXPECT_EQ(s->tool(), 0);
  EXPECT_EQ(s->size(), 25);
  EXPECT_EQ(s->sizeMin(), 1);
  // The upper limit depends on the machine: 250 with more than one core, else 100. The expectation
  // makes the same choice, so the test holds on either.
  EXPECT_EQ(s->sizeMax(), cpu_count() > 1 ? 250 : 100);
  EXPECT_EQ(s->taperMode(), 3);
  EXPECT_EQ(s->limitSizeMax(), 1);
  EXPECT_EQ(s->mixPaint(), 1);
  EXPECT_EQ(s->touchPressure(), 0);
  EXPECT_EQ(s->flow(), 0.3f);
  EXPECT_TRUE(s->blendGlaze());
  EXPECT_FALSE(s->uuid().empty());
  for (int t = 0; t < br_curve_targets; t++) EXPECT_EQ(s->curves()[t], nullptr);
  // The values dictionary starts from the load defaults with its exceptions.
  const NSAny& v = s->values();
  EXPECT_EQ(v["limitSizeMax"].floatValue(), 1);
  EXPECT_EQ(v["mixPaint"].floatValue(), 1);
  EXPECT_TRUE(v["realtimeCorrection"].isBool());
  // The getter gave 0 for this parameter above while the dictionary says 3, so before a load one
  // cannot stand in for the other.
  EXPECT_EQ(v["touchPressure"].intValue(), 3);
  EXPECT_TRUE(v["curves"].isNull());
  EXPECT_TRUE(v["patternImage"].isNull());
  // The size has no entry at all, unlike the curves and the pattern image, which are present as
  // explicit nulls.
  EXPECT_TRUE(v["size"].isNil());
  EXPECT_EQ(BrushSettingsBase::make<BrushAirbrushSettings>("Eraser")->tool(), 2);
  EXPECT_EQ(BrushSettingsBase::make<BrushAirbrushSettings>("Smudge")->tool(), 10);
  // A tool name with no number of its own falls back to 0, the same as "Brush".
  EXPECT_EQ(BrushSettingsBase::make<BrushAirbrushSettings>("Pencil")->tool(), 0);
}

TEST(AirbrushSettings, AFileWithoutBuildGetsEveryConversion) {
  // With no "build" key the preset counts as older than every conversion, so a single load shows
  // them all: angle 200 becomes 360, tiltFade 0.32 becomes 0.02 and the stored taperMode 0 becomes
  // 3.
  auto s = loaded(R"({"angle": 200, "tiltFade": 0.32, "taperMode": 0, "taperStart": 0.2, "taperSize": 1,
                      "flow": 0.8, "pattern": {"mode": "multiply", "strength": 0.5}})");
  EXPECT_EQ(s->angle(), 360);
  EXPECT_FLOAT_EQ(s->tiltFade(), 0.02f);
  EXPECT_EQ(s->taperMode(), 3);
  EXPECT_EQ(s->patternStyle(), 0);  // "moving" by default, made fixed
  EXPECT_FLOAT_EQ(s->flow(), 0.4f);  // flow takes the old multiply strength
  // The strength moved into the flow, 0.8 * 0.5 = 0.4, and is then set to 1 so that it does not
  // count twice.
  EXPECT_EQ(s->patternStrength(), 1);

  // For "subtract" the old strength feeds two values: the brightness becomes 1 - 0.25 = 0.75 and
  // the flow 1 * 0.25 = 0.25.
  auto sub = loaded(R"({"build": 211000, "flow": 1, "pattern": {"mode": "subtract", "strength": 0.25}})");
  EXPECT_FLOAT_EQ(sub->patternBrightness(), 0.75f);
  EXPECT_FLOAT_EQ(sub->flow(), 0.25f);
  EXPECT_EQ(sub->patternStyle(), 0);

  // The same angle, tiltFade and taperStart as in the first preset, but from a build that needs
  // none of these conversions, so they load as stored and the pattern keeps its "moving" style and
  // its own strength.
  auto recent = loaded(R"({"build": 211024, "angle": 200, "tiltFade": 0.32, "taperStart": 0.2,
                           "pattern": {"strength": 0.5}})");
  EXPECT_EQ(recent->angle(), 200);
  EXPECT_FLOAT_EQ(recent->tiltFade(), 0.32f);
  EXPECT_EQ(recent->taperMode(), 0);
  EXPECT_EQ(recent->patternStyle(), 1);
  EXPECT_EQ(recent->patternStrength(), 0.5f);
}

TEST(AirbrushSettings, MixModeAndSmearConversions) {
  // A stored mixMode of 2 loads as 3 in this build as well as in 211040 below.
  auto keep = loaded(R"({"build": 211041, "mixMode": 2, "mixDrag": 0.4})");
  EXPECT_EQ(keep->mixMode(), 3);
  EXPECT_FLOAT_EQ(keep->mixDrag(), 0.4f);
  // With mixMode 0 the stored drag of 0.4 is dropped. The next preset has the same build number
  // but mode 2 and keeps its drag, so the build alone does not decide.
  auto drop = loaded(R"({"build": 211040, "mixMode": 0, "mixDrag": 0.4})");
  EXPECT_EQ(drop->mixDrag(), 0);
  auto old = loaded(R"({"build": "211040", "mixMode": 2, "mixDrag": 0.4})");  // build as a string
  EXPECT_EQ(old->mixMode(), 3);
  EXPECT_FLOAT_EQ(old->mixDrag(), 0.4f);
}

TEST(AirbrushSettings, LegacyKeys) {
  struct Case {
    const char* json;
    int blend;
  };
  // The old "blend" number is translated, not copied: 4 gives 16 and 0 gives 2, while an unknown 9
  // gives 0. A missing key also gives 0, so absent and zero must be told apart. When "blendMode"
  // is present it wins over "blend".
  const Case blends[] = {{R"({"blend": 4})", 16}, {R"({"blend": 9})", 0}, {"{}", 0},
                         {R"({"blend": 0})", 2},  {R"({"blend": 4, "blendMode": 5})", 5}};
  for (const Case& c : blends) EXPECT_EQ(loaded(c.json)->blend(), c.blend) << c.json;

  // The old ramp steps map to fixed viscosities, 2 to 0.85 and 1 to 0.5, but only while
  // "blendViscosity" itself is absent.
  EXPECT_FLOAT_EQ(loaded(R"({"blendRamp": 2})")->blendViscosity(), 0.85f);
  EXPECT_FLOAT_EQ(loaded(R"({"blendRamp": 1})")->blendViscosity(), 0.5f);
  EXPECT_FLOAT_EQ(loaded(R"({"blendRamp": 2, "blendViscosity": 0.1})")->blendViscosity(), 0.1f);

  // One preset holds several old keys at once, some next to the key they compete with, so the load
  // has to settle which one counts.
  auto s = loaded(R"({"orient": true, "spacing": 0.2, "randomFlip": true, "pressureScale": false,
                      "pressureScaleAmount": 0.7, "pressureOpacityAmount": 0.6,
                      "mixColorStretch": 0.9, "mixCarry": 0.1, "mixPaintAmount": 0.2, "mixPaint": 0.7})");
  EXPECT_FLOAT_EQ(s->strokeOrient(), 0.25f);
  EXPECT_FALSE(s->canvasRelative());
  EXPECT_EQ(s->flipping(), 3);
  // The false "pressureScale" switch overrides the stored amount of 0.7. The opacity amount has no
  // such switch in this preset and stays at 0.6.
  EXPECT_EQ(s->pressureScaleAmount(), 0);
  EXPECT_FLOAT_EQ(s->pressureOpacityAmount(), 0.6f);
  // Here the key that shares the getter's name loses: "mixColorStretch" 0.9 beats "mixCarry" 0.1,
  // and "mixPaintAmount" 0.2 beats "mixPaint" 0.7. This is the reverse of "blendMode" and
  // "blendViscosity" above.
  EXPECT_FLOAT_EQ(s->mixCarry(), 0.9f);
  EXPECT_FLOAT_EQ(s->mixPaint(), 0.2f);
}

TEST(AirbrushSettings, PatternModeNoneOrUnknownBecomesMultiply) {
  // A recent build number keeps the old strength-to-flow conversion out of these cases, so the
  // strengths can be compared directly.
  const std::string build = R"("build": 211100, )";
  auto none = loaded("{" + build + R"("pattern": {"mode": "none", "file": "pattern.png", "strength": 0.8}})");
  EXPECT_EQ(none->patternMode(), 1);
  // "none" is expressed as multiply with strength 0, whatever strength was stored. An unknown mode
  // also turns into multiply but keeps its 0.8.
  EXPECT_EQ(none->patternStrength(), 0);
  auto unknown = loaded("{" + build + R"("pattern": {"mode": "sparkle", "strength": 0.8}})");
  EXPECT_EQ(unknown->patternMode(), 1);
  EXPECT_FLOAT_EQ(unknown->patternStrength(), 0.8f);
  auto add = loaded("{" + build + R"("pattern": {"mode": "add", "style": "fixed", "invert": true}})");
  EXPECT_EQ(add->patternMode(), 3);
  EXPECT_EQ(add->patternStyle(), 0);
  EXPECT_TRUE(add->patternInvert());
  // A null pattern loads like a missing one, with the default mode and no file name.
  auto missing = loaded("{" + build + R"("pattern": null})");
  EXPECT_EQ(missing->patternMode(), 1);
  EXPECT_TRUE(missing->patternFilename().empty());

  // The names end at 7, so 8 lies past the end and gives "none". A style of -1 likewise gives the
  // first name and reads nothing outside the table.
  EXPECT_STREQ(texture_mode_name(7), "height");
  EXPECT_STREQ(texture_mode_name(8), "none");
  EXPECT_EQ(texture_style_from_name("moving"), 1);
  EXPECT_STREQ(texture_style_name(-1), "fixed");
}

TEST(AirbrushSettings, EachToolReadsItsOwnSizeAndOpacity) {
  // Spacing 0.15 with limitSizeMax 2 allows sizes up to 256, so neither 40 nor 12 is clamped and
  // the checks see only which key was read.
  const char* file = R"({"size": 40, "opacity": 0.5, "spacing": 0.15, "limitSizeMax": 2})";
  auto brush = loaded(file, "Brush");
  auto eraser = loaded(file, "Eraser");
  auto smudge = loaded(file, "Smudge");
  EXPECT_EQ(brush->size(), 40);
  EXPECT_EQ(brush->opacity(), 0.5f);
  EXPECT_EQ(eraser->size(), 40);
  EXPECT_EQ(eraser->opacity(), 0.5f);
  EXPECT_EQ(smudge->size(), 40);
  // Smudge takes the shared size but not the shared opacity: it stays at 0.3 although the file
  // says 0.5.
  EXPECT_EQ(smudge->opacity(), 0.3f);
  // Once the eraser's own keys are present they win over the shared size of 40.
  auto own = loaded(R"({"size": 40, "sizeEraser": 12, "opacityEraser": 0.2, "limitSizeMax": 2})", "Eraser");
  EXPECT_EQ(own->size(), 12);
  EXPECT_EQ(own->opacity(), 0.2f);
}

TEST(AirbrushSettings, HostileValuesLoadAsDefaults) {
  // The dictionary is built by hand because JSON has no way to write NaN or infinity.
  NSAny file = NSAny::dictionary({{"tags", NSAny::array({"ink", 3, NSAny::null(), "wet", NSAny::array()})},
                                  {"presetName", 12},
                                  {"flow", NSAny(std::nan(""))},
                                  {"size", NSAny(INFINITY)},
                                  {"mixPaintAmount", NSAny(-HUGE_VAL)},
                                  {"angle", NSAny(1e300)},
                                  {"spacing", -0.5f},
                                  {"limitSizeMax", 2.0f},
                                  {"pattern", NSAny::dictionary({{"strength", NSAny(-INFINITY)}})}});
  auto s = BrushSettingsBase::make<BrushAirbrushSettings>("Brush");
  s->paramsLoadFromDict(file);
  ASSERT_TRUE(s->tags().isArray());
  // Only the strings survive, in their order; the number, the null and the nested array are
  // dropped.
  EXPECT_EQ(s->tags().arrayItems(), (NSAnyArray{"ink", "wet"}));
  EXPECT_TRUE(s->name().isNil());
  EXPECT_FLOAT_EQ(s->flow(), 0.3f);
  EXPECT_FLOAT_EQ(s->mixPaint(), 0.05f);
  // 1e300 is finite as a double but too large for a float, so it is treated like the infinities
  // and gives the default.
  EXPECT_EQ(s->angle(), 0);
  EXPECT_EQ(s->patternStrength(), 1);
  EXPECT_EQ(s->spacing(), 0);
  // A spacing of 0 gives the smallest range, never a range that is no number.
  EXPECT_TRUE(std::isfinite(s->sizeMax()));
  // 0.5555556 is 0.005 * 400 / 3.6, so a spacing of 0 is handled as 0.005 and the limit comes to
  // about 163.
  EXPECT_NEAR(s->sizeMax(), 128 * (std::pow(0.5555556f, 2.2f) + 1), 1e-3);
  EXPECT_EQ(s->size(), 25);  // the default size
  // A "tags" that is no array reads as no tags at all.
  s->paramsLoadFromDict(NSAny::dictionary({{"tags", "ink"}}));
  EXPECT_EQ(s->tags().arrayItems().size(), 0u);
  s->paramsLoadFromDict(NSAny::dictionary());
  EXPECT_TRUE(s->tags().isNil());
  // A stored size beyond a range that did not change is kept inside it.
  const char* range = R"({"spacing": 0.15, "limitSizeMax": 2, "size": 40})";
  // This first load settles the range at 1 to 256, so the next one changes only the size.
  s->paramsLoadFromDict(json(range));
  s->paramsLoadFromDict(json(R"({"spacing": 0.15, "limitSizeMax": 2, "size": 5000})"));
  EXPECT_EQ(s->sizeMax(), 256);
  EXPECT_EQ(s->size(), 256);
}

TEST(AirbrushSettings, SizeLimitsFollowTheSpacing) {
  struct Case {
    float spacing, limitMin, limitMax, sizeMin, sizeMax;
  };
  // At spacing 0.15 the limits decide, at 128 per unit: 2 gives 256, 16 gives 2048, and a lower
  // limit of 0 still gives a size of 1. At 0.01 the spacing decides: (0.01 * 400 / 3.6) ^ 2.2 + 1
  // is about 2.26, times 128 about 289, far below 2048.
  const Case cases[] = {
      {0.15f, 0, 2, 1, 256},
      {0.15f, 0, 16, 1, 2048},
      {0.15f, 1, 2, 128, 256},
      {0.004f, 0, 2, 1, 128 * (std::pow(0.5555556f, 2.2f) + 1)},  // about 163
      {0.01f, 0, 16, 1, 128 * (std::pow(0.01f * 400 / 3.6f, 2.2f) + 1)},
  };
  for (const Case& c : cases) {
    auto s = BrushSettingsBase::make<BrushAirbrushSettings>("Brush");
    // 500 lies above some of the limits and below 2048, so the cases cover both a size that is cut
    // and one that is left alone.
    s->setSize(500);
    s->setSpacing(c.spacing);
    s->setLimitSizeMin(c.limitMin);
    s->setLimitSizeMax(c.limitMax);
    int changes = 0;
    // The observer is added after the setters, so only what clampMaxSize posts is counted.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        IMBrushChangedNotification, NSAny(), [&](const NSNotification&) { changes++; });
    s->clampMaxSize();
    s->clampMaxSize();  // unchanged: posts nothing more
    // The block holds a reference to the local counter, so it has to be removed before this round
    // of the loop ends.
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_FLOAT_EQ(s->sizeMin(), c.sizeMin) << c.spacing;
    EXPECT_NEAR(s->sizeMax(), c.sizeMax, 1e-3) << c.spacing;
    EXPECT_EQ(s->size(), std::min(500.0f, s->sizeMax()));
    EXPECT_EQ(changes, 1);
  }
  EXPECT_NEAR(128 * (std::pow(0.5555556f, 2.2f) + 1), 163, 0.5);
}

TEST(AirbrushSettings, CurvesLoadAndSaveInTheirStoredForm) {
  auto s = loaded(R"({"curves": {"size": {"inputs": [{"type": "pressure",
                        "curve": {"x": [0, 1], "y": [0.2, 1], "type": "linear"}}], "min": 0.1, "max": 0.9},
                      "rotation": null}})");
  ASSERT_NE(s->curves()[br_curve_target_size], nullptr);
  EXPECT_EQ(s->curves()[br_curve_target_rotation], nullptr);
  EXPECT_FLOAT_EQ(s->curves()[br_curve_target_size]->min, 0.1f);
  NSAny out = NSAny::dictionary();
  s->saveCurvesToDict(out);
  ASSERT_TRUE(out["curves"].isDictionary());
  // A target without a curve leaves no key behind: "rotation" was null in the preset and is absent
  // here.
  EXPECT_EQ(out["curves"].allKeys(), std::vector<std::string>{"size"});
  EXPECT_EQ(out["curves"]["size"]["inputs"][0]["type"].string(), "pressure");
  // The values mirror carries them too; loading again replaces every set.
  EXPECT_TRUE(s->values()["curves"].isDictionary());
  s->paramsLoadFromDict(json("{}"));
  EXPECT_EQ(s->curves()[br_curve_target_size], nullptr);
  NSAny none = NSAny::dictionary();
  s->saveCurvesToDict(none);
  // With no curves at all the saved entry is a null, not an empty dictionary.
  EXPECT_TRUE(none["curves"].isNull());
}

TEST(AirbrushSettings, ValuesMirrorKeepsKindsAndRoundTrips) {
  auto s = loaded(R"({"presetName": "Ink", "blendMode": 3, "mixRate": 5, "realtimeCorrection": true,
                      "solid": true, "spacing": 0.5, "tags": ["a"], "notes": "n", "limitSizeMax": 2})");
  const NSAny& v = s->values();
  // The preset's "presetName" appears under "name" in the mirror.
  EXPECT_EQ(v["name"].string(), "Ink");
  EXPECT_TRUE(v["blendMode"].isInteger());
  EXPECT_EQ(v["blendMode"].intValue(), 3);
  // The kind belongs to the parameter, not to the JSON: true was loaded, yet the mirror holds the
  // number 1.
  EXPECT_TRUE(v["realtimeCorrection"].isFloat());
  EXPECT_EQ(v["realtimeCorrection"].floatValue(), 1);
  EXPECT_TRUE(v["solid"].isBool());
  EXPECT_TRUE(v["spacing"].isFloat());
  EXPECT_TRUE(v["shapeImage"].isNull());
  EXPECT_EQ(v["patternMode"].intValue(), 1);

  // An edit in the dictionary reaches the parameters.
  NSAny edit = s->values();
  edit.setObject(0.9f, "flow");
  // Unsigned values are used on purpose, since an integer parameter has to accept them as well.
  edit.setObject(7u, "blendMode");
  edit.setObject(false, "solid");
  edit.setObject(0.0f, "realtimeCorrection");
  edit.setObject(unsigned(4), "mixMode");
  s->syncFromParamValues();
  EXPECT_FLOAT_EQ(s->flow(), 0.9f);
  EXPECT_EQ(s->blend(), 7);
  EXPECT_FALSE(s->solid());
  EXPECT_EQ(s->realtimeCorrection(), 0);
  EXPECT_EQ(s->mixMode(), 4);
  // Entries that were not edited must come through the sync with the values they had.
  EXPECT_EQ(s->spacing(), 0.5f);
  EXPECT_EQ(s->mixRate(), 5);
}

TEST(AirbrushSettings, DelegateHearsSizeChangesAndPreviewsDrawWithoutMixing) {
  auto s = BrushSettingsBase::make<BrushAirbrushSettings>("Brush");
  auto brush = std::make_shared<CountingBrush>();
  s->setDelegate(brush);
  s->setSize(30);
  EXPECT_EQ(brush->applies, 1);
  brush.reset();
  s->setSize(31);  // a gone delegate is not called

  s->setMixMode(4);
  bool saving = true;
  // The source is shared by all settings objects and this one refers to a local variable, so it
  // must be cleared before the test returns.
  BrushAirbrushSettings::setSavingPreviewSource([&] { return saving; });
  // While a preview is being saved the getter answers 0, but the stored 4 is untouched and shows
  // again afterwards.
  EXPECT_EQ(s->mixMode(), 0);
  saving = false;
  EXPECT_EQ(s->mixMode(), 4);
  BrushAirbrushSettings::setSavingPreviewSource(nullptr);
}

TEST(AirbrushSettings, ImagesComeFromThePresetFolder) {
  inkmoor_test::TempDir preset;
  // A real image is encoded so that the files in the folder decode when the preset loads.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1);
  NSAny png = UIImagePNGRepresentation(UIGraphicsGetImageFromCurrentImageContext());
  UIGraphicsEndImageContext();
  ASSERT_FALSE(png.isNil());
  for (const char* name : {"0.png", "pattern.png"}) {
    ASSERT_TRUE(ns_data_write_to_file(png, (preset / name).string(), true));
  }
  auto s = BrushSettingsBase::make<BrushAirbrushSettings>("Brush");
  // The folder has to be known before the load, because the preset names its texture only as
  // "pattern.png" and the full path is built from the two.
  s->setPresetPath(preset.path().string());
  s->setAlphaFilename((preset / "0.png").string());
  s->paramsLoadFromDict(json(R"({"build": 211100, "pattern": {"file": "pattern.png", "mode": "add"}})"));
  EXPECT_NE(s->shapeImage(), nullptr);
  EXPECT_NE(s->patternImage(), nullptr);
  EXPECT_EQ(s->patternFilename(), (preset / "pattern.png").string());
  EXPECT_EQ(s->thumbImage(), nullptr);  // no thumb.png
  EXPECT_TRUE(s->values()["patternImage"].isObject());
  EXPECT_TRUE(s->values()["thumbImage"].isNull());

  ASSERT_TRUE(ns_data_write_to_file(png, (preset / "thumb.png").string(), true));
  // Loading again looks for the thumbnail afresh, so a file added since the last load is found.
  s->paramsLoadFromDict(json(R"({"build": 211100})"));
  EXPECT_NE(s->thumbImage(), nullptr);
  EXPECT_EQ(s->patternImage(), nullptr);  // no "pattern": no texture
  EXPECT_TRUE(s->patternFilename().empty());
}

}  // namespace
