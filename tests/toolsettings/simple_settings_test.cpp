// Settings of the tools with fixed panels: defaults, preference files that
// round-trip through a new settings object, the pixel tool's limits and
// stylus steps, and the vector and text values dictionaries.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_property_list.h"
#include "tests/support/test_support.h"
#include "brushes/settings/BrushBlurSettings.h"
#include "brushes/settings/BrushFillSettings.h"
#include "brushes/settings/BrushPixelsSettings.h"
#include "brushes/settings/BrushSketchySettings.h"
#include "brushes/settings/BrushSmoothSettings.h"
#include "brushes/settings/BrushTextSettings.h"
#include "brushes/settings/BrushVectorSettings.h"
#include "util/json_file.h"

namespace {

// Checks that settings objects take their values from preference files as they are made, keep them
// in range and write them back. Each test runs in its own temporary container: a file is put in
// its tmp directory, or saved there by one object, and then a newly made object is asked for the
// values. Making the object is what reads the file, so a file has to be in place before make is
// called.
class SimpleSettings : public ::testing::Test {
 protected:
  // The container path is set before a test makes its first settings object, since loading happens
  // during make. Each test gets a new fixture and so a new home_, and files of one test cannot
  // reach the next.
  void SetUp() override { ns_container_set_path(home_.path().string()); }
  void TearDown() override { ns_container_set_path(""); }

  // Names a file where the settings classes look for it: files written through this path are
  // loaded by them, and files they save are read back through it.
  std::string tmp(const std::string& name) const { return (home_.path() / "tmp" / name).string(); }
  void writePlist(const std::string& name, const NSAny& dict, NSPropertyListFormat format) {
    NSAny data = NSPropertyListSerialization::dataWithPropertyList(dict, format);
    // A failed ASSERT leaves only this helper, not the test that called it, which then continues
    // without the file.
    ASSERT_TRUE(ns_data_write_to_file(data, tmp(name), true));
  }
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the next line of a test reads it.
  void writeText(const std::string& name, const std::string& text) { std::ofstream(tmp(name)) << text; }
  // The format of a stored property list.
  NSPropertyListFormat formatOf(const std::string& name) {
    // Starts as a format that no test expects, so if parsing fails and leaves the variable alone,
    // the comparison in the caller fails too.
    NSPropertyListFormat format = NSPropertyListOpenStepFormat;
    NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(tmp(name)), 0, &format);
    return format;
  }

  inkmoor_test::TempDir home_;
};

TEST_F(SimpleSettings, DefaultsWithoutFiles) {
  auto smooth = BrushSettingsBase::make<BrushSmoothSettings>();
  EXPECT_EQ(smooth->tool(), 9);
  EXPECT_EQ(smooth->size(), 1);
  EXPECT_EQ(smooth->sizeMin(), 0.5f);
  EXPECT_EQ(smooth->sizeMax(), 4);
  EXPECT_EQ(smooth->opacity(), 1);
  EXPECT_EQ(smooth->fallOff(), 0);
  EXPECT_FALSE(smooth->interStroke());
  auto sketchy = BrushSettingsBase::make<BrushSketchySettings>();
  EXPECT_EQ(sketchy->tool(), 8);
  EXPECT_EQ(sketchy->sizeMax(), 8);
  auto pixels = BrushSettingsBase::make<BrushPixelsSettings>();
  EXPECT_EQ(pixels->tool(), 5);
  EXPECT_EQ(pixels->size(), 4);
  // This is the limit the object reports. Sizes loaded from a file and stylus steps stop at 128
  // instead, as the pixel tests further down show.
  EXPECT_EQ(pixels->sizeMax(), 2048);
  EXPECT_TRUE(pixels->pressureOpacity());
  EXPECT_FALSE(pixels->pressureInset());
  auto fill = BrushSettingsBase::make<BrushFillSettings>();
  EXPECT_EQ(fill->tool(), 3);
  EXPECT_EQ(fill->threshold(), 0.75f);
  EXPECT_TRUE(fill->allLayers());
  EXPECT_EQ(fill->size(), 1);
  auto blur = BrushSettingsBase::make<BrushBlurSettings>();
  EXPECT_EQ(blur->tool(), 1);
  EXPECT_EQ(blur->size(), 50);
  EXPECT_EQ(blur->sizeMax(), 1024);
  EXPECT_EQ(blur->strength(), 0.25f);
  EXPECT_FALSE(blur->motion());
}

