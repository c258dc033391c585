// The filter editor over a real canvas: the row it opens on, the list, the
// controls made from each filter's parameters and their value texts, the
// touch point and the edge clamp, and what Done, Off and Cancel leave on
// the canvas and its undo history.
#include <gtest/gtest.h>

#include "colorlayers/FilterTableViewController.h"
#include "colorlayers/LayerFilterRows.h"
#include "panels/IMSuperSlider.h"
#include "platform/coreimage/CIVector.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITableViewCell.h"
#include "tests/colorlayers/filter_editor_fixture.h"

namespace {

// Calls the editor's own handlers in place of taps and then reads back its controls, its filters,
// the canvas and the undo history. The stored "imageFilter" number decides the row an editor
// starts on, so a test that needs a certain start sets it before open(); setFilter changes the row
// afterwards. Done and Cancel are followed by settleUntilClosed, and only then are the canvas, the
// pins and the stored row compared with what was recorded earlier. Tests that change the
// process-wide filter registry are kept in suites of their own, because the others count on the
// built-in filters.
std::vector<std::string> editor_texts(const std::shared_ptr<UIView>& panel) {
  std::vector<std::string> texts;
  for (const auto& v : panel->subviews())
    if (auto b = std::dynamic_pointer_cast<UIButton>(v)) texts.push_back(b->titleLabel()->text());
  return texts;
}

// Matches a whole text, so "0.5" does not find "0.50".
bool editor_has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(FilterEditorTest, OpensOnTheStoredRowOrOnColourAdjustment) {
  // Rows run from 0 to 33. A missing value, a number past the end such as 40 and a string such as
  // "5" all give row 1; only a number in range is used, and 33 is the last that is.
  const struct {
    NSAny stored;
    unsigned row;
  } cases[] = {{NSAny(), 1}, {NSAny(40.0), 1}, {NSAny(std::string("5")), 1}, {NSAny(5.0), 5}, {NSAny(33.0), 33}};
  for (const auto& c : cases) {
    NSUserDefaults::standardUserDefaults()->setObject(c.stored, "imageFilter");
    // A new controller for each case, with no view loaded: the row is known before the editor is
    // opened.
    EXPECT_EQ(LayerFilterViewController().imageFilter(), c.row);
  }
}

TEST_F(FilterEditorTest, ListMarksAndScrollsToTheCurrentRowAndChoosingOneInstallsIt) {
  drawLayers();
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(30.0), "imageFilter");
  open();
  editor_->filterTapped();
  auto list = std::dynamic_pointer_cast<FilterTableViewController>(editor_->popover()->contentViewController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->selected(), 30u);
  EXPECT_EQ(list->filterIds().size(), 34u);  // every built-in is registered here
  const auto& names = list->filterNames();
  EXPECT_EQ(names[4], "Comic Effect");  // "?" names read the registry's display names
  EXPECT_EQ(names[26], "Pixellate");
  EXPECT_EQ(names[30], "Sharpen");
  auto cell = list->tableView()->cellForRowAtIndexPath({0, 30});
  ASSERT_NE(cell, nullptr);  // scrolled into view
  EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryCheckmark);
  // Calls the delegate directly, as a tap on section 0, row 12 would. The checks below need this
  // one call to install the filter, retitle the button and dismiss the popover.
  list->tableView()->delegate()->didSelectRowAtIndexPath(*list->tableView(), {0, 12});
  EXPECT_EQ(editor_->imageFilter(), 12u);
  EXPECT_EQ(editor_->filters()[0].name(), "CIGaussianBlur");
  EXPECT_EQ(editor_->filterButton()->titleLabel()->text(), "\u25BC Gaussian Blur");
  EXPECT_EQ(editor_->popover(), nullptr);
}

