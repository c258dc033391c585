// The curves strip and its previews: the row's geometry, loading and
// writing curves dictionaries, what a preview draws, and the input-curve
// editor driven by scripted touches, whose every change reaches the owner.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brushes/br_inputs_dict.h"
#include "colorlayers/ColorHelpers.h"
#include "panels/CurvesPreview.h"
#include "panels/IMCardCurve.h"
#include "panels/IMCardCurves.h"
#include "panels/IMCardIconList.h"
#include "panels/IMCardSlider.h"
#include "panels/IMDeckController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/panels/curve_points.h"
#include "tests/panels/deck_fixture.h"

namespace {

using namespace deck_test;

NSAny entry(const char* type, NSAny curve, std::initializer_list<std::pair<std::string, NSAny>> params = {}) {
  NSAny e = NSAny::dictionary({{"type", type}, {"curve", curve}});
  for (const auto& [k, v] : params) e.setObject(v, k);
  return e;
}

std::vector<std::string> keysOf(const NSAny& dict) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : dict.dictionaryItems()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Pixels clearly coloured (saturation above 0.3) in the view's picture.
int colouredPixels(const std::shared_ptr<UIView>& view) {
  CGImageRef image = UIViewRenderImage(view, 2, false);
  int n = 0;
  for (size_t y = 0; y < image->height(); ++y) {
    const uint8_t* row = image->row(y);
    for (size_t x = 0; x < image->width(); ++x) {
      const uint8_t b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
      const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
      if (hi > 0 && (hi - lo) * 10 > hi * 3) ++n;
    }
  }
  return n;
}

class CurvesStripTest : public DeckTest {
 protected:
  // The strip on a screen of its own (popovers are presented from it),
  // with the editor's layout from the application's resources.
  void SetUp() override {
    DeckTest::SetUp();
    color_helpers_install();
    IMPanelHost::resourceJson() = [](const std::string& name) {
      return json_load_file((std::filesystem::path(INKMOOR_SOURCE_DIR) / "resources" / name).string());
    };
    host_->removeFromSuperview();
    screen_ = UIViewController::make();
    window_->setRootViewController(screen_);
    strip_ = IMCardCurves::initWithFrame(CGRectMake(0, 200, 320, 73));
    screen_->view()->addSubview(strip_);
    strip_->setUpdateBlock([this] { ++updates_; });
    window_->layoutIfNeeded();
  }
  void TearDown() override {
    screen_->dismissViewControllerAnimated(false, nullptr);
    im_run_loop_drain();
    CurvesPreview::setColorConversions({});
    DeckTest::TearDown();
  }
  // Opens the editor of a target's preview with a tap.
  std::shared_ptr<IMDeckController> openEditor(int target) {
    auto preview = strip_->previews()[target];
    tap(preview);
    window_->layoutIfNeeded();
    auto editor = preview->editor();
    EXPECT_TRUE(editor);
    EXPECT_EQ(screen_->presentedViewController(), editor);
    return editor;
  }
  template <class T>
  std::shared_ptr<T> cardIn(const std::shared_ptr<IMDeckController>& editor, size_t index) {
    return std::dynamic_pointer_cast<T>(editor->deck()->rootView()->subviews().at(index));
  }
  // The owner's dictionary for the target read back through the brush
  // engine, written again: equal to what the preview's set writes.
  void expectOwnerFollows(int target) {
    br_input_set_s* back = br_input_set_read(strip_->curvesForType(target));
    ASSERT_TRUE(back);
    EXPECT_EQ(br_input_set_write(back), br_input_set_write(strip_->previews()[target]->set()));
    br_input_set_free(back);
  }

