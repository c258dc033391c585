// The canvas's undo commands, reached through the operations that record
// them: every step undoes to exactly the layers it found and redoes to
// exactly the layers it left, however often; runs of property changes fold
// into one step; strokes record only their rectangle.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "canvas/SketchViewCommands.h"
#include "canvas/SketchViewHost.h"
#include "platform/base/im_clock.h"
#include "platform/foundation/ns_date.h"
#include "platform/cg/cg_image.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "tests/canvas/sketch_view_undo_fixture.h"

namespace {

// A text layer's data as the text tool records it (JSON of its dictionary).
std::string text_json(const char* text, double x) {
  // x is the fifth of the six Transform entries: text_json("Hi", 150) gives 1, 0, 0, 1, 150, 120.
  // Calls with another x differ in the transform as well as in the wording.
  return NSJSONSerialization::stringWithJSONObject(NSAny::dictionary(
      {{"Text", NSAny(text)},
       {"Width", NSAny(180.0)},
       {"Height", NSAny(60.0)},
       {"FontSize", NSAny(30.0)},
       {"Transform", NSAny::array({1.0, 0.0, 0.0, 1.0, x, 120.0})}}));
}

// With overwrite true the text goes into the given layer. With false it lands in a new one above
// it: layer 1 of 5 gives a text layer at index 2 and a count of 6, as the "add text layer" case
// expects.
tra_action* add_text_action(uint32_t layer, bool overwrite, const std::string& json) {
  tra_action* a = tra_action_create("layer-add-text");
  tra_action_set_int(a, "layer", int32_t(layer));
  tra_action_set_bool(a, "overwrite", overwrite);
  tra_action_set_string(a, "data", json.c_str());
  return a;
}

// time decides whether this edit folds into the step before it. The description counts layers from
// 1 while the stored index counts from 0, so layer 4 reads "Change layer 5 text".
tra_action* text_action(uint32_t layer, const std::string& json, double time) {
  tra_action* a = tra_action_create("layer-text");
  tra_action_set_desc(a, "Change layer %u text", layer + 1);
  tra_action_set_int(a, "layer", int32_t(layer));
  tra_action_set_double(a, "time", time);
  tra_action_set_string(a, "data", json.c_str());
  return a;
}

CGMutablePathRef ellipse(CGRect rect) {
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddEllipseInRect(path, nullptr, rect);
  return path;
}

// Fully opaque, so the colour values may use their whole range and still be valid premultiplied
// pixels. Both ramps wrap at 256: column 299 holds 43.
std::shared_ptr<UIImage> gradient_image(size_t w, size_t h) {
  std::vector<uint32_t> px(w * h);
  for (size_t y = 0; y < h; y++)
    for (size_t x = 0; x < w; x++) px[y * w + x] = 0xff000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8;
  return UIImage::imageWithCGImage(cg_image_from_native(px, w, h, true));
}

// One operation that must leave a single undo step. setup may be null, and its own steps are
// dropped before the first record. operation must change something that CanvasRecord sees, or the
// test fails.
struct CommandCase {
  const char* what;
  std::function<void(UndoTest&, SketchView&)> setup;  // after drawLayers, active layer 1
  std::function<void(UndoTest&, SketchView&)> operation;
  uint32_t layerCount;        // after the operation
  // The undone index is given separately because undo does not bring the old one back in every
  // case: after "add" it stays at 2, though it was 1 before.
  uint32_t active, undoneActive;  // the active layer after the operation and after its undo
};

// Every command the history runs, by name, through a wrapper around the
// canvas's own run functions.
using C = SketchViewCommands;
// tracking_run looks names up here, and the closing check of EveryStepUndoesAndRedoesExactly
// expects the same 21 names. A new command needs an entry here, a case that runs it and a name in
// that check.
const std::map<std::string, tra_run_fn> kRunFunctions = {
    {"canvas-resize", C::cmd_canvas_resize}, {"layer-add", C::cmd_layer_add},
    {"layer-add-text", C::cmd_layer_add_text}, {"layer-delete", C::cmd_layer_delete},
    {"layer-duplicate", C::cmd_layer_duplicate}, {"layer-blend", C::cmd_layer_blend},
    {"layer-color", C::cmd_layer_color}, {"layer-color-fill", C::cmd_layer_color_fill},
    {"layer-insert", C::cmd_layer_insert}, {"layer-merge", C::cmd_layer_merge},
    {"layer-merge-all", C::cmd_layer_merge_all}, {"layer-unmerge", C::cmd_layer_unmerge},
    {"layer-unmerge-a", C::cmd_layer_unmerge_a}, {"layer-move", C::cmd_layer_move},
    {"layer-name", C::cmd_layer_name}, {"layer-opacity", C::cmd_layer_opacity},
    {"layer-rect", C::cmd_layer_rect}, {"layer-set", C::cmd_layer_set},
    {"layer-text", C::cmd_layer_text}, {"layer-xform", C::cmd_layer_xform},
    {"selection-set", C::cmd_selection_set},
};
// Global because tracking_run is registered as a plain function and gets just the manager and the
// action. It gathers names over all cases of a test and is emptied in SetUp.
std::set<std::string> g_ran;

// Notes the name, then hands over to the canvas's own function and passes its result back
// unchanged. at() would throw for a name missing from the map, which SetUp rules out by
// registering just the names the map holds.
tra_action* tracking_run(tra_manager* manager, tra_action* action) {
  g_ran.insert(action->name);
  return kRunFunctions.at(action->name)(manager, action);
}

// Fixture whose history reports the commands it runs. run is made public because the lambdas in
// kCases sit outside the class. They cast UndoTest& down to this type, which holds as long as
// kCases is used from UndoCommands tests.
class UndoCommands : public UndoTest {
 public:
  using UndoTest::run;
  void SetUp() override {
    // The base SetUp comes first, as history() needs the canvas it creates.
    UndoTest::SetUp();
    g_ran.clear();
    for (const auto& [name, run] : kRunFunctions) tra_manager_register_command(history(), name.c_str(), tracking_run, nullptr);
  }
  void stroke(CGRect rect, bool staged, uint32_t seed) {
    if (staged) canvas_->undoStage();
    // Has to come before the paint, as it saves the pixels the stroke is about to cover. It gets
    // the rectangle with its fractions, while the paint gets whole pixels: 90.5 to 390.5 becomes
    // 90 to 391, which is 301 columns.
    canvas_->undoStore(rect, "Pen");
    paint_pattern(*canvas_->getLayer(canvas_->activeLayer()), CGRectIntegral(rect), seed);
  }
  void makeTextLayer(uint32_t index) {
    // Empties the layer so that the text replaces any drawing. The step that run adds stays in the
    // history, so a caller that counts steps clears the stack afterwards.
    canvas_->getLayer(index)->clear();
    canvas_->setActiveLayer(index);
    run(add_text_action(index, true, text_json("Hello", 200)));
  }
};

// The cases start from five layers with layer 1 active unless setup picks another. "move" ends
// with 5, 0, 1: taking layer 0 up to 3 slides the active layer down to index 0, and undo brings it
// back to 1. "delete" starts at index 3 of five layers and ends at 3 of four, so there the index
// stays put instead of following its layer down.
const CommandCase kCases[] = {
    {"add", nullptr, [](UndoTest&, SketchView& c) { c.addLayer(); }, 6, 2, 2},
    {"delete", [](UndoTest&, SketchView& c) { c.setActiveLayer(3); },
     [](UndoTest&, SketchView& c) { c.deleteLayer(1); }, 4, 3, 3},
    {"delete the top layer", nullptr, [](UndoTest&, SketchView& c) { c.deleteLayer(4); }, 4, 1, 1},
    {"duplicate", nullptr, [](UndoTest&, SketchView& c) { c.duplicateLayer(2); }, 6, 3, 3},
    {"blend", nullptr, [](UndoTest&, SketchView& c) { c.setBlendMode(5, 1); }, 5, 1, 1},
    {"colour tag", nullptr, [](UndoTest&, SketchView& c) { c.setColor("", 1); }, 5, 1, 1},
    {"colour fill", nullptr,
     [](UndoTest&, SketchView& c) { c.fillLayer(2, UIColor::colorWithRed(1, 0, 0, 1)); }, 5, 1, 1},
    {"merge down", [](UndoTest&, SketchView& c) { c.setActiveLayer(4); },
     [](UndoTest&, SketchView& c) { c.mergeLayerDown(2); }, 4, 3, 3},
    {"merge visible", [](UndoTest&, SketchView& c) { c.getLayer(4)->setBlendMode(IMLayerBlendOn); },
     [](UndoTest&, SketchView& c) { c.mergeLayersVisibleOnly(true); }, 5, 1, 1},
    {"merge all", nullptr, [](UndoTest&, SketchView& c) { c.mergeLayersVisibleOnly(false); }, 5, 1, 1},
    {"move", nullptr, [](UndoTest&, SketchView& c) { c.moveLayerFrom(0, 3, true); }, 5, 0, 1},
    {"name", nullptr, [](UndoTest&, SketchView& c) { c.setName(std::string(200, 'n'), 2); }, 5, 1, 1},
    {"opacity", nullptr, [](UndoTest&, SketchView& c) { c.setOpacity(0.25f, 0); }, 5, 1, 1},
    {"stroke", nullptr,
     [](UndoTest& t, SketchView&) { static_cast<UndoCommands&>(t).stroke(CGRectMake(90.5, 30, 300, 40), false, 9); },
     5, 1, 1},
    {"staged stroke", nullptr,
     [](UndoTest& t, SketchView&) { static_cast<UndoCommands&>(t).stroke(CGRectMake(-20, 250, 700, 90), true, 9); },
     5, 1, 1},
    {"small stroke", nullptr,
     [](UndoTest& t, SketchView&) { static_cast<UndoCommands&>(t).stroke(CGRectMake(250, 100, 20, 30), false, 5); },
     5, 1, 1},
    {"clear", nullptr, [](UndoTest&, SketchView& c) { c.clearLayer(1); }, 5, 1, 1},
    {"copy down", nullptr, [](UndoTest&, SketchView& c) { c.copyLayerDown(2); }, 5, 1, 1},
    {"load image", nullptr,
     [](UndoTest&, SketchView& c) { c.fillLayer(4, gradient_image(300, 150), false, false); }, 5, 1, 1},
    {"filter", nullptr,
     [](UndoTest&, SketchView& c) { c.filterLayer(1, gradient_image(600, 300)->CGImage(), "Blur"); }, 5, 1, 1},
    {"add text layer", nullptr,
     [](UndoTest& t, SketchView&) { static_cast<UndoCommands&>(t).run(add_text_action(1, false, text_json("Hi", 150))); },
     6, 2, 2},
    {"text into an empty layer", [](UndoTest&, SketchView& c) { c.setActiveLayer(4); },
     [](UndoTest& t, SketchView&) { static_cast<UndoCommands&>(t).run(add_text_action(4, true, text_json("Hi", 150))); },
     5, 4, 4},
    {"edit text", [](UndoTest& t, SketchView&) { static_cast<UndoCommands&>(t).makeTextLayer(4); },
     [](UndoTest& t, SketchView&) {
       // Wording and transform both differ from the "Hello" at 200 that makeTextLayer wrote. The
       // time of 100 has no earlier edit to be measured against, as the stack is emptied after
       // setup.
       static_cast<UndoCommands&>(t).run(text_action(4, text_json("Hello world", 260), 100));
     },
     5, 4, 4},
    {"transform",  // as the transform tool applies a layer transform
     [](UndoTest&, SketchView& c) { c.selection()->setPath(ellipse(CGRectMake(50, 50, 300, 200))); },
     [](UndoTest&, SketchView& c) {
       tra_action* a = tra_action_create("layer-xform");
       tra_action_set_desc(a, "Transform layer 2");
       tra_action_set_int(a, "layer", 1);
       // The old pixels and the old selection go into the action before either is touched; after
       // the paint and the clear below they could no longer be read.
       c.storeFullLayer(*c.getLayer(1), a, 0);
       // The ellipse must travel with the step, because the operation ends by clearing the
       // selection and the record taken beforehand includes its hash.
       c.selection()->storeToAction(a);
       // Unlike run, this hands the action itself to the history as the undo step, so it is not
       // destroyed here.
       tra_manager_push_undo(c.undoManager(), a);
       c.updateUndos();
       paint_pattern(*c.getLayer(1), CGRectMake(0, 0, 600, 300), 12);
       c.selection()->clear();
     },
     5, 1, 1},
    {"selection",  // as a selection command records itself
     [](UndoTest&, SketchView& c) { c.selection()->setPath(ellipse(CGRectMake(10, 10, 500, 250))); },
     [](UndoTest&, SketchView& c) {
       tra_action* a = tra_action_create("selection-set");
       tra_action_set_desc(a, "Invert selection");
       // Taken before invert, so the step holds the selection to go back to.
       c.selection()->storeToAction(a);
       tra_manager_push_undo(c.undoManager(), a);
       c.updateUndos();
       c.selection()->invert();
     },
     5, 1, 1},
    {"crop",  // as the canvas size operation crops to the selection
     nullptr,
     [](UndoTest& t, SketchView&) {
       // The crop spans x 200 to 500 and y 50 to 250, and width and height equal its size. The
       // test records the canvas right after run, without flushQueue or turn, so it counts on a
       // crop being finished when run returns.
       tra_action* a = tra_action_create("canvas-resize");
       tra_action_set_int(a, "filter", 5);
       tra_action_set_int(a, "width", 300);
       tra_action_set_int(a, "height", 200);
       // The first pair is spelled out so that the element type can be deduced from it; the bare
       // braces after it are then converted to that type.
       for (auto [key, v] : {std::pair{"crop_x", 200}, {"crop_y", 50}, {"crop_w", 300}, {"crop_h", 200}})
         tra_action_set_int(a, key, v);
       static_cast<UndoCommands&>(t).run(a);
     },
     5, 1, 1},
};

TEST_F(UndoCommands, EveryStepUndoesAndRedoesExactly) {
  for (const CommandCase& c : kCases) {
    SCOPED_TRACE(c.what);
    canvas_->newSketch(CGSizeMake(kWidth, kHeight));
    // Cases such as "transform" and "selection" end with their ellipse restored, and the next case
    // must not start with it.
    canvas_->selection()->clear();
    drawLayers();
    canvas_->setActiveLayer(1);
    if (c.setup) c.setup(*this, *canvas_);
    // Drops the steps of drawing and setup, so the count of 1 below belongs to the operation
    // alone.
    canvas_->clearUndoRedoStack();
    const CanvasRecord before = record_canvas(*canvas_);
    c.operation(*this, *canvas_);
    const CanvasRecord after = record_canvas(*canvas_);
    EXPECT_EQ(canvas_->layerCount(), c.layerCount);
    EXPECT_EQ(canvas_->activeLayer(), c.active);
    EXPECT_FALSE(after == before) << "the operation changed nothing";
    // A hard stop, since with another number of steps the undos below would compare the wrong
    // states and bury the cause.
    ASSERT_EQ(tra_manager_get_undo_count(history()), 1u);

    // The second round undoes a step that came from a redo, so an inverse that loses something on
    // the way shows here even if the first round passes.
    for (int round = 0; round < 2; round++) {
      canvas_->undo();
      EXPECT_TRUE(record_canvas(*canvas_) == before) << "undo " << round << ": " << record_diff(before, record_canvas(*canvas_));
      EXPECT_EQ(canvas_->activeLayer(), c.undoneActive);
      canvas_->redo();
      EXPECT_TRUE(record_canvas(*canvas_) == after) << "redo " << round << ": " << record_diff(after, record_canvas(*canvas_));
      EXPECT_EQ(canvas_->activeLayer(), c.active);
    }
    canvas_->undo();
    EXPECT_TRUE(record_canvas(*canvas_) == before) << record_diff(before, record_canvas(*canvas_));
  }
  // tracking_run filled this over all cases, their undos and their redos. Names such as
  // layer-insert and layer-unmerge appear in no action built in kCases, so the commands that
  // reverse others are covered too. The wrapper is registered once, in SetUp, so the check also
  // relies on newSketch keeping the registrations.
  EXPECT_EQ(g_ran, (std::set<std::string>{"canvas-resize", "layer-add", "layer-add-text", "layer-delete",
                                        "layer-duplicate", "layer-blend", "layer-color", "layer-color-fill",
                                        "layer-insert", "layer-merge", "layer-merge-all", "layer-unmerge",
                                        "layer-unmerge-a", "layer-move", "layer-name", "layer-opacity",
                                        "layer-rect", "layer-set", "layer-text", "layer-xform", "selection-set"}));
}

// ---- merges ----

struct MergeCase {
  const char* what;
  // step runs from 0 to 2 and must give a different value each time, or a fold could not be told
  // from a change that was dropped.
  std::function<void(SketchView&, uint32_t layer, int step)> change;
  // Turns the property into text, so that floats, names and tile hashes can be compared in the
  // same way.
  std::function<std::string(const IMLayer&)> value;
};

// Layer 2 starts at opacity 0.5 and blend 1, and the steps go to 0.9, 0.8, 0.7 and to 3, 4, 5, so
// no step matches the starting value. The fill case looks at tile 0 alone, which layer 2's strip
// from x = 240 to 280 reaches with 16 columns.
const MergeCase kMerges[] = {
    {"opacity", [](SketchView& c, uint32_t l, int k) { c.setOpacity(0.9f - 0.1f * k, l); },
     [](const IMLayer& l) { return std::to_string(l.opacity()); }},
    {"blend", [](SketchView& c, uint32_t l, int k) { c.setBlendMode(3 + k, l); },
     [](const IMLayer& l) { return std::to_string(l.blendMode()); }},
    {"name", [](SketchView& c, uint32_t l, int k) { c.setName("Name " + std::to_string(k), l); },
     [](const IMLayer& l) { return l.name().value_or("(none)"); }},
    {"colour tag", [](SketchView& c, uint32_t l, int k) { c.setColor("tag" + std::to_string(k), l); },
     [](const IMLayer& l) { return l.color().value_or("(none)"); }},
    {"colour fill", [](SketchView& c, uint32_t l, int k) { c.fillLayer(l, UIColor::colorWithRed(0.2 * k, 0, 1, 1)); },
     [](const IMLayer& l) { return std::to_string(tile_hashes(l)[0]); }},
};

TEST_F(UndoTest, RunsOfChangesToOneLayerFoldIntoOneStep) {
  for (const MergeCase& m : kMerges) {
    SCOPED_TRACE(m.what);
    canvas_->newSketch(CGSizeMake(kWidth, kHeight));
    drawLayers();
    canvas_->clearUndoRedoStack();
    const std::string first = m.value(*canvas_->getLayer(2)), other = m.value(*canvas_->getLayer(3));
    for (int k = 0; k < 3; k++) m.change(*canvas_, 2, k);
    EXPECT_EQ(tra_manager_get_undo_count(history()), 1u);
    canvas_->undo();
    // The folded step must keep the value from before the first change; landing on the value of
    // step 0 or 1 would mean that a later change had overwritten it.
    EXPECT_EQ(m.value(*canvas_->getLayer(2)), first);
    EXPECT_FALSE(canvas_->canUndo());

    // A change to layer 3 in between breaks the run.
    canvas_->clearUndoRedoStack();
    m.change(*canvas_, 2, 0);
    m.change(*canvas_, 3, 1);
    m.change(*canvas_, 2, 2);
    EXPECT_EQ(tra_manager_get_undo_count(history()), 3u);
    canvas_->undo();
    canvas_->undo();
    canvas_->undo();
    // The undos run newest first, so layer 2 passes through its step 0 value before it reaches the
    // original.
    EXPECT_EQ(m.value(*canvas_->getLayer(2)), first);
    EXPECT_EQ(m.value(*canvas_->getLayer(3)), other);
  }
}

TEST_F(UndoTest, TextEditsFoldWithinFifteenSecondsOfTheStepsFirstEdit) {
  auto clock = std::make_shared<ImVirtualClock>(5000);
  // The edits take their time from NSDate, which has to follow this clock for the test to control
  // the gaps between them.
  im_clock_set(clock);
  canvas_->getLayer(4)->clear();
  canvas_->setActiveLayer(4);
  run(add_text_action(4, true, text_json("A", 200)));
  const std::string original = record_layer(*canvas_->getLayer(4)).text;
  // Drops the step that added the text, so the counts below are of edits alone.
  canvas_->clearUndoRedoStack();
  auto edit = [&](const char* text) {
    run(text_action(4, text_json(text, 200), NSDate::timeIntervalSinceReferenceDate()));
  };
  edit("AB");
  clock->advance(10);
  edit("ABC");
  EXPECT_EQ(tra_manager_get_undo_count(history()), 1u);
  const std::string second = record_layer(*canvas_->getLayer(4)).text;
  // This is just 10 s after the latest edit, so a window measured from there would fold the next
  // edit too and leave a count of 1.
  clock->advance(10);  // 20 s after the step's first edit
  edit("ABCD");
  EXPECT_EQ(tra_manager_get_undo_count(history()), 2u);
  EXPECT_EQ(topUndoText(), "Change layer 5 text");
  canvas_->undo();
  // The first undo stops at the text of "ABC"; the next one takes back "AB" and "ABC" together.
  EXPECT_EQ(record_layer(*canvas_->getLayer(4)).text, second);
  canvas_->undo();
  EXPECT_EQ(record_layer(*canvas_->getLayer(4)).text, original);
  // The clock was set globally, so it is taken out again before other tests run.
  im_clock_set(nullptr);
}

// ---- strokes ----

// The stored "tiles" of the top step: which entries hold data.
std::vector<bool> stored_tiles(tra_manager* history) {
  size_t count = 0;
  uint64_t* lengths = nullptr;
  const uint8_t** blobs = nullptr;
  // The two arrays are freed here, while the bytes that blobs points to stay with the action. Both
  // pointers start as null, so the frees do nothing if the call fails, and the result is then
  // empty.
  EXPECT_EQ(tra_action_get_blob_array(tra_manager_top_undo(history), "tiles", &count, &lengths, &blobs), 1);
  std::vector<bool> filled;
  for (size_t i = 0; i < count; i++) filled.push_back(lengths[i] != 0);
  std::free(lengths);
  std::free(blobs);
  return filled;
}

TEST_F(UndoTest, AStrokeStepKeepsOnlyTheTilesItsRectangleMeets) {
  // On a layer with pixels everywhere, an entry without data means that the rectangle missed the
  // tile, not that the tile had nothing to store.
  drawLayers();
  canvas_->setActiveLayer(0);  // every tile drawn
  const CGRect rect = CGRectMake(300, 20, 100, 100);  // inside tile 1 of the 3 x 2 grid
  for (bool staged : {true, false}) {
    SCOPED_TRACE(staged ? "staged" : "not staged");
    if (staged) canvas_->undoStage();
    canvas_->undoStore(rect, "Smudge");
    EXPECT_EQ(topUndoName(), "layer-rect");
    EXPECT_EQ(topUndoText(), "Smudge");
    // The staged step lists all six tiles and fills entry 1, as x 300 to 400 lies in column 1 (256
    // to 511) and y 20 to 120 in row 0.
    const std::vector<bool> expected = staged ? std::vector<bool>{false, true, false, false, false, false}
                                              : std::vector<bool>{true};  // small form: the rectangle itself
    EXPECT_EQ(stored_tiles(history()), expected);
  }
  canvas_->undoStore(CGRectMake(200, 240, 300, 30), "Pen");  // tile form: columns 0 and 1 of both rows
  // x 200 to 500 crosses 256 but stops short of 512, and y 240 to 270 crosses 256, so entries 0,
  // 1, 3 and 4 are filled.
  EXPECT_EQ(stored_tiles(history()), (std::vector<bool>{true, true, false, true, true, false}));
}

TEST_F(UndoTest, UndoingAStrokeOnALayerEmptyAtItsStartClearsTheRectangle) {
  // Fractional edges make the painted area larger than the rectangle: 10.5 to 30.5 touches columns
  // 10 to 30, which is 21 of them. Undo has to clear the partly covered pixels too.
  const CGRect rects[] = {CGRectMake(10.5, 10.5, 20, 20), CGRectMake(200.25, 100, 300, 150.5)};
  for (bool staged : {true, false}) {
    for (CGRect rect : rects) {
      SCOPED_TRACE(std::string(staged ? "staged " : "") + std::to_string(rect.size.width));
      canvas_->setActiveLayer(4);
      if (staged) canvas_->undoStage();
      canvas_->undoStore(rect, "Pen");
      if (staged) {
        // The layer had no pixels to save, so the list has no entries and the undo cannot rely on
        // stored tiles to know what to clear.
        EXPECT_TRUE(stored_tiles(history()).empty());
      }
      paint_pattern(*canvas_->getLayer(4), CGRectIntegral(rect), 3);
      canvas_->undo();
      // A null rectangle means that no pixels are left, which also gives the next pass an empty
      // layer to start from.
      EXPECT_TRUE(CGRectIsNull(canvas_->getLayer(4)->getBounds())) << "stroke pixels left after undo";
    }
  }
  // Nothing is recorded for a rectangle off the canvas.
  canvas_->clearUndoRedoStack();
  canvas_->undoStage();
  // Ends at -10 in both directions, so it misses the canvas even when rounded outwards.
  canvas_->undoStore(CGRectMake(-50, -50, 40, 40), "Pen");
  EXPECT_FALSE(canvas_->canUndo());
}

// ---- canvas size ----

TEST_F(UndoTest, AResizeRunsOnTheSaveQueueAndItsUndoHoldsTheQueue) {
  std::vector<std::string> shown;
  std::vector<float> progress;
  int removed = 0;
  SketchViewHost::activityShow() = [&](const std::shared_ptr<UIView>&, const std::string& label, bool bar) {
    shown.push_back(label + (bar ? " [bar]" : ""));
  };
  SketchViewHost::activityProgress() = [&](float p) { progress.push_back(p); };
  SketchViewHost::activityRemove() = [&] { removed++; };
  std::vector<bool> suspendedAtNotice;
  // Notes whether the queue is held at the moment of the notice, which tells the two paths apart:
  // the resize posts with the queue running, its undo while the queue is suspended.
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMSketchResolutionNotification, NSAny(),
      [&](const NSNotification&) { suspendedAtNotice.push_back(canvas_->operationQueue()->isSuspended()); });
  drawLayers();
  canvas_->clearUndoRedoStack();
  const CanvasRecord before = record_canvas(*canvas_);