TEST_F(SimpleSettings, EachFileRoundTripsThroughANewObject) {
  {
    auto smooth = BrushSettingsBase::make<BrushSmoothSettings>();
    // All four smooth values differ from their defaults (2.5 against 1, 0.4 against 1, 0.3 against
    // 0, true against false), so a key left out of the file would show up as its default below.
    smooth->setSize(2.5f);
    smooth->setOpacity(0.4f);
    smooth->setFallOff(0.3f);
    smooth->setInterStroke(true);
    smooth->settingsSave();
    auto pixels = BrushSettingsBase::make<BrushPixelsSettings>();
    pixels->setSize(16);
    pixels->setShape(3);
    pixels->setInset(0.2f);
    pixels->setThreed(0.6f);
    pixels->setPressureOpacity(false);
    pixels->setPressureInset(true);
    pixels->settingsSave();
    auto fill = BrushSettingsBase::make<BrushFillSettings>();
    fill->setThreshold(0.1f);
    fill->setAllLayers(false);
    fill->setOpacity(0.5f);
    fill->settingsSave();
    auto blur = BrushSettingsBase::make<BrushBlurSettings>();
    blur->setSize(80);
    blur->setStrength(0.9f);
    blur->setMotion(true);
    blur->settingsSave();
  }
  // The handles used for saving ended with the block above. Everything from here on is read
  // through newly made objects.
  auto smooth = BrushSettingsBase::make<BrushSmoothSettings>();
  EXPECT_EQ(smooth->size(), 2.5f);
  EXPECT_EQ(smooth->opacity(), 0.4f);
  EXPECT_EQ(smooth->fallOff(), 0.3f);
  EXPECT_TRUE(smooth->interStroke());
  EXPECT_EQ(BrushSettingsBase::make<BrushSketchySettings>()->size(), 1);  // its own file
  auto pixels = BrushSettingsBase::make<BrushPixelsSettings>();
  EXPECT_EQ(pixels->size(), 16);
  EXPECT_EQ(pixels->shape(), 3);
  // Compared exactly: a float such as 0.2f has no finite binary form, so the stored text needs
  // enough digits to give back the same float.
  EXPECT_EQ(pixels->inset(), 0.2f);
  EXPECT_EQ(pixels->threed(), 0.6f);
  EXPECT_FALSE(pixels->pressureOpacity());
  EXPECT_TRUE(pixels->pressureInset());
  auto fill = BrushSettingsBase::make<BrushFillSettings>();
  EXPECT_EQ(fill->threshold(), 0.1f);
  EXPECT_FALSE(fill->allLayers());
  EXPECT_EQ(fill->opacity(), 0.5f);
  auto blur = BrushSettingsBase::make<BrushBlurSettings>();
  EXPECT_EQ(blur->size(), 80);
  EXPECT_EQ(blur->strength(), 0.9f);
  EXPECT_TRUE(blur->motion());

  // Only the blur settings are saved as a binary property list; the other three files checked here
  // are XML.
  EXPECT_EQ(formatOf("prefsBlur.plist"), NSPropertyListBinaryFormat_v1_0);
  for (const char* name : {"prefsSmooth.plist", "prefsPixels.plist", "prefsFill.plist"}) {
    EXPECT_EQ(formatOf(name), NSPropertyListXMLFormat_v1_0) << name;
  }
  NSAny stored = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(tmp("prefsPixels.plist")));
  // The stored types count as well as the values: the shape stays an integer and the switch a
  // boolean, not a real or a 0 or 1.
  EXPECT_TRUE(stored["shape"].isInteger());
  EXPECT_TRUE(stored["pressureInset"].isBool());
}