  std::shared_ptr<UIViewController> screen_;
  std::shared_ptr<IMCardCurves> strip_;
  int updates_ = 0;
};

TEST_F(CurvesStripTest, TheRowHoldsEightPreviewsAndShrinksWithoutTexture) {
  EXPECT_EQ(strip_->intrinsicContentSize().width, 320);
  EXPECT_EQ(strip_->intrinsicContentSize().height, 73);
  EXPECT_EQ(strip_->scrollView()->contentSize().width, 629);
  EXPECT_EQ(strip_->scrollView()->contentSize().height, 73);
  const char* names[] = {"Flow", "Size", "Scatter", "Rotation", "Texture", "Movement", "Paint", "Carry"};
  for (int t = 0; t < 8; ++t) {
    auto p = strip_->previews()[t];
    EXPECT_EQ(p->name(), names[t]);
    EXPECT_TRUE(CGRectEqualToRect(p->frame(), CGRectMake(5 + 78 * t, 5, 73, 63))) << names[t];
    EXPECT_EQ(p->label()->center().y, 53);
  }
  strip_->setHasTexture(false);
  window_->layoutIfNeeded();
  EXPECT_EQ(strip_->scrollView()->contentSize().width, 473);
  EXPECT_TRUE(strip_->previews()[4]->isHidden());
  EXPECT_TRUE(strip_->previews()[5]->isHidden());
  EXPECT_EQ(strip_->previews()[6]->frame().origin.x, 5 + 78 * 4);  // no gap
  strip_->setHasMixing(false);
  window_->layoutIfNeeded();
  EXPECT_EQ(strip_->scrollView()->contentSize().width, 5 + 78 * 4);

  strip_->setCurves(NSAny::dictionary({{"inputs", NSAny::array({entry("pressure", curveDict({{0, 1}}))})}}), 1);
  EXPECT_NE(strip_->previews()[1]->set()->curves[br_input_pressure], nullptr);
  strip_->setCurves(NSAny(), 1);
  EXPECT_TRUE(strip_->curvesForType(1).isNull());
  EXPECT_EQ(strip_->previews()[1]->set()->curves[br_input_pressure], nullptr);
}

TEST_F(CurvesStripTest, LoadingFillsDefaultsAndWritingListsInputsInOrderWithTheirOwnKeys) {
  auto preview = strip_->previews()[0];
  preview->setDict(NSAny::dictionary(
      {{"inputs", NSAny::array({entry("speed", curveDict({{0, 0}, {1, 1}}), {{"speedMax", 50}}),
                                entry("fade", curveDict({{0, 1}})), entry("pressure", curveDict({{0.5f, 0.5f}})),
                                entry("distance", curveDict({{0, 0.5f}}))})},
       {"max", 0.5}}));
  br_input_set_s* set = preview->set();
  EXPECT_EQ(set->params[br_input_fade].fade.fade_steps, 100);
  EXPECT_EQ(set->params[br_input_distance].dist.dist_length, 200);
  EXPECT_EQ(set->params[br_input_speed].speed.speed_max, 50);
  EXPECT_EQ(set->min, 0);
  EXPECT_EQ(set->max, 0.5f);
  preview->fireUpdate();
  EXPECT_EQ(updates_, 1);
  NSAny dict = preview->dict();
  std::vector<std::string> types;
  for (const NSAny& e : dict["inputs"].arrayItems()) types.push_back(e["type"].string());
  EXPECT_EQ(types, (std::vector<std::string>{"distance", "fade", "pressure", "speed"}));
  EXPECT_EQ(keysOf(dict["inputs"][1]), (std::vector<std::string>{"curve", "fadeRepeat", "fadeSteps", "type"}));
  EXPECT_TRUE(dict["inputs"][1]["fadeSteps"].isInteger());
  EXPECT_TRUE(dict["inputs"][1]["fadeRepeat"].isBool());
  EXPECT_EQ(keysOf(dict["inputs"][2]), (std::vector<std::string>{"curve", "type"}));
  EXPECT_EQ(keysOf(dict["inputs"][3]), (std::vector<std::string>{"curve", "speedMax", "type"}));
  // Data the brush engine rejects (an unknown input) loads as no curves.
  preview->setDict(NSAny::dictionary({{"inputs", NSAny::array({entry("wobble", curveDict({{0, 1}}))})}}));
  for (curve_s* c : preview->set()->curves) EXPECT_EQ(c, nullptr);
}

TEST_F(CurvesStripTest, APreviewDrawsOnlyItsAxesWithoutCurvesAndItsEditorOpensOnDistance) {
  auto preview = strip_->previews()[2];
  preview->label()->setHidden(true);
  EXPECT_EQ(colouredPixels(preview), 0);
  preview->setDict(NSAny::dictionary({{"inputs", NSAny::array({entry("speed", curveDict({{0.5f, 0.75f}})),
                                                              entry("pressure", curveDict({{0.5f, 0.25f}}))})}}));
  EXPECT_GT(colouredPixels(preview), 2 * 73);  // two lines across
  // The hues themselves are sampled from the strip's picture (external test).
  EXPECT_NEAR(CurvesPreview::curveHue(br_input_pressure, 0.95f), 0.95f + 4.0f / 11 - 1, 1e-6);
  preview->label()->setHidden(false);
  auto editor = openEditor(2);
  EXPECT_EQ(editor->deck()->scope()["input"].string(), "pressure");
  EXPECT_EQ(editor->deck()->scope()["y-axis"].string(), "Scatter");
  editor->dismissWithCompletion(nullptr);
  im_run_loop_drain();
  auto empty = openEditor(3);
  NSAny scope = empty->deck()->scope();
  EXPECT_EQ(scope["input"].string(), "distance");
  EXPECT_EQ(scope["x-axis"].string(), "Distance");
  EXPECT_TRUE(scope["curve"].isNull());
  EXPECT_EQ(scope["distLength"].floatValue(), 200);
  EXPECT_EQ(scope["min_value"].floatValue(), 0);
  EXPECT_EQ(scope["max_value"].floatValue(), 1);
}

TEST_F(CurvesStripTest, EditsMadeByTouchReachTheOwnerAndAnotherInputRefillsThePage) {
  strip_->setCurves(NSAny::dictionary({{"inputs", NSAny::array({entry("pressure", curveDict({{0.5f, 0.5f}})),
                                                               entry("speed", curveDict({{0, 1}}), {{"speedMax", 20}})})}}),
                    br_curve_target_size);
  auto editor = openEditor(br_curve_target_size);
  auto card = cardIn<IMCardCurve>(editor, 1);
  ASSERT_TRUE(card);
  EXPECT_EQ(curve_point_count(card->curve()), 1);
  // Drag the handle to the top right: the owner hears of it.
  UITouchInjector in(window_);
  auto at = [&](CGFloat x, CGFloat y) { return card->convertPointToView({20 + 260 * x, 20 + 200 * (1 - y)}, nullptr); };
  double t = im_clock_now();
  in.down(1, at(0.5, 0.5), t);
  in.move(1, at(0.8, 0.9), t += 0.02);
  in.up(1, at(0.8, 0.9), t += 0.02);
  im_run_loop_drain();
  EXPECT_EQ(updates_, 1);
  curve_s* edited = strip_->previews()[1]->set()->curves[br_input_pressure];
  ASSERT_EQ(curve_point_count(edited), 1);
  EXPECT_NEAR(edited->points[0].x, 0.8f, 1e-6);
  expectOwnerFollows(br_curve_target_size);
  // The output maximum's stepper (0.01 down) and the minimum's (up).
  auto maxSlider = cardIn<IMCardSlider>(editor, 3);
  ASSERT_TRUE(maxSlider && maxSlider->nameLabel());
  tap(maxSlider->nameLabel());
  EXPECT_EQ(updates_, 2);
  EXPECT_NEAR(strip_->previews()[1]->set()->max, 0.99f, 1e-6);
  expectOwnerFollows(br_curve_target_size);

  // Another input: the scope and the page follow the speed input.
  auto icons = cardIn<IMCardIconList>(editor, 0);
  ASSERT_TRUE(icons);
  auto list = icons->collectionView();
  list->setContentOffset({6 * 80 - 100, 0}, false);  // scrolled to bring "Speed" in (cells 76 + 4 apart)
  list->layoutIfNeeded();
  tap(list->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(br_input_speed, 0)));
  window_->layoutIfNeeded();
  NSAny scope = editor->deck()->scope();
  EXPECT_EQ(scope["input"].string(), "speed");
  EXPECT_EQ(scope["x-axis"].string(), "Speed");
  EXPECT_EQ(scope["speedMax"].floatValue(), 20);
  EXPECT_EQ(editor->scrollView()->scrollIndicatorFlashes(), 1);
  card = cardIn<IMCardCurve>(editor, 1);
  ASSERT_TRUE(card);
  EXPECT_EQ(curve_to_dict(card->curve()), curveDict({{0, 1}}));
  EXPECT_EQ(updates_, 2);  // choosing an input changes no curves
  // The top speed slider: one step up is written into the input's parameters.
  auto steps = cardIn<IMCardSlider>(editor, 4);
  ASSERT_TRUE(steps && steps->valueLabel());
  // It lies below the page first shown: the user scrolls down to it.
  auto page = editor->scrollView();
  page->setContentOffset({0, page->contentSize().height - page->bounds().size.height}, false);
  tap(steps->valueLabel());
  page->setContentOffset({0, 0}, false);
  EXPECT_EQ(strip_->previews()[1]->set()->params[br_input_speed].speed.speed_max, 21);
  expectOwnerFollows(br_curve_target_size);

