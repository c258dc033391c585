// The stylus families with simulated styluses whose kits call back on
// their own threads: connection toasts, states, the pressure notifications
// and the bar button's icon; switching families off; the pencil; pressure
// from the kits reaching the adapter only on the main thread; and the
// points made from the Jot kit's strokes and the Wacom tracked touch.
#include <filesystem>
#include <fstream>

#include "app/IMApplication.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "tests/app/stylus_fixture.h"
#include "tests/support/solid_png.h"
#include "tests/support/test_support.h"

namespace {

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct FamilyCase {
  const char* key;
  StylusFamily family;
  const char* device;
  int64_t state;
  const char* connected;     // toast
  const char* disconnected;  // toast
  NSAny stylusAfter;         // scope "stylus" once disconnected
};

const FamilyCase kFamilies[] = {
    {"pogo", StylusFamily::Pogo, "Pogo Connect", IMStylusStatePogo, "Pogo Connect connected!",
     "Pogo Connect disconnected", NSAny::null()},
    {"wacom", StylusFamily::Wacom, "Bamboo Fineline", IMStylusStateWacom, "Bamboo Fineline connected!",
     "Bamboo Fineline disconnected", NSAny::null()},
    {"jaja", StylusFamily::Jaja, "JaJa", IMStylusStateJaja, "Hex3 JaJa connected!", "Hex3 JaJa disconnected",
     NSAny::null()},
    {"jot", StylusFamily::Jot, "Jot Touch", IMStylusStateJot, "Jot Touch connected!", "Stylus disconnected",
     NSAny("Jot")},
};

class StylusFamiliesTest : public StylusAdapterTest {
 protected:
  void SetUp() override {
    StylusAdapterTest::SetUp();
    // The two icons differ in size, so the one shown tells which it is.
    std::filesystem::create_directories(dir_ / "bundle");
    writeBytes(dir_ / "bundle" / "icons_menu_stylus.png", inkmoor_test::solidPng(10, 10, 0x808080));
    writeBytes(dir_ / "bundle" / "icons_menu_stylus_c.png", inkmoor_test::solidPng(12, 12, 0x30c060));
    savedBundle_ = NSBundle::mainBundle()->bundlePath();
    NSBundle::setMainBundlePath((dir_ / "bundle").string());
    button_ = UIBarButtonItem::itemWithImage(nullptr, UIBarButtonItemStylePlain, nullptr);
    stylus_->setBarButton(button_);
  }
  void TearDown() override {
    NSBundle::setMainBundlePath(savedBundle_);
    StylusAdapterTest::TearDown();
  }
  bool iconShowsConnected() const { return button_->image() && button_->image()->size().width == 12; }
  // Connects a simulated stylus of the family (chosen first).
  std::shared_ptr<SimulatedStylus> connect(const FamilyCase& c) {
    choose(c.key);
    auto s = simulated(c.family, c.device, 1024);
    s->switchOn();
    EXPECT_TRUE(waitFor([&] { return stylus_->state() == c.state; })) << c.key;
    return s;
  }

