// The application's stylus adapter as the pens see it through their own
// interface, once connected at start-up.
#include <gtest/gtest.h>

#include "app/IMStylus.h"
#include "brushes/pens/PenParametric.h"
#include "brushes/pens/pen_stylus.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

class StylusTest : public ::testing::Test {
 protected:
  void TearDown() override {
    IMStylus::shared()->setState(IMStylusStateNone);
    NSUserDefaults::resetStandardUserDefaults();
    pen_stylus_set(nullptr);
  }
};

TEST_F(StylusTest, PensReadTheConnectedAdapter) {
  EXPECT_FALSE(pen_stylus().pressureActive());  // finger input before start-up
  IMStylus::connectBrushes();
  auto stylus = IMStylus::sharedNoCreate();
  ASSERT_NE(stylus, nullptr);
  EXPECT_EQ(stylus, IMStylus::shared());
  for (int64_t state = IMStylusStateNone; state <= IMStylusStateSonarPen; ++state) {
    stylus->setState(state);
    EXPECT_EQ(pen_stylus().pressureActive(), state != IMStylusStateNone) << state;
  }
  stylus->setState(IMStylusStateNone);
  stylus->setStylusAvailable(false);
  stylus->activatePencilStylus();
  EXPECT_EQ(stylus->state(), IMStylusStatePencil);
  EXPECT_TRUE(pen_stylus().stylusAvailable());
  EXPECT_TRUE(stylus->enabledTypes() & 2);
}

TEST_F(StylusTest, AFamilyChosenInTheSettingsMakesAStylusAvailable) {
  IMStylus::connectBrushes();
  auto stylus = IMStylus::shared();
  auto defaults = NSUserDefaults::standardUserDefaults();
  const struct {
    const char* family;
    uint64_t bit;
  } cases[] = {{"jaja", 4}, {"pogo", 8}, {"jot", 16}, {"wacom", 32}, {"sonarpen", 64}};
  for (const auto& c : cases) {
    defaults->setObject(NSAny(c.family), "stylus");
    stylus->defaultsChanged();
    EXPECT_TRUE(stylus->stylusAvailable()) << c.family;
    EXPECT_EQ(stylus->enabledTypes(), c.bit) << c.family;
  }
  // The parametric pen names its dynamics section after what drives it.
  const NSAny withStylus = PenParametric().getParameters();
  EXPECT_TRUE(withStylus.containsObject(NSAny("Pressure")));
  stylus->setStylusAvailable(false);
  const NSAny withFinger = PenParametric().getParameters();
  EXPECT_TRUE(withFinger.containsObject(NSAny("Velocity")));
  EXPECT_FALSE(withFinger.containsObject(NSAny("Pressure")));
}

}  // namespace