  tra_action* a = tra_action_create("canvas-resize");
  tra_action_set_int(a, "filter", 2);
  tra_action_set_int(a, "width", 300);
  tra_action_set_int(a, "height", 150);
  run(a);
  EXPECT_EQ(shown, (std::vector<std::string>{"Resizing... [bar]"}));
  // When run returns, the resize still has to be completed: flushQueue carries out the queue's
  // work, and turn lets the main thread finish it.
  canvas_->flushQueue();
  turn();
  EXPECT_EQ(canvas_->getCanvasSize().width, 300);
  EXPECT_EQ(canvas_->getLayer(0)->size().height, 150);
  // Index 255 lies far beyond the five layers of the sketch, and the layer it returns must take
  // the new width as well.
  EXPECT_EQ(canvas_->getLayer(255)->size().width, 300);
  // Has to stop the test, since back() on an empty vector is undefined.
  ASSERT_FALSE(progress.empty());
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(suspendedAtNotice, std::vector<bool>{false});
  EXPECT_EQ(topUndoText(), "Resize canvas");
  const CanvasRecord resized = record_canvas(*canvas_);

  canvas_->undo();
  // There is no flushQueue or turn before this check: the undo must be complete when it returns,
  // while the redo below goes through the queue again.
  EXPECT_TRUE(record_canvas(*canvas_) == before) << record_diff(before, record_canvas(*canvas_));
  EXPECT_EQ(suspendedAtNotice, (std::vector<bool>{false, true}));
  EXPECT_FALSE(canvas_->operationQueue()->isSuspended());
  canvas_->redo();
  canvas_->flushQueue();
  turn();
  EXPECT_TRUE(record_canvas(*canvas_) == resized) << record_diff(resized, record_canvas(*canvas_));