  inkmoor_test::TempDir dir_;
  std::string savedBundle_;
  std::shared_ptr<UIBarButtonItem> button_;
};

TEST_F(StylusFamiliesTest, EachFamilyConnectsAndDisconnectsWithItsToasts) {
  for (const auto& c : kFamilies) {
    SCOPED_TRACE(c.key);
    toasts_.clear();
    pressureNotes_.clear();
    auto s = connect(c);
    settle();
    ASSERT_FALSE(toasts_.empty());
    EXPECT_EQ(toasts_.back(), c.connected);
    EXPECT_EQ(pressureNotes_, std::vector<std::string>{"enabled"});
    EXPECT_TRUE(iconShowsConnected());
    EXPECT_EQ(stylus_->uiScope()["status"].stringValue(), "Connected");
    if (stylus_->pogo()) {  // the brush colour lights the pen for a second
      stylus_->setLEDColor(UIColor::colorWithRed(1, 0, 0, 1));
      EXPECT_EQ(stylus_->pogo()->ledSeconds(), 1.0);
    }
    s->switchOff();
    ASSERT_TRUE(waitFor([&] { return stylus_->state() == IMStylusStateNone; }));
    settle();
    EXPECT_EQ(toasts_.back(), c.disconnected);
    EXPECT_EQ(pressureNotes_, (std::vector<std::string>{"enabled", "disabled"}));
    EXPECT_FALSE(iconShowsConnected());
    EXPECT_TRUE(stylus_->uiScope()["stylus"].isEqual(c.stylusAfter));
    reset();
    stylus_->setBarButton(button_);
  }
}

TEST_F(StylusFamiliesTest, SwitchingAFamilyOffKeepsItsStateUntilItsDisconnect) {
  for (const auto& c : kFamilies) {
    SCOPED_TRACE(c.key);
    auto s = connect(c);
    choose("none");
    EXPECT_EQ(stylus_->state(), c.state);
    EXPECT_EQ(stylus_->enabledTypes(), 0u);
    s->switchOff();
    settle();
    stylus_->setState(IMStylusStateNone);
  }
  // The SonarPen is the active input as soon as it is chosen, and none at
  // once when it is not.
  pressureNotes_.clear();
  choose("sonarpen");
  EXPECT_EQ(stylus_->state(), IMStylusStateSonarPen);
  EXPECT_EQ(stylus_->uiScope()["status"].stringValue(), "Initializing");
  EXPECT_EQ(stylus_->uiScope()["stylus"].stringValue(), "SonarPen");
  EXPECT_TRUE(iconShowsConnected());
  choose("none");
  EXPECT_EQ(stylus_->state(), IMStylusStateNone);
  EXPECT_FALSE(stylus_->sonarPen());
  EXPECT_EQ(pressureNotes_, (std::vector<std::string>{"enabled", "disabled"}));
}

TEST_F(StylusFamiliesTest, AJajaThatCannotStartStaysChosen) {
  JajaKit::setAudioInputAvailable(false);
  choose("jaja");
  JajaKit::setAudioInputAvailable(true);
  ASSERT_TRUE(stylus_->jaja());
  EXPECT_FALSE(stylus_->jaja()->isStarted());
  EXPECT_EQ(stylus_->enabledTypes(), uint64_t(IMStylusTypeJaja));
  EXPECT_EQ(stylus_->state(), IMStylusStateNone);
}

TEST_F(StylusFamiliesTest, APencilTouchActivatesThePencilUnlessAJotStylusIsConnected) {
  auto pencilDown = [&](double t) {
    const auto events = play("event " + std::to_string(t) + "\ntouch 1 began 40 50 type=pencil\n");
    stylus_->touchesBegan({injector_->touch(1)}, events.front(), view_);
    injector_->cancel(1, t + 0.1);
  };
  pencilDown(1);
  EXPECT_EQ(stylus_->state(), IMStylusStatePencil);
  EXPECT_TRUE(stylus_->pencilIsConnected());
  EXPECT_EQ(stylus_->enabledTypes(), uint64_t(IMStylusTypePencil));
  EXPECT_EQ(stylus_->uiScope()["stylus"].stringValue(), "Apple Pencil");
  EXPECT_TRUE(iconShowsConnected());
  // New defaults clear the pencil's bit but keep it the active input; its
  // next touch changes nothing.
  choose("none");
  EXPECT_EQ(stylus_->state(), IMStylusStatePencil);
  EXPECT_EQ(stylus_->enabledTypes(), 0u);
  pressureNotes_.clear();
  pencilDown(2);
  EXPECT_EQ(stylus_->enabledTypes(), 0u);
  EXPECT_TRUE(pressureNotes_.empty());
  stylus_->setState(IMStylusStateNone);
  // A connected Jot stylus keeps the Jot the active input.
  connect(kFamilies[3]);
  pencilDown(3);
  EXPECT_EQ(stylus_->state(), IMStylusStateJot);
}

TEST_F(StylusFamiliesTest, KitPressureReachesTheAdapterOnlyOnTheMainThread) {
  const struct {
    int familyIndex;
    float devicePressure;  // of 1024
  } kCases[] = {{0, 512}, {1, 256}, {2, 768}};
  for (const auto& k : kCases) {
    const FamilyCase& c = kFamilies[k.familyIndex];
    SCOPED_TRACE(c.key);
    auto s = connect(c);
    settle();
    const float before = stylus_->rawPressure();
    s->setPressure(k.devicePressure);
    if (stylus_->pogo()) stylus_->pogo()->waitIdle();
    if (stylus_->jaja()) stylus_->jaja()->waitIdle();
    WacomKit::shared()->waitIdle();
    // Delivered by the kit, not yet applied: it waits for the main thread.
    EXPECT_EQ(stylus_->rawPressure(), before);
    ASSERT_TRUE(waitFor([&] { return stylus_->rawPressure() == k.devicePressure / 1024; }));
    s->switchOff();
    settle();
    reset();
  }
}

// Records the Jot kit's strokes as the drawing view would take them.
class StrokeRecorder : public SketchStylusStrokeDelegate {
 public:
  std::vector<std::shared_ptr<UITouch>> began, moved;
  void jotStylusStrokeBegan(const std::shared_ptr<UITouch>& s) override { began.push_back(s); }
  void jotStylusStrokeMoved(const std::shared_ptr<UITouch>& s) override { moved.push_back(s); }
  void jotStylusStrokeEnded(const std::shared_ptr<UITouch>&) override {}
  void jotStylusStrokeCancelled(const std::shared_ptr<UITouch>&) override {}
  void jotSuggestsToDisableGestures() override {}
  void jotSuggestsToEnableGestures() override {}
};

TEST_F(StylusFamiliesTest, JotStrokesBecomePointsWithTheStylusPressure) {
  auto saved = UIApplication::sharedApplication();
  UIApplication::setSharedApplication(std::make_shared<IMApplication>());
  window_->makeKeyAndVisible();
  auto recorder = std::make_shared<StrokeRecorder>();
  stylus_->setJotDelegateView(recorder);
  auto pen = connect(kFamilies[3]);
  pen->setPressure(512);
  view_->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
  const auto events = play(
      "event 1\ntouch 1 began 40 50 altitude=0.7853982\n"
      "event 2\ntouch 1 moved 60 50 altitude=0.7853982\ncoalesced 1 1.5 50 50 altitude=0.7853982\n");
  ASSERT_EQ(recorder->began.size(), 1u);
  ASSERT_EQ(recorder->moved.size(), 1u);
  EXPECT_TRUE(stylus_->touchIsStylus(*injector_->touch(1)));
  br_cp_s* cp = stylus_->strokePointFromTouch(*recorder->began.front(), view_);
  EXPECT_FLOAT_EQ(stylus_->rawPressure(), 0.5f);
  EXPECT_FLOAT_EQ(cp->pressure, stylus_->pressure());
  EXPECT_EQ(cp->flags, uint32_t(BR_CP_STYLUS));
  EXPECT_NEAR(cp->tilt_y, 0.5f, 1e-5);
  EXPECT_NEAR(cp->tilt_x, 0.5f, 1e-5);  // a quarter turn of the view
  br_cp_free(cp);
  // A move adds one point per coalesced stroke.
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, br_cp_new());
  stylus_->strokeMove(stroke, recorder->moved.front(), view_, events[1], true);
  EXPECT_EQ(stroke->point_count, 3);
  br_stroke_free(stroke);
  stylus_->setJotDelegateView({});
  UIApplication::setSharedApplication(saved);
}