TEST_F(SimpleSettings, FilesInEitherFormatWithMissingOrExtraKeysLoad) {
  // Each file is written in the format its tool does not save in, binary for smooth and XML for
  // blur, so loading has to detect the format. A missing key keeps its default, here size 1, and
  // the unknown key is ignored.
  writePlist("prefsSmooth.plist", NSAny::dictionary({{"fallOff", 0.5}, {"other", "x"}}), NSPropertyListBinaryFormat_v1_0);
  auto smooth = BrushSettingsBase::make<BrushSmoothSettings>();
  EXPECT_EQ(smooth->fallOff(), 0.5f);
  EXPECT_EQ(smooth->size(), 1);
  writePlist("prefsBlur.plist", NSAny::dictionary({{"strength", 0.5}}), NSPropertyListXMLFormat_v1_0);
  EXPECT_EQ(BrushSettingsBase::make<BrushBlurSettings>()->strength(), 0.5f);
  writeText("prefsFill.plist", "not a property list");
  EXPECT_EQ(BrushSettingsBase::make<BrushFillSettings>()->threshold(), 0.75f);
  // This one is a valid property list, but its root is an array and not a dictionary. It is
  // treated like the unreadable file above and leaves the defaults.
  writePlist("prefsSketchy.plist", NSAny::array({1, 2}), NSPropertyListXMLFormat_v1_0);
  EXPECT_EQ(BrushSettingsBase::make<BrushSketchySettings>()->size(), 1);
}

TEST_F(SimpleSettings, PixelFileValuesAreKeptInRange) {
  struct Case {
    NSAny size, shape;
    float expectSize;
    int expectShape;
  };
  // Sizes are clamped to 1 to 128 and shapes to 0 to 4, so 300 with shape 7 loads as 128 and 4,
  // and 0.5 with -1 as 1 and 0. A null size leaves the default of 4 without disturbing the shape
  // beside it. Numbers stored as strings are converted.
  const Case cases[] = {
      {300, 7, 128, 4}, {0.5, -1, 1, 0}, {NSAny(), 2, 4, 2}, {"64", "3", 64, 3},
  };
  for (const Case& c : cases) {
    NSAny d = NSAny::dictionary();
    d.setObject(c.size, "size");
    d.setObject(c.shape, "shape");
    writePlist("prefsPixels.plist", d, NSPropertyListXMLFormat_v1_0);
    // A new object for each case, because the file just overwritten is read when the object is
    // made.
    auto pixels = BrushSettingsBase::make<BrushPixelsSettings>();
    EXPECT_EQ(pixels->size(), c.expectSize) << c.size;
    EXPECT_EQ(pixels->shape(), c.expectShape) << c.shape;
  }
}

TEST_F(SimpleSettings, PixelStylusStepsDoubleAndHalveWithin1To128) {
  struct Case {
    float size;
    int direction;
    float step;
  };
  // The step is the distance to the doubled or halved size after clamping, and it is positive in
  // both directions. From 100 upwards the target is 200, clamped to 128, so the step is 28; from 3
  // downwards it is 1.5, giving 3 - 1.5. At either limit it is 0.
  const Case cases[] = {{16, 1, 16}, {128, 1, 0}, {1, -1, 0}, {3, -1, 1.5f}, {100, 1, 28}};
  auto pixels = BrushSettingsBase::make<BrushPixelsSettings>();
  for (const Case& c : cases) {
    pixels->setSize(c.size);
    // Each case passes 0 as the size and still gets a different step, so the result depends on the
    // object's own size and not on the argument.
    EXPECT_EQ(pixels->sizeIncrementForSize(0, c.direction), c.step) << c.size;
  }
}

class CountingBlur : public BrushBlurSettingsDelegate {
 public:
  void onSettingsApply() override { applies++; }
  int applies = 0;
};

TEST_F(SimpleSettings, BlurTellsItsBrushAboutSizeChanges) {
  auto blur = BrushSettingsBase::make<BrushBlurSettings>();
  auto brush = std::make_shared<CountingBlur>();
  blur->setDelegate(brush);
  blur->setSize(70);
  blur->setStrength(0.5f);
  // Both setters changed a value, but only the size is announced. Strength went from 0.25 to 0.5
  // without a call.
  EXPECT_EQ(brush->applies, 1);
}