TEST_F(FilterEditorTest, ControlsFollowTheParameters) {
  drawLayers();
  open();
  struct Case {
    unsigned row;
    bool hint;
    std::vector<std::string> texts;  // among the panel's texts
    size_t switches, sliders;
  };
  // The texts are only a subset of what the panel shows, so the empty list for row 16 proves
  // nothing by itself; its zero counts and the superview check below do the work.
  const Case cases[] = {
      {1, false, {"Hue", "Saturation", "Brightness", "Contrast"}, 0, 4},
      {10, false, {"Exposure", "0.50"}, 0, 1},
      {15, false, {"Highlights", "Shadows", "Radius"}, 0, 3},
      {25, true, {"Touch canvas to adjust filter's center point", "Radius", "Scale", "300"}, 0, 2},
      {26, false, {"Hexagonal"}, 1, 1},
      {17, true, {"Size", "Decay", "700", "1.00", "Rotation"}, 0, 3},
      {16, false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // One editor goes through all the rows, so a control left over from the row before would upset
    // the counts.
    editor_->setFilter(c.row);
    const auto texts = editor_texts(editor_->controlsView());
    for (const std::string& t : c.texts) EXPECT_TRUE(editor_has(texts, t)) << t;
    EXPECT_EQ(editor_->centerHint() != nullptr, c.hint);
    size_t switches = 0, sliders = 0;
    for (const auto& v : editor_->controlsView()->subviews()) {
      // The comparison adds 1 for a match and 0 otherwise.
      switches += std::dynamic_pointer_cast<UISwitch>(v) != nullptr;
      sliders += std::dynamic_pointer_cast<IMSuperSlider>(v) != nullptr;
    }
    EXPECT_EQ(switches, c.switches);
    EXPECT_EQ(sliders, c.sliders);
    // There is one attribute for each switch or slider, and the hint for the centre point adds
    // none: row 25 shows the hint and has two attributes for its two sliders.
    EXPECT_EQ(editor_->attributes().size(), c.switches + c.sliders);
    // The panel is taken out of its parent when there is nothing to show. Row 16 has no hint,
    // switch or slider, so it is the one case here without a superview.
    EXPECT_EQ(editor_->controlsView()->superview() != nullptr, c.hint || c.switches + c.sliders > 0);
  }
  // Kaleidoscope starts at size 700 and decay 1.
  editor_->setFilter(17);
  // Reads the filter itself, since the texts checked above would look right even if the values had
  // never reached it.
  EXPECT_EQ(editor_->filters()[0].valueForKey("inputSize").doubleValue(), 700);
  EXPECT_EQ(editor_->filters()[0].valueForKey("inputDecay").doubleValue(), 1);
}

TEST_F(FilterEditorTest, ValueTexts) {
  // Angles are held in radians and shown in whole degrees: 1.5708 × 180 / π is about 90.0002,
  // shown as "90". Other values lose decimals as they grow, 0.5 giving "0.50" and 12.34 giving
  // "12.3". The key matters too: 12.7 under "Radius" is rounded to "13" instead of keeping a
  // decimal.
  const struct {
    double value;
    const char* key;
    const char* text;
  } cases[] = {{1.5708, "inputAngle", "90"}, {-0.7854, "inputAcuteAngle", "-45"}, {0.5, "inputScale", "0.50"},
               {12.34, "inputScale", "12.3"}, {250, "inputSize", "250"}, {12.7, "Radius", "13"},
               {-3.25, "inputEV", "-3.25"}};
  for (const auto& c : cases) EXPECT_EQ(LayerFilterViewController::stringForValue(c.value, c.key), c.text) << c.value;
}

TEST_F(FilterEditorTest, SizeSliderReachesTheCanvasLongerSide) {
  canvas_->newSketch(CGSizeMake(3000, 2000));
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(17.0), "imageFilter");
  // The image is only 64 × 48 on a 3000 × 2000 canvas, so a slider limit taken from the image
  // instead of the canvas would fail the check below.
  open(UIImage::imageWithCGImage(cg_image_from_native(std::vector<uint32_t>(64 * 48, 0xff808080u), 64, 48, true), 1));
  // When the key is missing, find returns end() and the index equals the size, which the next line
  // catches.
  const size_t i = size_t(std::find(editor_->attributes().begin(), editor_->attributes().end(), "inputSize") -
                          editor_->attributes().begin());
  ASSERT_LT(i, editor_->attributes().size());
  // A slider's tag is its index in attributes(), which is how the one for "inputSize" is picked
  // out.
  for (const auto& v : editor_->controlsView()->subviews())
    if (auto s = std::dynamic_pointer_cast<IMSuperSlider>(v); s && size_t(s->tag()) == i) {
      EXPECT_GE(s->maximumValue(), 3000);
      EXPECT_EQ(s->value(), 700);
    }
}

