#pragma once
// What the pen tests share: a pen tool on the test canvas, pens whose lines
// and discs are recorded as they are queued (and still drawn), and a
// stand-in stylus for the pens that ask whether pressure comes from one.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brushes/pens/BrushPen.h"
#include "brushes/pens/Pen.h"
#include "brushes/pens/pen_stylus.h"
#include "brushes/settings/BrushPenSettings.h"
#include "tests/brushes/tools/tool_fixture.h"

struct RecordedLine {
  br_float2 a, b;
  float alpha, width;
};
struct RecordedDisc {
  br_float2 centre;
  float radius, alpha;
};

template <class P>
class Recorded : public P {
 public:
  std::vector<RecordedLine> lines;
  std::vector<RecordedDisc> discs;

  // Makes the pen for a tool (which then holds it only weakly).
  static std::shared_ptr<Recorded> make(const std::shared_ptr<BrushPen>& tool) {
    auto pen = std::make_shared<Recorded>();
    pen->setBrush(tool);
    return pen;
  }

 protected:
  CGRect drawLine(br_float2 a, br_float2 b, float alpha, float width) override {
    lines.push_back({a, b, alpha, width});
    return P::drawLine(a, b, alpha, width);
  }
  CGRect drawDisc(br_float2 c, float radius, float alpha) override {
    discs.push_back({c, radius, alpha});
    return P::drawDisc(c, radius, alpha);
  }
};

// Installs a stylus with the given answers for the scope's lifetime.
class StylusScope {
 public:
  explicit StylusScope(bool pressureActive, bool available = true) {
    auto s = std::make_shared<Fixed>();
    s->active = pressureActive;
    s->available = available;
    pen_stylus_set(s);
  }
  ~StylusScope() { pen_stylus_set(nullptr); }
  StylusScope(const StylusScope&) = delete;
  StylusScope& operator=(const StylusScope&) = delete;

 private:
  struct Fixed : PenStylus {
    bool active = false, available = false;
    bool pressureActive() const override { return active; }
    bool stylusAvailable() const override { return available; }
  };
};

// A pen tool drawing with the canvas's stroke parameters; whatever a test
// leaves queued is drawn before the canvas goes.
class PenTest : public tools_test::CanvasTest {
 protected:
  using Values = std::initializer_list<std::pair<std::string, NSAny>>;

  void SetUp() override {
    CanvasTest::SetUp();
    tool = BrushPen::create();
    tool->setStrokeParams(params);
  }
  void TearDown() override {
    vec->flush();
    stage->clear();
    CanvasTest::TearDown();
  }
  // The tool's pen after a preset of the algorithm and size.
  template <class P>
  std::shared_ptr<P> choose(const char* algorithm, float size, Values values = {}) {
    NSAny preset = NSAny::dictionary({{"algorithm", algorithm}, {"size", size}});
    for (const auto& [k, v] : values) preset.setObject(v, k);
    tool->settings()->loadSettingsFromDictionary(preset);
    auto pen = std::dynamic_pointer_cast<P>(tool->pen());
    EXPECT_NE(pen, nullptr) << algorithm;
    return pen;
  }
  // A recorded pen of the class for the tool at the size (the tool keeps
  // its own pen; this one only reads the tool's settings and parameters).
  template <class P>
  std::shared_ptr<Recorded<P>> make(float size, Values values = {}) {
    tool->settings()->setSizeMin(0.5f, 500);
    tool->settings()->setSize(size);
    auto pen = Recorded<P>::make(tool);
    for (const auto& [k, v] : values) pen->getValues().setObject(v, k);
    return pen;
  }

  std::shared_ptr<BrushPen> tool;
};
