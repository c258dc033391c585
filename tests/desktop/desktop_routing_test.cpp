// Every touch sequence on the working area draws, moves the canvas or is
// swallowed, never two of these; a cancelled touch leaves no half stroke
// and does not block the next one.
#include "canvas/tra_manager.h"
#include "desktop/IMDesktopView.h"
#include "tests/desktop/desktop_touch_fixture.h"

namespace {

// A finger stroke along y = 30 (short: 20 points; long: 150 points, past
// the point where a stroke can still give way) and a pencil stroke along
// y = 200.
const std::string kShortStroke = "d1 20 30; m1 30 30; m1 40 30";
const std::string kLongStroke = "d1 20 30; m1 60 30; m1 100 30; m1 140 30; m1 170 30";
const std::string kPencilStroke = "p5 20 200; m5 60 200; m5 100 200; m5 140 200; u5 140 200";

struct RoutingCase {
  const char* name;
  std::string script;
  size_t steps;            // undo steps recorded
  bool moved;              // the canvas transform changed
  int fingerLine;          // 1: the finger's line y = 30 is painted, 0: blank, -1: not checked
  const char* message;     // the one message posted, or none
  bool ignoreGestures = false;
  bool stylusAvailable = true;
};

TEST_F(DesktopTouchTest, EachSequenceDrawsMovesOrIsSwallowed) {
  const RoutingCase cases[] = {
      {"one finger draws one step", kLongStroke + "; u1 170 30", 1, false, 1, nullptr},
      {"a second finger early cancels the stroke and transforms",
       kShortStroke + "; d2 200 100; m1 10 30 & m2 260 120; u1 10 30 & u2 260 120", 0, true, 0, nullptr},
      {"a second finger late is ignored", kLongStroke + "; d2 200 100; m2 260 120; u2 260 120; u1 170 30", 1, false,
       1, nullptr},
      {"three fingers with a stylus available are swallowed until all lift",
       "d1 100 100 & d2 150 100 & d3 200 100; m1 120 150 & m2 170 150; u3 200 100; m1 20 30 & m2 150 30; "
       "u1 20 30 & u2 150 30",
       0, false, 0, nullptr},
      {"three fingers without a stylus draw with the first",
       "d1 20 30 & d2 150 100 & d3 200 100; m1 60 30 & m2 170 150; u1 60 30 & u2 170 150 & u3 200 100", 1, false, 1,
       nullptr, false, false},
      {"after three fingers lift, one finger draws again",
       "d1 100 100 & d2 150 100 & d3 200 100; u1 100 100 & u2 150 100 & u3 200 100; " + kLongStroke + "; u1 170 30",
       1, false, 1, nullptr},
      {"a moving pencil takes over a finger stroke",
       kLongStroke + "; p5 20 200; m5 60 200; m5 100 200; u5 100 200; u1 170 30", 1, false, 0, nullptr},
      {"a finger stroke ending 0.4 s after a pencil stroke is dropped", kPencilStroke + "; " + kShortStroke + "; w0.38; u1 40 30", 1,
       false, 0, nullptr},
      {"a finger stroke ending 0.6 s after a pencil stroke stays", kPencilStroke + "; " + kShortStroke + "; w0.58; u1 40 30", 2,
       false, 1, nullptr},
      {"a palm in a transform puts the canvas back",
       "d1 100 100 & d2 200 100; m1 80 100 & m2 240 110; m1 70 100 r90; m1 60 90 & m2 250 120; u1 60 90 & u2 250 120",
       0, false, 0, nullptr},
      {"ignored gestures post a message instead of a transform",
       "d1 100 100 & d2 200 100; m1 80 100 & m2 240 110; u1 80 100 & u2 240 110", 0, false, 0,
       "Ignoring touches for stylus", true},
      {"after a cancelled stroke the next finger draws", kShortStroke + "; c1 40 30; " + kLongStroke + "; u1 170 30", 1,
       false, 1, nullptr},
      {"a cancelled long stroke is kept and the next finger draws",
       kLongStroke + "; c1 170 30; d1 20 100; m1 60 100; m1 100 100; u1 100 100", 2, false, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    canvas_->newSketch(CGSizeMake(kWidth, kHeight));
    canvas_->setTransform(CGAffineTransformIdentity);
    turn();
    messages_.clear();
    auto stylus = IMStylus::shared();
    stylus->defaultsChanged();
    stylus->setStylusAvailable(c.stylusAvailable);
    stylus->setState(c.ignoreGestures ? IMStylusStatePencil : IMStylusStateNone);
    stylus->setIgnoreGestures(c.ignoreGestures);
    const CGAffineTransform before = canvas_->transform();
    script(c.script);
    EXPECT_EQ(steps(), c.steps);
    EXPECT_FALSE(canvas_->strokeInProgress());
    EXPECT_EQ(desktop_->inputState(), IMDesktopView::kIdle);
    EXPECT_FALSE(desktop_->touchDrawing());
    EXPECT_EQ(!CGAffineTransformEqualToTransform(before, canvas_->transform()), c.moved);
    if (c.fingerLine >= 0) {
      EXPECT_EQ(layerPixel(30, 30) != 0, c.fingerLine == 1);
    }
    EXPECT_EQ(messages_, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    desktop_->removeAllTouchesFromCache();
    // Every recorded step is a stroke's "layer-rect".
    if (c.steps) {
      EXPECT_EQ(topUndoName(), "layer-rect");
    }
  }
}

}  // namespace