// A touch at a quarter of the preview's width and height from its top-left
// is (w/4, 3h/4) in the image (y upward). Gaussian blur, gloom and pinch
// read an edge-clamped image, so their edges stay opaque; motion blur
// (no clamp) fades at the edge.
TEST_F(FilterEditorTest, TouchSetsTheCentreAndBlursReadClampedEdges) {
  // The whole layer is opaque, so any transparency at the corner later must come from the filter.
  paint(*canvas_->getLayer(0), CGRectMake(0, 0, kWidth, kHeight), 0xff336699u);
  open();
  editor_->setFilter(25);
  const CGRect b = editor_->imageView()->imageView()->bounds();
  // For a 600 × 300 image this touch means the centre (150, 225): a quarter down from the top is
  // three quarters up from the bottom.
  editor_->imageView()->setCoordFromTouchPos(CGPointMake(b.size.width / 4, b.size.height / 4));
  EXPECT_TRUE(editor_->imageView()->needsUpdate());
  const CGSize size = editor_->image()->size();
  // The touch has only marked the preview so far. The centre is read from the filter after this
  // call, which builds the filter chain for the given size.
  editor_->imageView()->ciFilter(editor_->filters(), size);
  auto centre = CIVector::from(editor_->filters()[0].valueForKey("inputCenter"));
  ASSERT_NE(centre, nullptr);
  EXPECT_NEAR(centre->X(), size.width / 4, 1e-6);
  EXPECT_NEAR(centre->Y(), size.height * 3 / 4, 1e-6);
  for (const auto& [row, clamped] : std::vector<std::pair<unsigned, bool>>{{12, true}, {13, true}, {25, true}, {21, false}}) {
    editor_->setFilter(row);
    auto ctx = CIContext::contextWithOptions(NSAny());
    // Renders just the pixel at the origin, a corner of the image, where a blur without a clamp
    // mixes in the transparent surroundings.
    CGImageRef out = ctx->createCGImage(editor_->imageView()->ciFilter(editor_->filters(), size), CGRectMake(0, 0, 1, 1));
    ASSERT_NE(out, nullptr);
    // Alpha is the top byte of a native pixel, so a shift by 24 leaves it alone.
    const uint32_t corner = cg_image_native_pixels(out)[0];
    EXPECT_EQ((corner >> 24) == 255, clamped) << row;
  }
}

TEST_F(FilterEditorTest, DoneRecordsOneStepThatUndoTakesBack) {
  drawLayers();
  const CanvasRecord before = record_canvas(*canvas_);
  // An open editor holds one pin on the canvas. The count must rise by one after open() and return
  // to this value once the editor has closed.
  const int32_t pins = canvas_->pinCount();
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(16.0), "imageFilter");
  open();
  EXPECT_EQ(canvas_->pinCount(), pins + 1);
  editor_->doneTapped();
  // The result is applied through queued work, so the canvas and history are read only after the
  // editor has gone.
  settleUntilClosed();
  EXPECT_FALSE(editorShown());
  EXPECT_EQ(topUndoText(), "Invert filter");
  EXPECT_FALSE(record_canvas(*canvas_) == before);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("imageFilter").doubleValue(), 16);
  EXPECT_EQ(canvas_->pinCount(), pins);
  canvas_->undo();
  // Compares the full record and not just the undo count, so a step that restored only part of the
  // canvas would fail.
  EXPECT_TRUE(record_canvas(*canvas_) == before) << record_diff(before, record_canvas(*canvas_));
}