TEST_F(StylusFamiliesTest, TheWacomTrackedTouchStandsInForItsPlatformTouch) {
  auto pen = connect(kFamilies[1]);
  pen->setPressure(1024);
  ASSERT_TRUE(waitFor([&] { return stylus_->rawPressure() == 1.0f; }));
  const auto events = play("event 1\ntouch 1 began 40 50\nevent 2\ntouch 1 moved 60 70\ncoalesced 1 1.5 50 60\n");
  const auto touch = injector_->touch(1);
  stylus_->touchesBegan({touch}, events[0], view_);
  stylus_->touchesMoved({touch}, events[1], view_);
  EXPECT_TRUE(stylus_->touchIsStylus(*touch));
  br_cp_s* cp = stylus_->strokePointFromTouch(*touch, view_);
  EXPECT_EQ(cp->flags, uint32_t(BR_CP_STYLUS));
  EXPECT_FLOAT_EQ(cp->pos_x, 60);
  EXPECT_FLOAT_EQ(cp->pos_y, 70);
  EXPECT_FLOAT_EQ(cp->pressure, stylus_->pressure());
  br_cp_free(cp);
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, br_cp_new());
  stylus_->strokeMove(stroke, touch, view_, events[1], true);
  ASSERT_EQ(stroke->point_count, 3);
  EXPECT_FLOAT_EQ(stroke->points[1]->pos_x, 50);
  br_stroke_free(stroke);
  stylus_->touchesEnded({touch}, events[1], view_);
  EXPECT_FALSE(stylus_->touchIsStylus(*touch));
  // The panel's hand reaches the touch manager.
  NSAny scope = stylus_->uiScope();
  scope.setObject(NSAny("left"), "handedness");
  stylus_->updateHandedness();
  EXPECT_EQ(WacomKit::shared()->touchManager().handedness(), 2);
  scope.setObject(NSAny("right"), "handedness");
  stylus_->updateHandedness();
  EXPECT_EQ(WacomKit::shared()->touchManager().handedness(), 1);
}

TEST_F(StylusFamiliesTest, TheOpenPanelFollowsTheSonarPenDriver) {
  choose("sonarpen");
  auto pen = simulated(StylusFamily::SonarPen, "SonarPen");
  pen->switchOn();
  ASSERT_TRUE(waitFor([&] { return stylus_->sonarPen()->state() == SonarPenDriver::kRunning; }));
  auto page = stylus_->presentViewController();
  const NSAny& scope = stylus_->uiScope();
  EXPECT_EQ(scope["status"].stringValue(), "Running");
  pen->setPressure(0.5f);
  ASSERT_TRUE(waitFor([&] { return stylus_->rawPressure() == 0.5f; }));  // the panel's poll
  // The pen's touch is the stylus; a finger is not.
  const auto events = play("event 1\ntouch 1 began 40 50\n");
  stylus_->touchesBegan({injector_->touch(1)}, events[0], view_);
  EXPECT_TRUE(stylus_->touchIsStylus(*injector_->touch(1)));
  EXPECT_FALSE(stylus_->sonarPen()->calibratingIdle());
  page->dismissed()();
  pen->setPressure(0);
  settle();
  const auto more = play("event 2\ntouch 2 began 80 50\n");
  stylus_->touchesBegan({injector_->touch(2)}, more[0], view_);
  EXPECT_FALSE(stylus_->touchIsStylus(*injector_->touch(2)));
  EXPECT_FALSE(stylus_->deck());
}

}  // namespace
