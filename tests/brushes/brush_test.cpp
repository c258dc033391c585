// The brush base: selection of the current brush and its notification,
// the changed-rectangle bookkeeping, the stroke parameters, and the preview
// flag that stamp-brush settings read through the current brush.
#include <gtest/gtest.h>

#include <vector>

#include "brushes/Brush.h"
#include "brushes/BrushStrokeParams.h"
#include "platform/foundation/ns_notification_center.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushSettingsBase.h"

namespace {

class CountingSettings : public BrushSettingsBase {
 public:
  void settingsSave() override { saves++; }
  int saves = 0;
};

class ToolWithSettings : public Brush {
 public:
  ToolWithSettings() : settings(BrushSettingsBase::make<CountingSettings>()) {}
  std::shared_ptr<BrushSettingsBase> getSettings() override { return settings; }
  std::shared_ptr<CountingSettings> settings;
};

class BrushChanges {
 public:
  BrushChanges() {
    token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        IMBrushChangedNotification, NSAny(), [this](const NSNotification& n) { objects.push_back(n.object()); });
  }
  ~BrushChanges() { NSNotificationCenter::defaultCenter()->removeObserver(token_); }
  std::vector<NSAny> objects;

 private:
  NSNotificationObserverToken token_;
};

TEST(Brush, SelectingSavesTheOutgoingSettingsAndAnnouncesTheNewBrush) {
  auto first = std::make_shared<ToolWithSettings>();
  auto second = std::make_shared<ToolWithSettings>();
  Brush::sharedSelect(first);
  BrushChanges changes;

  Brush::sharedSelect(first);  // the current brush again: nothing at all
  EXPECT_TRUE(changes.objects.empty());
  EXPECT_EQ(first->settings->saves, 0);

  Brush::sharedSelect(second);
  EXPECT_EQ(first->settings->saves, 1);
  EXPECT_EQ(second->settings->saves, 0);
  ASSERT_EQ(changes.objects.size(), 1u);
  EXPECT_EQ(changes.objects[0].objectAs<Brush>(), second);
  EXPECT_EQ(Brush::sharedInstance(), second);

  Brush::sharedSelect(nullptr);  // saves, clears, announces nil
  EXPECT_EQ(second->settings->saves, 1);
  ASSERT_EQ(changes.objects.size(), 2u);
  EXPECT_TRUE(changes.objects[1].isNil());
  EXPECT_EQ(Brush::sharedInstance(), nullptr);

  Brush::sharedSelect(nullptr);  // no current brush: nothing to save, still announced
  EXPECT_EQ(changes.objects.size(), 3u);
}

TEST(Brush, ABrushWithoutSettingsCanBeReplaced) {
  Brush::sharedSelect(std::make_shared<Brush>());
  auto next = std::make_shared<Brush>();
  Brush::sharedSelect(next);
  EXPECT_EQ(Brush::sharedInstance(), next);
  Brush::sharedSelect(nullptr);
}

TEST(Brush, DirtyRectangleAccumulatesUnions) {
  Brush brush;
  EXPECT_TRUE(CGRectIsNull(brush.dirtyRectGet()));
  brush.dirtyRectAdd(CGRectNull);
  EXPECT_TRUE(CGRectIsNull(brush.dirtyRectGet()));

  brush.dirtyRectAdd(CGRectMake(10, 10, 5, 5));
  brush.dirtyRectAdd(CGRectNull);  // ignored
  EXPECT_TRUE(CGRectEqualToRect(brush.dirtyRectGet(), CGRectMake(10, 10, 5, 5)));
  brush.dirtyRectAdd(CGRectMake(0, 20, 2, 2));
  EXPECT_TRUE(CGRectEqualToRect(brush.dirtyRectGet(), CGRectMake(0, 10, 15, 12)));

  brush.dirtyRectReset();
  EXPECT_TRUE(CGRectIsNull(brush.dirtyRectGet()));
  brush.dirtyRectAdd(CGRectMake(100, 100, 1, 1));
  EXPECT_TRUE(CGRectEqualToRect(brush.dirtyRectGet(), CGRectMake(100, 100, 1, 1)));
}

TEST(BrushDeathTest, AnInfiniteDirtyRectangleStopsTheProgram) {
  Brush brush;
  EXPECT_DEATH(brush.dirtyRectAdd(CGRectInfinite), "!CGRectIsInfinite\\(rect\\)");
}

TEST(Brush, StartsAtFullPressureAndKeepsTheLastSample) {
  Brush brush;
  EXPECT_EQ(brush.pressure(), 1.0f);
  EXPECT_EQ(brush.velocity(), 0.0f);
  brush.strokePressure(0.25f, 300);
  EXPECT_EQ(brush.pressure(), 0.25f);
  EXPECT_EQ(brush.velocity(), 300.0f);
  EXPECT_EQ(brush.getInterpolationRate(), 128.0f);
  EXPECT_EQ(brush.getMaxInterpolation(), 1024.0f);
  EXPECT_FALSE(brush.useNewStrokeStyle());
  EXPECT_TRUE(CGRectIsNull(brush.strokeNewUpdate(nullptr)));
}

TEST(BrushStrokeParams, RandomStateStartsFromFixedWordsAndIsShared) {
  auto params = std::make_shared<BrushStrokeParams>();
  EXPECT_EQ(params->rand()->s0, 3126770193u);
  EXPECT_EQ(params->rand()->s1, 201527u);
  EXPECT_EQ(params->blendMode(), 0);
  EXPECT_FALSE(params->savingPreview());

  // Not seeded: the first draw is s0 + s1 itself.
  br_rand_s copy = *params->rand();
  EXPECT_EQ(br_rand_next(&copy), 3126770193u + 201527u);

  Brush a, b;
  a.setStrokeParams(params);
  b.setStrokeParams(params);
  br_rand_next(a.strokeParams()->rand());
  EXPECT_EQ(b.strokeParams()->rand()->s0, copy.s0);  // one state, stepped once
}

TEST(Brush, StampSettingsDropColourMixingWhileTheCurrentBrushSavesAPreview) {
  auto settings = BrushSettingsBase::make<BrushAirbrushSettings>("Brush");
  settings->setMixMode(1);
  auto brush = std::make_shared<Brush>();
  auto params = std::make_shared<BrushStrokeParams>();
  brush->setStrokeParams(params);
  Brush::sharedSelect(brush);

  EXPECT_EQ(settings->mixMode(), 1);
  params->setSavingPreview(true);
  EXPECT_EQ(settings->mixMode(), 0);
  params->setSavingPreview(false);
  EXPECT_EQ(settings->mixMode(), 1);

  Brush::sharedSelect(nullptr);
  params->setSavingPreview(true);
  EXPECT_EQ(settings->mixMode(), 1);  // not the current brush's parameters any more
}

}  // namespace