TEST_F(FilterEditorTest, OffAndCancelLeaveTheLayer) {
  drawLayers();
  const CanvasRecord before = record_canvas(*canvas_);
  const size_t undos = tra_manager_get_undo_count(history());
  const int32_t pins = canvas_->pinCount();
  // Both ways out leave the canvas alone and differ in the stored row: Off followed by Done keeps
  // the newly chosen 29, while Cancel leaves the earlier 12.
  const struct {
    const char* name;
    std::function<void(LayerFilterViewController&)> close;
    bool stored;
  } cases[] = {
      {"off", [](LayerFilterViewController& e) { e.toggleTapped(); e.doneTapped(); }, true},
      {"cancel", [](LayerFilterViewController& e) { e.cancelTapped(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NSUserDefaults::standardUserDefaults()->setObject(NSAny(12.0), "imageFilter");
    open();
    editor_->setFilter(29);
    if (std::string(c.name) == "off") {
      EXPECT_EQ(editor_->toggleButton()->title(), "On");
    }
    c.close(*editor_);
    if (std::string(c.name) == "off") {
      EXPECT_EQ(editor_->toggleButton()->title(), "Off");
    }
    // The first editor must be gone before the next turn of the loop, which presents another from
    // the same root controller.
    settleUntilClosed();
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(tra_manager_get_undo_count(history()), undos);
    EXPECT_TRUE(record_canvas(*canvas_) == before);
    EXPECT_EQ(canvas_->pinCount(), pins);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("imageFilter").doubleValue(), c.stored ? 29 : 12);
  }
}

// A filter whose result is empty (as when memory runs out): the editor
// closes, nothing reaches the canvas and an alert says so. (Own suite: it
// replaces a built-in in the process-wide registry.)
class FilterEditorNoResult : public FilterEditorTest {};

class no_result_filter : public CIFilter {
 public:
  // The display name is given so that the filter still has a title, and the category list is
  // empty.
  NSAny attributes() const override {
    return NSAny::dictionary({{kCIAttributeFilterDisplayName, "Sepia Tone"}, {kCIAttributeFilterCategories, NSAny::array()}});
  }
  CIImageRef outputImage() const override { return nullptr; }
};

TEST_F(FilterEditorNoResult, AnEmptyResultNeverReachesTheCanvas) {
  // Must come before open(), which creates the filter for the stored row 29; an editor opened
  // earlier would already hold the built-in one.
  CIFilter::registerFilterName("CISepiaTone", [] { return std::make_shared<no_result_filter>(); },
                               no_result_filter().attributes());
  drawLayers();
  const CanvasRecord before = record_canvas(*canvas_);
  const int32_t pins = canvas_->pinCount();
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(29.0), "imageFilter");
  open();
  editor_->doneTapped();
  settleUntilClosed();
  // Compared with zero rather than an earlier count, so the test also relies on drawLayers leaving
  // the history empty.
  EXPECT_EQ(tra_manager_get_undo_count(history()), 0u);
  EXPECT_TRUE(record_canvas(*canvas_) == before);
  EXPECT_EQ(canvas_->pinCount(), pins);
  // settleUntilClosed also stops when an alert is presented, so what the root controller shows now
  // should be that alert and not the editor.
  auto top = window_->rootViewController()->presentedViewController();
  EXPECT_NE(std::dynamic_pointer_cast<UIAlertController>(top), nullptr);
}

// Blur radius changes that keep the whole number (from the default 10)
// mark nothing; a new whole number marks the preview for the timer.
TEST_F(FilterEditorTest, BlurRadiusWithinOneWholeNumberRendersNothing) {
  drawLayers();
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(3.0), "imageFilter");
  open();
  std::shared_ptr<IMSuperSlider> radius;
  // Keeps the last slider found; the assertion on its attribute below makes sure that it is the
  // radius.
  for (const auto& v : editor_->controlsView()->subviews())
    if (auto s = std::dynamic_pointer_cast<IMSuperSlider>(v)) radius = s;
  ASSERT_NE(radius, nullptr);
  ASSERT_EQ(editor_->attributes()[size_t(radius->tag())], "Radius");
  // The label rounds while the mark goes by the whole part. 10.7 reads "11" but is still 10, so
  // nothing is marked; 11.1 moves to 11 and marks; 11.9 reads "12" and stays at 11; 3.0 marks
  // again. Each step is judged against the one before, so their order matters.
  const struct {
    float value;
    bool marks;
    const char* text;
  } steps[] = {{10.2f, false, "10"}, {10.7f, false, "11"}, {11.1f, true, "11"}, {11.9f, false, "12"}, {3.0f, true, "3"}};
  for (const auto& s : steps) {
    // Cleared before each step, or a mark from an earlier one would be taken for this one's.
    editor_->imageView()->setNeedsUpdate(false);
    radius->setValue(s.value);
    // The handler is called by hand after the value is set, standing in for the slider's own
    // event.
    editor_->valueChanged(*radius);
    EXPECT_EQ(editor_->imageView()->needsUpdate(), s.marks) << s.value;
    EXPECT_EQ(editor_->valueLabels()[size_t(radius->tag())]->titleLabel()->text(), s.text) << s.value;
  }
}

}  // namespace

