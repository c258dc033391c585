// The layer operations as the layer panels use them: what each records in
// the history (or that it records nothing), selections limiting copy-down
// and clear, and the layer limit check after a load.
#include <functional>

#include "canvas/SketchViewCommands.h"
#include "canvas/SketchViewHost.h"
#include "documents/stats/SketchStats.h"
#include "platform/cg/cg_image.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "tests/canvas/sketch_view_undo_fixture.h"

namespace {

using LayerOps = UndoTest;

// A canvas whose layer count can be set as a load sets it.
class LoadedCanvas : public SketchView {
 public:
  using SketchView::SketchView;
  // Writes the field directly, so no layer operation runs and no step is recorded, and the count
  // can disagree with which slots hold pixels.
  void setLayerCount(uint32_t count) { _layerCount = count; }
};

// Reads the whole layer back row by row, so the pixel at x, y is at index y * width + x, which the
// loops below rely on.
std::vector<uint32_t> pixels(const IMLayer& layer) {
  std::vector<uint32_t> px(size_t(layer.size().width) * size_t(layer.size().height));
  layer.getBitsInRect(CGRectMake(0, 0, layer.size().width, layer.size().height), px.data());
  return px;
}

// Replaces the canvas's selection with one rectangle in canvas coordinates; the copy-down and
// clear that follow are limited by it.
void select_rect(SketchView& canvas, CGRect rect) {
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddRect(path, nullptr, rect);
  canvas.selection()->setPath(path);
}

// Each case starts from a new sketch, so one case cannot affect the next. A refused operation must
// leave no undo step, no unsaved change and an identical canvas record.
TEST_F(LayerOps, GuardedOperationsRecordNothing) {
  const struct {
    const char* what;
    uint32_t layers;
    std::function<void(SketchView&)> op;
  } kCases[] = {
      {"delete the only layer", 1, [](SketchView& c) { c.deleteLayer(0); }},
      {"merge layer 0 down", 5, [](SketchView& c) { c.mergeLayerDown(0); }},
      {"copy layer 0 down", 5, [](SketchView& c) { c.copyLayerDown(0); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    canvas_->newSketch(CGSizeMake(kWidth, kHeight));
    drawLayers();
    if (c.layers == 1) {
      canvas_->setActiveLayer(0);
      // The layers above slide down after each deletion, so index 1 is valid all four times: 5
      // layers become 4, 3, 2 and then 1.
      for (int i = 0; i < 4; i++) canvas_->deleteLayer(1);
      ASSERT_EQ(canvas_->layerCount(), 1u);
    }
    // The setup's own deletions record steps and mark the sketch as changed. Both are reset here,
    // or the checks after the operation would see the setup's traces.
    canvas_->clearUndoRedoStack();
    canvas_->setUnsavedChanges(false);
    const CanvasRecord before = record_canvas(*canvas_);
    c.op(*canvas_);
    EXPECT_FALSE(canvas_->canUndo());
    EXPECT_FALSE(canvas_->unsavedChanges());
    EXPECT_TRUE(record_canvas(*canvas_) == before) << record_diff(before, record_canvas(*canvas_));
  }
}

// The step named on top of the undo stack is the inverse of the operation: adding a layer leaves
// "layer-delete", deleting one leaves "layer-insert". The descriptions number layers from 1, so
// setOpacity on index 1 reads "layer 2".
TEST_F(LayerOps, EachOperationRecordsItsStepWithItsDescription) {
  drawLayers();
  const auto image = UIImage::imageWithCGImage(cg_image_from_native(std::vector<uint32_t>(60 * 30, 0xff00ff00u), 60, 30, true));
  const struct {
    std::function<void(SketchView&)> op;
    const char* step;
    const char* text;
  } kCases[] = {
      {[](SketchView& c) { c.addLayer(); }, "layer-delete", "New layer"},
      {[](SketchView& c) { c.deleteLayer(2); }, "layer-insert", "Delete layer"},
      {[](SketchView& c) { c.duplicateLayer(1); }, "layer-delete", "Duplicate layer"},
      {[](SketchView& c) { c.mergeLayerDown(1); }, "layer-unmerge", "Merge layers"},
      {[](SketchView& c) { c.mergeLayersVisibleOnly(true); }, "layer-unmerge-a", "Merge all visible layers"},
      {[](SketchView& c) { c.mergeLayersVisibleOnly(false); }, "layer-unmerge-a", "Merge all layers"},
      {[](SketchView& c) { c.moveLayerFrom(1, 2, false); }, "layer-move", "Layer order"},
      {[](SketchView& c) { c.setOpacity(0.3f, 1); }, "layer-opacity", "Opacity change layer 2"},
      {[](SketchView& c) { c.setBlendMode(2, 1); }, "layer-blend", "Blending change"},
      {[](SketchView& c) { c.setColor("red", 2); }, "layer-color", "Color tag change layer 3"},
      {[](SketchView& c) { c.setName("Ink", 3); }, "layer-name", "Name change layer 4"},
      {[](SketchView& c) { c.fillLayer(1, UIColor::colorWithRed(0, 0, 1, 1)); }, "layer-color-fill", "Layer color fill"},
      {[&image](SketchView& c) { c.fillLayer(2, image, true, false); }, "layer-set", "Load image"},
      {[&image](SketchView& c) { c.fillLayer(2, image, 77u); }, "layer-set", "Load template"},
      {[&image](SketchView& c) { c.filterLayer(2, image->CGImage(), "Sharpen"); }, "layer-set", "Sharpen filter"},
      {[](SketchView& c) { c.copyLayerDown(2); }, "layer-set", "Copy layer down"},
      {[](SketchView& c) { c.clearLayer(3); }, "layer-set", "Clear layer 4"},
  };
  int posted = 0;
  // The block counts into a local by reference, so the observer has to be removed before the test
  // returns.
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(IMAppHistoryChangedNotification, NSAny(),
                                                                         [&](const NSNotification&) { posted++; });
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    canvas_->setUnsavedChanges(false);
    // Reset for each case because the undo that ends the previous one may post as well; exactly
    // one notification must come from the operation itself.
    posted = 0;
    c.op(*canvas_);
    EXPECT_EQ(topUndoName(), c.step);
    EXPECT_EQ(topUndoText(), c.text);
    EXPECT_TRUE(canvas_->unsavedChanges());
    EXPECT_EQ(posted, 1);
    // Undoing puts the layers back, so the fixed indices in the table mean the same layers in
    // every case, even after a delete or a merge.
    canvas_->undo();
  }
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  // Both stats are read after every step has been undone, so they show that undo does not take the
  // counts back. The 77 is the number passed to the "Load template" fill.
  EXPECT_EQ(canvas_->stats()->getValue(8), 1u);    // the counted image
  EXPECT_EQ(canvas_->stats()->getValue(25), 77u);  // the template id
}

// The colour fill records its colour with alpha in the top byte.
uint32_t g_recordedColor = 0;
// Stands in for the real command under the same name: it notes the colour and then forwards, so
// the fill still happens. It is a plain function without captures, hence the global for the
// result.
tra_action* spy_color_fill(tra_manager* manager, tra_action* action) {
  g_recordedColor = uint32_t(tra_action_get_int(action, "color"));
  return SketchViewCommands::cmd_layer_color_fill(manager, action);
}

TEST_F(LayerOps, AnOpaqueRedFillRecordsFFFF0000) {
  tra_manager_register_command(history(), "layer-color-fill", spy_color_fill, nullptr);
  canvas_->fillLayer(1, UIColor::colorWithRed(1, 0, 0, 1));
  EXPECT_EQ(g_recordedColor, 0xFFFF0000u);
  EXPECT_EQ(pixels(*canvas_->getLayer(1))[0], 0xFFFF0000u);
  // Half alpha becomes 0x80 (0.5 * 255 = 127.5, rounded up) while blue stays 0xFF: the recorded
  // colour is not premultiplied.
  canvas_->fillLayer(1, UIColor::colorWithRed(0, 0, 1, 0.5));
  EXPECT_EQ(g_recordedColor, 0x800000FFu);
}

// An unrestricted copy is made first and undone, which gives a reference. The copy under the
// selection must then equal that reference inside the rectangle and the old lower layer outside
// it.
TEST_F(LayerOps, CopyDownUnderASelectionCopiesOnlySelectedPixels) {
  drawLayers();  // layer 2: multiply at opacity 0.5 over layer 1
  canvas_->copyLayerDown(2);
  const std::vector<uint32_t> whole = pixels(*canvas_->getLayer(1));
  canvas_->undo();
  const std::vector<uint32_t> lower = pixels(*canvas_->getLayer(1)), upper = pixels(*canvas_->getLayer(2));
  // If the copy changed nothing, the comparison below would pass whatever the selection did.
  ASSERT_NE(whole, lower);

  const CGRect selected = CGRectMake(200, 100, 100, 100);
  select_rect(*canvas_, selected);
  canvas_->copyLayerDown(2);
  const std::vector<uint32_t> result = pixels(*canvas_->getLayer(1));
  size_t changed = 0;
  for (size_t y = 0; y < size_t(kHeight); y++) {
    for (size_t x = 0; x < size_t(kWidth); x++) {
      const size_t i = y * size_t(kWidth) + x;
      // Tests the pixel's centre, so the edges are unambiguous: column 200 (200.5) is in and
      // column 300 (300.5) is out.
      const bool in = CGRectContainsPoint(selected, CGPointMake(x + 0.5, y + 0.5));
      changed += whole[i] != lower[i] && in;
      EXPECT_EQ(result[i], in ? whole[i] : lower[i]) << x << "," << y;
      // Stops at the first wrong pixel instead of logging a failure for each one.
      if (HasFailure()) return;
    }
  }
  // The selection covers 100 x 100 = 10000 pixels, and over a tenth of them must really differ
  // between the two references.
  EXPECT_GT(changed, 1000u) << "the selection should cover changed pixels";
  EXPECT_EQ(pixels(*canvas_->getLayer(2)), upper);
}

// Clearing part of a text layer leaves pixels the text data no longer describes, so the layer goes
// from type 1 to type 0 and loses its data, and undo has to bring back both type and pixels.
TEST_F(LayerOps, ClearUnderASelectionClearsOnlyThoseButMakesATextLayerRaster) {
  canvas_->setActiveLayer(4);
  tra_action* add = tra_action_create("layer-add-text");
  tra_action_set_int(add, "layer", 4);
  tra_action_set_bool(add, "overwrite", true);
  tra_action_set_string(add, "data", "{\"Text\":\"WWWWWWWWWWWWWWWWWWWW\",\"Width\":400,\"Height\":100,"
                                     "\"Transform\":[1,0,0,1,300,150]}");
  run(add);
  // The same reference is read after the clear and again after the undo.
  IMLayer& text = *canvas_->getLayer(4);
  ASSERT_EQ(text.type(), 1);
  const std::vector<uint32_t> before = pixels(text);
  const CGRect selected = CGRectMake(0, 0, 130, 300);  // the text's first letters
  select_rect(*canvas_, selected);
  canvas_->clearLayer(4);
  EXPECT_EQ(text.type(), 0);
  EXPECT_EQ(text.textData(), nullptr);
  const std::vector<uint32_t> after = pixels(text);
  size_t kept = 0, cleared = 0;
  for (size_t y = 0; y < size_t(kHeight); y++) {
    for (size_t x = 0; x < size_t(kWidth); x++) {
      const size_t i = y * size_t(kWidth) + x;
      // Only x is compared, which matches the selection as long as its 300 rows cover the canvas
      // height.
      const bool in = x < 130;
      EXPECT_EQ(after[i], in ? 0u : before[i]) << x << "," << y;
      if (HasFailure()) return;
      kept += !in && before[i] != 0;
      cleared += in && before[i] != 0;
    }
  }
  // Both counts look at pixels that were drawn before, proving that the text reached across the
  // selection's edge at x = 130.
  EXPECT_GT(kept, 100u);
  EXPECT_GT(cleared, 20u);
  canvas_->undo();
  EXPECT_EQ(text.type(), 1);
  EXPECT_EQ(pixels(text), before);
}

TEST_F(LayerOps, TheLayerLimitAfterALoad) {
  std::vector<std::pair<std::string, std::string>> alerts;
  std::vector<NSAny> events;
  // These hooks are shared beyond this test and capture its locals by reference, so they are set
  // back to null at the end.
  SketchViewHost::alertShow() = [&](const std::string& t, const std::string& m) { alerts.emplace_back(t, m); };
  SketchViewHost::analyticsEvent() = [&](const std::string& name, const NSAny& p) {
    if (name == "errorTooManyLayers") events.push_back(p);
  };
  set_memory_overrides(1, 0, 0);  // 1 MiB of layers: 10 layers of 140 x 140
  canvas_.reset();
  auto canvas = SketchView::create<LoadedCanvas>();
  canvas_ = canvas;
  // With the count at the limit of 10, unused slots at the top are dropped, but not below 5
  // layers: data in 0-2 gives 5, data up to 7 gives 8. An active layer past the new end moves to
  // the last one, 9 to 4. A count of 6 is under the limit and stays, though only three slots are
  // drawn.
  const struct {
    const char* what;
    uint32_t drawnUpTo, layerCount, active;
    uint32_t expectCount, expectActive;
  } kCases[] = {
      {"data in 0-2", 2, 10, 9, 5, 4},
      {"data up to 7", 7, 10, 3, 8, 3},
      {"all drawn", 9, 10, 9, 10, 9},
      {"fewer in use than the limit", 2, 6, 1, 6, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    canvas->newSketch(CGSizeMake(140, 140));
    ASSERT_EQ(canvas->maximumLayerCount(), 10u);
    for (uint32_t i = 0; i <= c.drawnUpTo; i++) paint(*canvas->getLayer(i), CGRectMake(0, 0, 4, 4), 0xff000000u);
    // Set after painting and without the layer operations, as a load would leave it, so the check
    // alone decides what to trim.
    canvas->setLayerCount(c.layerCount);
    canvas->setActiveLayer(c.active);
    canvas->checkMaxLayerUsage();
    EXPECT_EQ(canvas->layerCount(), c.expectCount);
    EXPECT_EQ(canvas->maximumLayerCount(), 10u);
    EXPECT_EQ(canvas->activeLayer(), c.expectActive);
  }
  // Trimming happens silently; none of the four cases has more drawn layers than the limit.
  EXPECT_TRUE(alerts.empty());

  // 40 drawn slots on a limit of 20: one warning, and all 40 stay.
  set_memory_overrides(2, 0, 0);  // 20 layers of 150 x 150
  canvas_->newSketch(CGSizeMake(150, 150));
  ASSERT_EQ(canvas_->maximumLayerCount(), 20u);
  // One pixel is enough for a slot to count as holding data. The layer count is not set here; the
  // check itself has to raise it to 40.
  for (uint32_t i = 0; i < 40; i++) paint(*canvas_->getLayer(i), CGRectMake(i, 0, 1, 1), 0xff000000u);
  canvas_->checkMaxLayerUsage();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].first, "Warning");
  EXPECT_EQ(alerts[0].second,
            "This sketch has data for 40 layers but this device can properly manage only around 20. You may "
            "encounter frequent crashes editing this sketch on your device.");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["used"].unsignedLongLongValue(), 40u);
  // The event carries the limit of 20 from before the check raised the maximum to 40.
  EXPECT_EQ(events[0]["max"].unsignedLongLongValue(), 20u);
  EXPECT_EQ(canvas_->layerCount(), 40u);
  EXPECT_EQ(canvas_->maximumLayerCount(), 40u);
  SketchViewHost::alertShow() = nullptr;
  SketchViewHost::analyticsEvent() = nullptr;
}

}  // namespace