  // Dragging speed's only point off the card removes the input.
  t = im_clock_now();
  in.down(1, at(0, 1), t);
  in.move(1, at(0.05, 0.9), t += 0.02);
  in.move(1, card->convertPointToView({150, 300}, nullptr), t += 0.02);
  in.up(1, card->convertPointToView({150, 300}, nullptr), t += 0.02);
  im_run_loop_drain();
  NSAny owner = strip_->curvesForType(br_curve_target_size);
  ASSERT_EQ(owner["inputs"].count(), 1u);
  EXPECT_EQ(owner["inputs"][0]["type"].string(), "pressure");
  expectOwnerFollows(br_curve_target_size);
}

TEST_F(CurvesStripTest, AnInputThatIsNoneOfTheElevenChangesNothing) {
  strip_->setCurves(NSAny::dictionary({{"inputs", NSAny::array({entry("pressure", curveDict({{0.5f, 0.5f}}))})}}), 0);
  auto editor = openEditor(0);
  auto deck = editor->deck();
  NSAny before = br_input_set_write(strip_->previews()[0]->set());
  deck->update("{{input}}", NSAny("wobble"));
  im_run_loop_drain();
  deck->update("{{curve}}", NSAny::null());
  deck->update("{{max_value}}", NSAny(0.25f));
  im_run_loop_drain();
  EXPECT_EQ(br_input_set_write(strip_->previews()[0]->set()), before);
  EXPECT_EQ(updates_, 0);
}

}  // namespace
