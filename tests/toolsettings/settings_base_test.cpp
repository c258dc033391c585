// The shared settings base: starting values, change notifications only on
// change, stylus steps within the range, the current settings object, and
// the typed dictionary readers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "brushes/settings/BrushSettingsBase.h"
#include "brushes/settings/settings_get.h"

namespace {

// Records the objects of one notification name.
class Recorder {
 public:
  explicit Recorder(const char* name) {
    token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        name, NSAny(), [this](const NSNotification& n) { objects.push_back(n.object()); });
  }
  ~Recorder() { NSNotificationCenter::defaultCenter()->removeObserver(token_); }
  std::vector<NSAny> objects;

 private:
  NSNotificationObserverToken token_;
};

void press(const char* button) {
  NSNotificationCenter::defaultCenter()->postNotificationName(button);
  im_run_loop_drain();
}

TEST(BrushSettingsBase, StartsWithUnitValues) {
  auto s = BrushSettingsBase::make<BrushSettingsBase>();
  EXPECT_EQ(s->size(), 1.0f);
  EXPECT_EQ(s->sizeMin(), 1.0f);
  EXPECT_EQ(s->sizeMax(), 1.0f);
  EXPECT_EQ(s->opacity(), 1.0f);
  EXPECT_EQ(s->overrideScale(), 1.0f);
  EXPECT_EQ(s->blend(), 0);
  EXPECT_EQ(s->tool(), 13);
}

TEST(BrushSettingsBase, SettersPostOnlyOnChange) {
  auto s = BrushSettingsBase::make<BrushSettingsBase>();
  Recorder sizes(IMBrushSizeChangedNotification), opacities(IMBrushOpacityChangedNotification);
  s->setSize(1.0f);
  s->setOpacity(1.0f);
  EXPECT_TRUE(sizes.objects.empty());
  EXPECT_TRUE(opacities.objects.empty());
  s->setSize(12.5f);
  s->setOpacity(0.25f);
  ASSERT_EQ(sizes.objects.size(), 1u);
  EXPECT_EQ(sizes.objects[0].floatValue(), 12.5f);
  ASSERT_EQ(opacities.objects.size(), 1u);
  EXPECT_EQ(opacities.objects[0].floatValue(), 0.25f);
}

TEST(BrushSettingsBase, StylusSizeStepsFollowTheSizeAndStopAtTheRange) {
  struct Case {
    const char* button;
    float size;
    float expect;
  };
  const Case cases[] = {
      {IMStylusSizeIncrease, 14, 15}, {IMStylusSizeIncrease, 15, 20}, {IMStylusSizeIncrease, 34, 39},
      {IMStylusSizeIncrease, 35, 45}, {IMStylusSizeIncrease, 95, 100}, {IMStylusSizeDecrease, 3, 2},
      {IMStylusSizeDecrease, 1, 1},   {IMStylusSizeDecrease, 40, 30},
  };
  auto s = BrushSettingsBase::make<BrushSettingsBase>();
  s->setSizeMin(1);
  s->setSizeMax(100);
  for (const Case& c : cases) {
    s->setSize(c.size);
    Recorder sizes(IMBrushSizeChangedNotification);
    press(c.button);
    EXPECT_EQ(s->size(), c.expect) << c.button << " from " << c.size;
    EXPECT_EQ(sizes.objects.size(), c.expect == c.size ? 0u : 1u);
  }
}

TEST(BrushSettingsBase, StylusOpacityStepsStayWithinZeroAndOne) {
  auto s = BrushSettingsBase::make<BrushSettingsBase>();
  s->setOpacity(0.95f);
  press(IMStylusOpacityIncrease);
  EXPECT_EQ(s->opacity(), 1.0f);
  Recorder opacities(IMBrushOpacityChangedNotification);
  press(IMStylusOpacityIncrease);
  EXPECT_TRUE(opacities.objects.empty());
  s->setOpacity(0.05f);
  press(IMStylusOpacityDecrease);
  EXPECT_EQ(s->opacity(), 0.0f);
}

TEST(BrushSettingsBase, TheNewestObjectIsCurrentAndOnlyItAnswersTheStylus) {
  auto a = BrushSettingsBase::make<BrushSettingsBase>();
  auto b = BrushSettingsBase::make<BrushSettingsBase>();
  EXPECT_EQ(BrushSettingsBase::sharedInstance(), b);
  std::weak_ptr<BrushSettingsBase> weakA = a;
  a.reset();
  EXPECT_TRUE(weakA.expired());  // the slot holds only the newest
  b->setSizeMax(10);
  press(IMStylusSizeIncrease);
  EXPECT_EQ(b->size(), 2.0f);

  // A released object's stylus observers go with it.
  size_t registrations = NSNotificationCenter::defaultCenter()->observerCount();
  b.reset();
  BrushSettingsBase::make<BrushSettingsBase>();
  EXPECT_EQ(NSNotificationCenter::defaultCenter()->observerCount(), registrations);
}

TEST(BrushSettingsBase, StylusButtonsFromAnotherThreadChangeValuesOnTheMainQueue) {
  im_set_main_thread();
  auto s = BrushSettingsBase::make<BrushSettingsBase>();
  s->setSizeMax(100);
  s->setSize(20);
  s->setOpacity(0.5f);
  std::vector<bool> postedOnMain;
  Recorder sizes(IMBrushSizeChangedNotification), opacities(IMBrushOpacityChangedNotification);
  auto mainOnly = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMBrushSizeChangedNotification, NSAny(), [&](const NSNotification&) { postedOnMain.push_back(im_is_main_thread()); });
  std::thread([] {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMStylusSizeIncrease);
    NSNotificationCenter::defaultCenter()->postNotificationName(IMStylusOpacityDecrease);
  }).join();
  // Nothing changes until the main queue runs.
  EXPECT_EQ(s->size(), 20.0f);
  EXPECT_EQ(s->opacity(), 0.5f);
  EXPECT_TRUE(sizes.objects.empty());
  im_run_loop_drain();
  EXPECT_EQ(s->size(), 25.0f);
  EXPECT_FLOAT_EQ(s->opacity(), 0.4f);
  EXPECT_EQ(postedOnMain, std::vector<bool>{true});
  EXPECT_EQ(opacities.objects.size(), 1u);
  NSNotificationCenter::defaultCenter()->removeObserver(mainOnly);
}

TEST(SettingsGet, ReadersConvertAndDefault) {
  NSAny d = NSAny::dictionary({{"seven", "7"},
                               {"yes", "YES"},
                               {"f", 0.5},
                               {"null", NSAny::null()},
                               {"dict", NSAny::dictionary({{"a", 1}})}});
  EXPECT_EQ(settings_get_int(d, "seven", 3), 7);
  EXPECT_EQ(settings_get_int(d, "missing", 3), 3);
  EXPECT_TRUE(settings_get_bool(d, "yes", false));
  EXPECT_TRUE(settings_get_bool(d, "missing", true));
  EXPECT_EQ(settings_get_float(d, "f", 2), 0.5f);
  EXPECT_EQ(settings_get_float(d, "missing", 2), 2.0f);
  EXPECT_TRUE(settings_get_dictionary(d, "null").isNil());
  EXPECT_TRUE(settings_get_dictionary(d, "missing").isNil());
  NSAny copy = settings_get_dictionary(d, "dict");
  copy.setObject(2, "a");
  EXPECT_EQ(d["dict"]["a"].intValue(), 1);  // a new dictionary
  EXPECT_TRUE(settings_get_object(d, "null", 5).isNull());
  EXPECT_EQ(settings_get_object(d, "missing", 5).intValue(), 5);
}

}  // namespace