TEST_F(SimpleSettings, VectorValuesLoadOnlyKnownKeys) {
  auto fresh = BrushSettingsBase::make<BrushVectorSettings>();
  EXPECT_EQ(fresh->tool(), 12);
  EXPECT_EQ(fresh->size(), 1);
  EXPECT_EQ(fresh->sizeMax(), 64);
  EXPECT_EQ(fresh->simplify(), 1);
  EXPECT_TRUE(fresh->smooth());
  EXPECT_FALSE(fresh->autoLoop());
  EXPECT_TRUE(fresh->fill());
  EXPECT_FALSE(fresh->gradient());

  writeText("prefsVector.json", R"({"autoLoop": true, "gradient": true, "size": 12, "extra": 1})");
  auto v = BrushSettingsBase::make<BrushVectorSettings>();
  EXPECT_FALSE(v->autoLoop());  // only "autoloop" sets it
  EXPECT_TRUE(v->gradient());
  EXPECT_EQ(v->size(), 12);
  // An unknown key in the file is dropped while loading and is not carried in the values
  // dictionary, so it cannot travel on into a later save.
  EXPECT_TRUE(v->values()["extra"].isNil());

  NSAny values = v->values();  // shares the dictionary, as the panel does
  values.setObject(true, "autoloop");
  values.setObject(3.0f, "simplify");
  // Edits made in the shared dictionary are taken over into the typed values by this call.
  v->applyValues();
  EXPECT_TRUE(v->autoLoop());
  EXPECT_EQ(v->simplify(), 3);
  v->setSize(20);
  // The other direction: a setter also writes into the dictionary, so the two views of the size
  // agree without a further apply.
  EXPECT_EQ(v->values()["size"].floatValue(), 20);
  v->settingsSave();
  NSAny stored = json_load_file(tmp("prefsVector.json"));
  EXPECT_EQ(stored["size"].floatValue(), 20);
  EXPECT_TRUE(stored["autoloop"].boolValue());
  // The loaded file had no smooth key, so this is the default, written out with the rest and kept
  // as a boolean.
  EXPECT_TRUE(stored["smooth"].isBool());
}

// Exposes the change bits that applyValues hands to the text editor.
class TextSettingsProbe : public BrushTextSettings {
 public:
  unsigned apply() { return applyValuesCollectingChanges(); }
};

TEST_F(SimpleSettings, TextApplyValuesReportsWhatChanged) {
  auto t = BrushSettingsBase::make<TextSettingsProbe>();
  EXPECT_EQ(t->tool(), 11);
  EXPECT_EQ(t->size(), 32);
  EXPECT_EQ(t->font(), "Helvetica");
  // Nothing has been edited yet, so no bit is set. Without this starting point a bit in the loop
  // below could stem from a mismatch present from the beginning.
  EXPECT_EQ(t->apply(), 0u);
  NSAny values = t->values();
  struct Case {
    const char* key;
    NSAny value;
    unsigned bits;
  };
  const Case cases[] = {
      {"size", 40.0f, BrushTextSettings::kChangedSize},
      {"font", "DejaVu Serif", BrushTextSettings::kChangedFont},
      {"align", 1u, BrushTextSettings::kChangedAlign},
      {"tracking", 0.5, BrushTextSettings::kChangedTracking},
      {"opacity", 0.5f, BrushTextSettings::kChangedOpacity},
  };
  // The edits pile up in one dictionary while each expected result names a single bit. That works
  // because apply takes over the new value: after the size case, 40 is the current size and no
  // longer counts as a change when the font is edited.
  for (const Case& c : cases) {
    values.setObject(c.value, c.key);
    EXPECT_EQ(t->apply(), c.bits) << c.key;
  }
  EXPECT_EQ(t->size(), 40);
  EXPECT_EQ(t->align(), 1u);
  t->settingsSave();

  writeText("prefsText2.json", R"({"tracking": 1.5, "leading": -0.5})");
  auto loaded = BrushSettingsBase::make<TextSettingsProbe>();
  EXPECT_EQ(loaded->tracking(), 1.5);
  EXPECT_EQ(loaded->leading(), -0.5);
  NSAny lv = loaded->values();
  lv.setObject(0.25, "tracking");
  lv.setObject(0.75, "leading");
  // Two edits before one apply are combined with OR, 32 for tracking and 64 for leading. The
  // comparison is with the values loaded from the file, 1.5 and -0.5.
  EXPECT_EQ(loaded->apply(), BrushTextSettings::kChangedTracking | BrushTextSettings::kChangedLeading);  // 96
}

}  // namespace