namespace {

// Builds a fresh list each time, so it sees the registry and device profile as they are now. No
// window shows it, so loading and appearing are called by hand before the names are read.
std::vector<std::string> list_names() {
  auto list = FilterTableViewController::make();
  list->loadViewIfNeeded();
  list->viewWillAppear(false);
  return list->filterNames();
}

// A row appears only when the registry lists its filter; before system 9
// "Edges" is missing and "?" names lose the "?". (Own suite: it changes the
// process-wide registry.)
TEST(FilterListRegistry, RowsFollowTheRegistryAndTheSystemVersion) {
  // This is a plain TEST with no fixture to set up the thread for it.
  im_set_main_thread();
  const auto all = list_names();
  EXPECT_EQ(all.size(), 34u);
  EXPECT_NE(std::find(all.begin(), all.end(), "Bloom"), all.end());
  CIFilter::unregisterFilterName("CIBloom");
  CIFilter::unregisterFilterName("CIEdgeWork");  // "Edges" needs it
  const auto fewer = list_names();
  // Two rows fewer than the 34 above, one for each filter just removed.
  EXPECT_EQ(fewer.size(), 32u);
  EXPECT_EQ(std::find(fewer.begin(), fewer.end(), "Bloom"), fewer.end());
  EXPECT_EQ(std::find(fewer.begin(), fewer.end(), "Edges"), fewer.end());
  // A copy of a ready-made profile in which only the system version is changed.
  ImDeviceProfile old = im_device_pad_mini();
  old.systemVersion = "8.4";
  im_device_set_profile(old);
  const auto older = list_names();
  EXPECT_EQ(older.size(), 32u);  // no Bloom (unregistered), no Edges (system 8)
  // On this version the list shows its own wording, "Comic" and "Pixelate", where the registry's
  // names are "Comic Effect" and "Pixellate".
  EXPECT_NE(std::find(older.begin(), older.end(), "Comic"), older.end());
  EXPECT_NE(std::find(older.begin(), older.end(), "Pixelate"), older.end());
  EXPECT_NE(std::find(older.begin(), older.end(), "Color adjustment"), older.end());
  // The profile holds for the whole process and there is no TearDown here, so it is put back by
  // hand.
  im_device_reset_profile();
}

}  // namespace
