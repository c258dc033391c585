// The drawing script reader: strokes split by control lines, control
// values, and rejected scripts.
#include <gtest/gtest.h>

#include <set>

#include "app/MainJobScript.h"
#include "canvas/SketchView.h"
#include "tests/support/test_support.h"

namespace {

TEST(MainJobScript, ControlLinesSplitStrokesAndCarryTheirValues) {
  std::vector<MainJobStep> steps;
  std::string error;
  ASSERT_TRUE(main_job_script_parse(
      "{\"do\": \"layer\", \"index\": 2, \"name\": \"Ink\", \"opacity\": 0.5, \"visible\": false}\n"
      "{\"do\": \"tool\", \"tool\": \"eraser\", \"size\": 12}\n"
      "{\"x\": 1, \"y\": 2, \"t\": 0}\n"
      "{\"x\": 3, \"y\": 4, \"t\": 0.1, \"pressure\": 0.5}\n"
      "\n"
      "{\"do\": \"stroke\"}\n"
      "{\"x\": 5, \"y\": 6, \"t\": 0.2}\n"
      "{\"do\": \"color\", \"color\": \"#ff8000\"}\n"
      "{\"do\": \"undo\"}\r\n"
      "{\"do\": \"redo\"}\n",
      &steps, &error))
      << error;
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[0].kind, MainJobStep::kLayer);
  EXPECT_EQ(steps[0].layer, 2u);
  EXPECT_EQ(steps[0].name, "Ink");
  EXPECT_EQ(steps[0].opacity, 0.5f);
  EXPECT_EQ(steps[0].visible, false);
  EXPECT_EQ(steps[1].kind, MainJobStep::kTool);
  EXPECT_EQ(steps[1].tool, SketchView::kToolEraser);
  EXPECT_EQ(steps[1].size, 12.0f);
  EXPECT_EQ(steps[2].kind, MainJobStep::kStroke);
  EXPECT_EQ(steps[2].line, 3u);
  ASSERT_EQ(steps[2].samples.size(), 2u);
  EXPECT_EQ(steps[2].samples[1].pressure, 0.5f);
  EXPECT_EQ(steps[3].kind, MainJobStep::kStroke);  // "stroke" split the samples
  EXPECT_EQ(steps[3].samples.size(), 1u);
  EXPECT_EQ(steps[4].kind, MainJobStep::kColor);
  EXPECT_FLOAT_EQ(steps[4].red, 1.0f);
  EXPECT_FLOAT_EQ(steps[4].green, 128 / 255.0f);
  EXPECT_FLOAT_EQ(steps[4].blue, 0.0f);
  EXPECT_EQ(steps[5].kind, MainJobStep::kUndo);
  EXPECT_EQ(steps[6].kind, MainJobStep::kRedo);
  EXPECT_FALSE(steps[1].name.has_value());
}

TEST(MainJobScript, RejectsBadLinesWithTheirNumber) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"{\"do\": \"jump\"}\n", "line 1"},
      {"{\"do\": 3}\n", "line 1"},
      {"{\"do\": \"tool\", \"tool\": \"laser\"}\n", "line 1"},
      {"{\"do\": \"tool\", \"tool\": \"pen\", \"size\": 0}\n", "line 1"},
      {"{\"do\": \"color\", \"color\": \"#12345\"}\n", "line 1"},
      {"{\"do\": \"color\", \"color\": \"#12345g\"}\n", "line 1"},
      {"{\"do\": \"layer\", \"index\": 256}\n", "line 1"},
      {"{\"do\": \"layer\", \"index\": 1.5}\n", "line 1"},
      {"{\"do\": \"layer\", \"index\": 1, \"opacity\": 2}\n", "line 1"},
      {"{\"do\": \"layer\", \"index\": 1, \"visible\": 1}\n", "line 1"},
      {"{\"do\": \"layer\", \"index\": 1, \"name\": 7}\n", "line 1"},
      // Time never goes back, not even across strokes.
      {"{\"x\": 1, \"y\": 2, \"t\": 1}\n{\"do\": \"undo\"}\n{\"x\": 1, \"y\": 2, \"t\": 0}\n", "line 3"},
      {"{\"x\": 1, \"y\": 2}\n", "line 1"},
      {"{\"do\": \"undo\"}\n[1]\n", "line 2"},
  };
  for (const auto& c : cases) {
    std::vector<MainJobStep> steps;
    std::string error;
    EXPECT_FALSE(main_job_script_parse(c.text, &steps, &error)) << c.text;
    EXPECT_NE(error.find(c.line), std::string::npos) << c.text << ": " << error;
    EXPECT_TRUE(steps.empty());
  }
}

TEST(MainJobScript, ShippedScriptUsesTheMainTools) {
  std::vector<MainJobStep> steps;
  std::string error;
  ASSERT_TRUE(main_job_script_load((inkmoor_test::sourceDir() / "resources/strokes/main-job.jsonl").string(), &steps,
                                   &error))
      << error;
  std::set<int64_t> tools;
  int strokes = 0, undos = 0, redos = 0;
  for (const auto& s : steps) {
    if (s.kind == MainJobStep::kTool) tools.insert(s.tool);
    strokes += s.kind == MainJobStep::kStroke;
    undos += s.kind == MainJobStep::kUndo;
    redos += s.kind == MainJobStep::kRedo;
  }
  EXPECT_EQ(tools, (std::set<int64_t>{SketchView::kToolBrush, SketchView::kToolEraser, SketchView::kToolPen,
                                      SketchView::kToolFill}));
  EXPECT_GT(strokes, 5);
  EXPECT_GE(undos, 1);
  EXPECT_GE(redos, 1);
  EXPECT_FALSE(main_job_script_load("/nonexistent/x.jsonl", &steps, &error));
}

}  // namespace