  // An undo between the queue's work and its finish on the main thread:
  // the late finish must not give the restored canvas the new size.
  canvas_->undo();
  canvas_->redo();
  canvas_->flushQueue();
  canvas_->undo();
  turn();
  EXPECT_TRUE(record_canvas(*canvas_) == before) << record_diff(before, record_canvas(*canvas_));
  // One for the first run and one for each of the two redos, including the redo that an undo
  // overtook; the undos add none.
  EXPECT_EQ(removed, 3);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  // The hooks refer to locals of this test, so they are cleared before those go out of scope.
  SketchViewHost::activityShow() = nullptr;
  SketchViewHost::activityProgress() = nullptr;
  SketchViewHost::activityRemove() = nullptr;
}

// ---- memory ----

TEST_F(UndoTest, TrimMemoryKeepsOnlyUnsavedBlobsOverTheResidentBudget) {
  set_memory_overrides(0, 1, 64);  // 1 MiB resident
  drawLayers();
  uint32_t state = 12345;
  std::vector<uint32_t> noise(size_t(kWidth) * size_t(kHeight));
  for (uint32_t& px : noise) {
    // An xorshift generator, whose state must not be 0 or it would stay 0. The fixed start makes
    // the noise the same in every run.
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    px = state | 0xff000000u;
  }
  for (uint32_t i = 0; i < 4; i++) canvas_->getLayer(i)->setBits(noise.data(), CGRectMake(0, 0, kWidth, kHeight));
  canvas_->clearUndoRedoStack();
  // Whole-layer copies of 720 KB that do not compress: two saved, two not.
  canvas_->clearLayer(0);
  canvas_->clearLayer(1);
  // A third step on top of the two clears, so that the later opacity change on the same layer has
  // something to fold into.
  canvas_->setOpacity(0.5f, 1);
  ASSERT_TRUE(tra_manager_store_bind(history(), (home_.path() / "actions.db").c_str()));
  // Gives the steps so far a non-zero aid; the checks below take aid == 0 to mean that a step is
  // not saved yet.
  ASSERT_TRUE(tra_manager_save(history(), true));
  canvas_->setOpacity(0.25f, 1);  // merges: the saved top step is read back into memory
  canvas_->clearLayer(2);
  // The two unsaved copies come to 1,440,000 bytes, above the budget of 1,048,576, so trimming
  // cannot reach the budget without losing pixels that the store does not hold.
  canvas_->clearLayer(3);
  // Set before the observer is added, so the single notice counted below comes from trimMemory.
  canvas_->getLayer(0)->setThumbnail(UIImage::imageWithCGImage(cg_image_from_native({0xff000000u}, 1, 1, true)));
  canvas_->setName("unsaved", 4);
  auto loupe = std::make_shared<UIView>(CGRectMake(0, 0, 128, 128));
  canvas_->addSubview(loupe);
  canvas_->setColorSampleView(loupe);
  std::vector<NSAny> thumbs;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMLayerLayerThumbChangeNotification, NSAny(), [&](const NSNotification& n) { thumbs.push_back(n.userInfo()); });
  bool resident = false;
  for (const tra_action* a : history()->undos) resident |= a->aid != 0 && a->bits != nullptr;
  // Without a saved step in memory, the check on saved blobs after trimMemory would pass with
  // nothing to drop.
  ASSERT_TRUE(resident) << "the merged step should have been read back";

  canvas_->trimMemory();
  size_t unsavedInMemory = 0;
  for (const tra_action* a : history()->undos) {
    EXPECT_TRUE(a->aid == 0 || a->bits == nullptr) << a->name << " kept its saved blob";
    unsavedInMemory += a->aid == 0 && a->bits != nullptr;
  }
  // These are the clears of layers 2 and 3 and the name change. The count of 6 adds the two saved
  // clears and the folded opacity step, as trimming drops blobs and not steps.
  EXPECT_EQ(unsavedInMemory, 3u);
  EXPECT_EQ(tra_manager_get_undo_count(history()), 6u);
  EXPECT_EQ(thumbs.size(), 1u);
  EXPECT_EQ(canvas_->getLayer(0)->thumbnail(), nullptr);
  EXPECT_EQ(canvas_->colorSampleView(), nullptr);
  // The loupe must be taken out of its parent as well as forgotten by the canvas; the local
  // pointer keeps it alive for this check.
  EXPECT_EQ(loupe->superview(), nullptr);
  EXPECT_TRUE(canvas_->unsavedChanges());
  // Every step still undoes, from the store where needed.
  while (canvas_->canUndo()) canvas_->undo();
  // drawLayers leaves the opacity of layer 1 alone, so the single folded step has to take back
  // both 0.5 and 0.25.
  EXPECT_EQ(canvas_->getLayer(1)->opacity(), 1.0f);
  EXPECT_EQ(canvas_->getLayer(1)->name(), std::optional<std::string>("Sky"));
  EXPECT_EQ(canvas_->getLayer(4)->name(), std::nullopt);
  // The observer writes to the local thumbs, so it has to go before the test returns.
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace
