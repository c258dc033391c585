// The new-canvas and resize dialog driven as a person would: typing into
// its fields, switching units and categories, choosing a resample filter,
// tapping preset tiles and Create or Cancel; checked through what the
// block receives, what the fields show and what the defaults keep.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gallery/NewSketchViewController2.h"
#include "gallery/ResolutionPreset.h"
#include "panels/IMButton.h"
#include "panels/IMNavigationController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMTextField.h"
#include "platform/foundation/ns_json.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "tests/gallery/gallery_fixture.h"
#include "util/device.h"

namespace {

// Keeps the arguments of the latest call the dialog made to its block. The sizes start at -1
// because Cancel hands over zeros, so "never called" and "called with 0" stay apart. The tests
// assign {} to start counting afresh.
struct Handed {
  std::optional<std::string> name, unit, background;
  double width = -1, height = -1, dpi = -1;
  int calls = 0;
};

// Each element stands for one case of the preset list. "Wide" is stored upright and turned to
// 2048x1536. The element without a name, the one of width 0 and the bare string must yield no
// tile. "Too Long" breaks the side limit of 16384, and "Too Many" has 81,000,000 pixels, over the
// 2^26 (67,108,864) allowed. "iPhone" holds an object where a list is expected.
constexpr const char* kPresets = R"({
  "iPad": [
    {"category": "digital", "name": "Wide", "width": 1536, "height": 2048, "wide": true, "dpi": 72,
     "unit": "in", "background": "paper.png"},
    {"category": "digital", "width": 100, "height": 100},
    {"category": "digital", "name": "Flat", "width": 0, "height": 100},
    {"category": "digital", "name": "Native", "native": true},
    {"category": "digital", "name": "Too Long", "width": 20000, "height": 100},
    {"category": "digital", "name": "Too Many", "width": 9000, "height": 9000},
    {"category": "print", "name": "A4", "width": 2480, "height": 3508},
    "not an element"
  ],
  "iPhone": {"category": "digital"}
})";

// Builds the dialog inside a real window and drives it by touches, typed keys and control events.
// The dialog takes its starting state from the user defaults, so a test sets those first, then
// calls show or showCustom, and reads the outcome from handed_, the fields or the defaults.
class NewSketchTest : public GalleryLibraryTest {
 protected:
  void SetUp() override {
    GalleryLibraryTest::SetUp();
    darkTheme();
    // Animated changes take effect at once, so frames and offsets can be checked without waiting.
    UIView::setAnimationsCompleteImmediately(true);
    UIKeyboard::reset();
    // As the application registers them at launch.
    NSUserDefaults::standardUserDefaults()->registerDefaults(NSAny::dictionary(
        {{"newSketchPresets", NSAny::integer(1)}, {"resizeConstrain", true}, {"resizeFilter2", NSAny::integer(3)}}));
    // The preset list comes from this hook instead of a real resource; a request for another name
    // gets an empty value.
    IMPanelHost::resourceJson() = [](const std::string& name) {
      return name == "ResolutionPresets.json" ? NSJSONSerialization::JSONObjectWithString(kPresets) : NSAny();
    };
  }
  // The hook, the keyboard and the animation flag are global and would carry over into the next
  // test. The controller is taken out of the window first, while the rest of the setup still
  // stands.
  void TearDown() override {
    window_->setRootViewController(nullptr);
    IMPanelHost::resourceJson() = nullptr;
    UIKeyboard::reset();
    UIView::setAnimationsCompleteImmediately(false);
    GalleryLibraryTest::TearDown();
  }
  static void setDefault(const char* key, int64_t value) {
    NSUserDefaults::standardUserDefaults()->setInteger(value, key);
  }
  // The dialog in a navigation controller filling the window, laid out.
  std::shared_ptr<NewSketchViewController2> show(std::shared_ptr<NewSketchViewController2> dialog) {
    // The block replaces the whole record but carries the count on, so a second call shows up as
    // calls == 2 even when its arguments are the same.
    dialog->setBlock([this](const std::optional<std::string>& name, const std::optional<std::string>& unit,
                            const std::optional<std::string>& background, double w, double h, double dpi) {
      handed_ = {name, unit, background, w, h, dpi, handed_.calls + 1};
    });
    auto nav = IMNavigationController::make(dialog);
    window_->setFrame(CGRectMake(0, 0, 589, 579));
    window_->setRootViewController(nav);
    // tap aims at frames, so the views must have been laid out before a test touches them.
    window_->layoutIfNeeded();
    return dialog;
  }
  // Preset segment 0 is the form with typed sizes. Units are 0 for pixels, 1 for inches and 2 for
  // millimeters. Both defaults are written before the dialog is made, so that it opens with them.
  std::shared_ptr<NewSketchViewController2> showCustom(int unit = 0) {
    setDefault("newSketchPresets", 0);
    setDefault("newSketchUnit", unit);
    return show(NewSketchViewController2::make());
  }
  // Replaces the field's text key by key, as typed.
  static void type(const std::shared_ptr<IMTextField>& field, const std::string& text) {
    ASSERT_TRUE(field);
    // Editing must begin before the old text is deleted, since starting an edit may itself change
    // the text, as it does for "Untitled". The field is still being edited on return, which lets a
    // test look at the state before the clamping at the end of an edit.
    field->becomeFirstResponder();
    while (!field->text().empty()) field->deleteBackward();
    field->typeText(text);
  }
  static void typeAndEnd(const std::shared_ptr<IMTextField>& field, const std::string& text) {
    type(field, text);
    field->resignFirstResponder();
  }
  // A missing label turns into a text that fails the comparison instead of a null access that ends
  // the run.
  static std::string label(const std::shared_ptr<UILabel>& l) { return l ? l->text() : "(none)"; }
  // The count is taken from max_layer_count itself, so a comparison with this text checks which
  // size the dialog passes and how it words the result, not the layer arithmetic.
  static std::string layersText(int w, int h) { return std::to_string(max_layer_count(w, h)) + " layers max"; }
  // Sends a touch to the middle of the view in window coordinates. Unlike a direct call of
  // onCreate, this goes through touch handling, so a disabled control gets the chance to refuse
  // it.
  void tap(const std::shared_ptr<UIView>& v) {
    CGRect f = v->convertRectToView(v->bounds(), nullptr);
    CGPoint p{CGRectGetMidX(f), CGRectGetMidY(f)};
    injector_->down(0, p, t_ += 0.05);
    injector_->up(0, p, t_ += 0.05);
  }

  Handed handed_;
  // Touch time in seconds; each down and up moves it on by 0.05, so events carry rising
  // timestamps.
  double t_ = 100;
};

// Checks both limits, the side length and the pixel count, at their edges. 8192x8192 is exactly
// 67,108,864 pixels and passes; one more row adds 8192 pixels and fails although both sides are
// allowed. 16385x1 fails on its side alone.
TEST_F(NewSketchTest, TypedSizesFollowTheSizeRule) {
  struct Case {
    ImDeviceProfile device;
    const char *width, *height;
    bool valid;
  } cases[] = {
      {im_device_pad_pro(), "8192", "8192", true},    // exactly 2^26 pixels
      {im_device_pad_pro(), "8192", "8193", false},   // one row over
      {im_device_pad_pro(), "16384", "4096", true},   // the longest side at 2^26
      {im_device_pad_pro(), "16385", "1", false},     // a side over the maximum
      {im_device_pad_mini(), "8193", "10", false},    // the smaller device's maximum
      {im_device_pad_mini(), "8192", "10", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + "x" + c.height);
    im_device_set_profile(c.device);
    auto dialog = showCustom();
    // The height's edit is ended, so it goes through the clamp, which works on one side at a time:
    // 8193 survives on the larger pad even though the area is then too big.
    typeAndEnd(dialog->heightEdit(), c.height);
    type(dialog->widthEdit(), c.width);  // still editing: not clamped yet
    const int w = std::stoi(c.width), h = std::stoi(c.height);
    EXPECT_EQ(dialog->resolution().width, w);
    EXPECT_EQ(dialog->resolution().height, h);
    EXPECT_EQ(label(dialog->maxLayersLabel()), c.valid ? layersText(w, h) : "too big");
    EXPECT_EQ(dialog->createButton()->isEnabled(), c.valid);
    EXPECT_DOUBLE_EQ(dialog->createButton()->alpha(), c.valid ? 1.0 : 0.5);
    tap(dialog->createButton());
    EXPECT_EQ(handed_.calls, c.valid ? 1 : 0) << "a size that fails the rule is never handed on";
    // The next case expects a count of 0 or 1 of its own.
    handed_ = {};
  }
}

// Sizes are corrected only when the edit ends, so that half-typed numbers are not rewritten under
// the user's fingers. The cases run on one dialog, each starting from what the last one left; 640
// after "abc" shows that a bad text does no lasting harm.
TEST_F(NewSketchTest, EndingAnEditClampsToTheDevice) {
  im_device_set_profile(im_device_pad_mini());
  auto dialog = showCustom();
  type(dialog->widthEdit(), "0");
  const double before = dialog->resolution().width;
  EXPECT_NE(before, 0) << "a typed 0 changes nothing until the edit ends";
  struct Case {
    const char* typed;
    const char* shown;
    double width;
  } cases[] = {{"9000", "8192", 8192}, {"0", "1", 1}, {"abc", "1", 1}, {"640", "640", 640}};
  for (const auto& c : cases) {
    typeAndEnd(dialog->widthEdit(), c.typed);
    EXPECT_EQ(dialog->widthEdit()->text(), c.shown) << c.typed;
    EXPECT_EQ(dialog->resolution().width, c.width) << c.typed;
  }
}

// At 300 DPI, 2.5 in is 2.5 * 300 = 750 pixels, and 25.4 mm is one inch, so 300. In pixels the
// fraction survives while editing (100.7) and is cut off only by Create (100).
TEST_F(NewSketchTest, UnitsConvertAtTheDpiAndCreateFloors) {
  struct Case {
    int unit;
    const char* typed;
    double pixels;  // while editing
    const char* unitName;
    double handed;
  } cases[] = {
      {0, "100.7", 100.7, "px", 100},
      {1, "2.5", 750, "in", 750},
      {2, "25.4", 300, "mm", 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unitName);
    auto dialog = showCustom(c.unit);
    EXPECT_EQ(dialog->dpiEdit() != nullptr, c.unit != 0) << "DPI shows only for print units";
    type(dialog->widthEdit(), c.typed);
    EXPECT_DOUBLE_EQ(dialog->resolution().width, c.pixels);
    typeAndEnd(dialog->heightEdit(), c.typed);
    tap(dialog->createButton());
    ASSERT_EQ(handed_.calls, 1);
    EXPECT_EQ(handed_.name, std::optional<std::string>("Untitled"));
    EXPECT_EQ(handed_.unit, std::optional<std::string>(c.unitName));
    EXPECT_EQ(handed_.background, std::nullopt);
    EXPECT_EQ(handed_.width, c.handed);
    EXPECT_EQ(handed_.height, c.handed);
    // The DPI is handed on for pixels too, although that form has no field for it.
    EXPECT_EQ(handed_.dpi, 300);
    handed_ = {};
  }
  // A new DPI recomputes both sides from the texts shown.
  auto dialog = showCustom(1);
  // 2 in is 600 pixels at 300 DPI; at 150 DPI the same text means 300.
  typeAndEnd(dialog->widthEdit(), "2");
  typeAndEnd(dialog->dpiEdit(), "150");
  EXPECT_EQ(dialog->resolution().width, 300);
  EXPECT_EQ(dialog->dpi(), 150);
}

// With proportions kept, 2048x1536 gives 1024 to 768 and 4096 to 3072. A width of 1 would give
// 0.75, and the height shows 1, never 0.
TEST_F(NewSketchTest, ResizeKeepsProportionsAndOffersCropOnlyWithASelection) {
  auto dialog = show(NewSketchViewController2::makeForResizeFrom(CGSizeMake(2048, 1536), 3, CGSizeMake(300, 200)));
  EXPECT_EQ(dialog->navigationItem().title(), "Resize Sketch");
  EXPECT_EQ(dialog->createButton()->currentTitle(), "Resize");
  EXPECT_EQ(dialog->widthEdit()->text(), "2048");
  ASSERT_TRUE(dialog->constrainSwitch()->isOn());
  struct Case {
    const char* width;
    const char* height;
  } cases[] = {{"1024", "768"}, {"1", "1"}, {"4096", "3072"}};
  for (const auto& c : cases) {
    typeAndEnd(dialog->widthEdit(), c.width);
    EXPECT_EQ(dialog->heightEdit()->text(), c.height) << c.width;
  }
  dialog->onFilter();
  auto sheet = std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), "Resample Filter");
  std::vector<std::string> titles;
  for (const auto& a : sheet->actions()) titles.push_back(a->title());
  // The position in this list is the number stored as the filter: "Crop Center" is 0 and "Crop to
  // Selection" is 5. A title moved or inserted before the end would change what stored values
  // mean.
  EXPECT_EQ(titles, (std::vector<std::string>{"Crop Center", "Nearest Neighbor", "Bilinear", "Bicubic", "Mitchell",
                                               "Crop to Selection", "Cancel"}));
  ASSERT_TRUE(sheet->tapActionWithTitle("Crop to Selection"));
  im_run_loop_drain();
  EXPECT_EQ(dialog->resizeFilter(), 5);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("resizeFilter2"), 5);
  // Choosing this crop sets both sides from the selection. The proportions switch is still on, yet
  // the height is 200 and not the 225 that 4:3 would give for 300.
  EXPECT_EQ(dialog->widthEdit()->text(), "300");
  EXPECT_EQ(dialog->heightEdit()->text(), "200");
  EXPECT_EQ(dialog->filterButton()->currentTitle(), "Crop to Selection");
  dialog->onCreate();
  // A resize hands over no name, as Cancel does; here it is the size that tells the two apart.
  EXPECT_EQ(handed_.name, std::nullopt);
  EXPECT_EQ(handed_.width, 300);
  EXPECT_EQ(handed_.height, 200);

  // Reopened without a selection: the stored crop reads as "Crop Center",
  // and the list has no crop to selection.
  auto plain = show(NewSketchViewController2::makeForResizeFrom(CGSizeMake(2048, 1536), 3, CGSizeMake(0, 0)));
  EXPECT_EQ(plain->resizeFilter(), 0);
  EXPECT_EQ(plain->filterButton()->currentTitle(), "Crop Center");
  plain->onFilter();
  sheet = std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  ASSERT_TRUE(sheet);
  // The five filters that need no selection, and Cancel.
  EXPECT_EQ(sheet->actions().size(), 6u);
  ASSERT_TRUE(sheet->tapActionWithTitle("Cancel"));
  im_run_loop_drain();
  EXPECT_EQ(plain->resizeFilter(), 0);
  // Switching proportions off leaves the other side alone.
  plain->constrainSwitch()->setOn(false);
  // Setting the switch in code sends no event, so the test sends the one a finger would cause.
  plain->constrainSwitch()->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("resizeConstrain"));
  typeAndEnd(plain->widthEdit(), "100");
  EXPECT_EQ(plain->heightEdit()->text(), "1536");
}

// Elements that cannot be read as a preset leave no tile, while readable ones that are too big
// keep a disabled tile, so four of the six digital elements remain, in list order.
TEST_F(NewSketchTest, PresetTilesHandTheirSizeAndSkipOrDisableBadElements) {
  auto dialog = show(NewSketchViewController2::make());
  ASSERT_EQ(dialog->presetSegment()->selectedSegmentIndex(), 1) << "registered default: Digital";
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  struct Tile {
    const char* name;
    CGSize size;
    bool enabled;
  } expected[] = {
      {"Wide", {2048, 1536}, true},
      {"Native", {screen.width * scale, screen.height * scale}, true},
      {"Too Long", {20000, 100}, false},
      {"Too Many", {9000, 9000}, false},
  };
  auto tiles = dialog->presetTiles();
  // Stops here on a wrong count, because the loop indexes expected by tile.
  ASSERT_EQ(tiles.size(), std::size(expected));
  for (size_t i = 0; i < tiles.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(tiles[i]->name(), expected[i].name);
    EXPECT_TRUE(CGSizeEqualToSize(tiles[i]->resolution(), expected[i].size));
    EXPECT_EQ(tiles[i]->isEnabled(), expected[i].enabled);
    EXPECT_EQ(tiles[i]->layersLabel()->text(),
              expected[i].enabled ? layersText(int(expected[i].size.width), int(expected[i].size.height)) : "too big");
  }
  EXPECT_EQ(tiles[0]->resolutionLabel()->text(), "2048x1536");
  // Two a row on a pad, overlapping by 3 points.
  EXPECT_EQ(tiles[1]->frame().origin.x, tiles[0]->frame().size.width - 3);
  EXPECT_EQ(tiles[2]->frame().origin.y, 120);

  tap(tiles[2]);
  tap(tiles[3]);
  EXPECT_EQ(handed_.calls, 0) << "disabled tiles ignore taps";
  tap(tiles[0]);
  ASSERT_EQ(handed_.calls, 1);
  // The tile's own name, "Wide", is not used for the sketch; its unit, background and DPI are.
  EXPECT_EQ(handed_.name, std::optional<std::string>("Untitled"));
  EXPECT_EQ(handed_.unit, std::optional<std::string>("in"));
  EXPECT_EQ(handed_.background, std::optional<std::string>("paper.png"));
  EXPECT_EQ(handed_.width, 2048);
  EXPECT_EQ(handed_.height, 1536);
  EXPECT_EQ(handed_.dpi, 72);

  // Landscape turns the sides before "wide" is applied; Print lists its own.
  UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
  dialog->updatePresets();
  tiles = dialog->presetTiles();
  ASSERT_GE(tiles.size(), 2u);
  // The screen size was read before the turn, so the expected sides are swapped by hand.
  EXPECT_TRUE(CGSizeEqualToSize(tiles[1]->resolution(), CGSizeMake(screen.height * scale, screen.width * scale)));
  dialog->presetSegment()->setSelectedSegmentIndex(2);
  dialog->presetSegment()->sendActionsForControlEvents(UIControlEventValueChanged);
  tiles = dialog->presetTiles();
  ASSERT_EQ(tiles.size(), 1u);
  // A4 is listed upright as 2480x3508 and comes out turned in landscape, without a "wide" entry.
  EXPECT_TRUE(CGSizeEqualToSize(tiles[0]->resolution(), CGSizeMake(3508, 2480)));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("newSketchPresets"), 2);
}

// Covers two ways of having no list: a value of the wrong kind under the device's key, and no
// resource hook at all. The dialog must open in both.
TEST_F(NewSketchTest, ANonListForTheDeviceGivesAnEmptyGrid) {
  im_device_set_profile(im_device_phone());
  auto dialog = show(NewSketchViewController2::make());
  EXPECT_TRUE(dialog->presetTiles().empty());
  IMPanelHost::resourceJson() = nullptr;
  auto bare = show(NewSketchViewController2::make());
  EXPECT_TRUE(bare->presetTiles().empty());
}

// Cancel still calls the block once, with no texts and zeros, and that is how the receiver learns
// of it. What was typed is kept all the same: 4 x 3 in at 150 DPI is 600x450 pixels, and 4 in
// reads as 101.6 once the unit is millimeters.
TEST_F(NewSketchTest, CancelHandsNothingAndChoicesAreReadBack) {
  auto dialog = showCustom(1);
  typeAndEnd(dialog->dpiEdit(), "150");
  typeAndEnd(dialog->widthEdit(), "4");
  typeAndEnd(dialog->heightEdit(), "3");
  dialog->unitSegment()->setSelectedSegmentIndex(2);
  dialog->unitSegment()->sendActionsForControlEvents(UIControlEventValueChanged);
  dialog->cancelTapped();
  EXPECT_EQ(handed_.calls, 1);
  EXPECT_EQ(handed_.name, std::nullopt);
  EXPECT_EQ(handed_.unit, std::nullopt);
  EXPECT_EQ(handed_.width, 0);
  EXPECT_EQ(handed_.height, 0);
  EXPECT_EQ(handed_.dpi, 0);

  // Made without showCustom, which would overwrite the stored unit this part reads back.
  auto again = show(NewSketchViewController2::make());
  EXPECT_EQ(again->presetSegment()->selectedSegmentIndex(), 0);
  EXPECT_EQ(again->unit(), NewSketchViewController2::kMillimeters);
  EXPECT_EQ(again->dpi(), 150);
  EXPECT_TRUE(CGSizeEqualToSize(again->resolution(), CGSizeMake(600, 450)));
  EXPECT_EQ(again->widthEdit()->text(), "101.6");
  // Out-of-range stored values read as their defaults.
  setDefault("newSketchUnit", 7);
  setDefault("resizeFilter2", 9);
  auto odd = show(NewSketchViewController2::makeForResizeFrom(CGSizeMake(100, 100), 1, CGSizeMake(0, 0)));
  EXPECT_EQ(odd->unit(), 0);
  EXPECT_EQ(odd->resizeFilter(), 3);
}

// "Untitled" acts as a placeholder: it clears when editing starts and returns if nothing was
// typed. Return in the width field passes the focus to the height, and Return there ends editing.
TEST_F(NewSketchTest, NameFallsBackToUntitledAndReturnMovesToHeight) {
  auto dialog = showCustom();
  auto name = dialog->nameEdit();
  name->becomeFirstResponder();
  EXPECT_EQ(name->text(), "") << "\"Untitled\" clears as editing starts";
  name->resignFirstResponder();
  EXPECT_EQ(name->text(), "Untitled");
  typeAndEnd(name, "Harbour");
  name->becomeFirstResponder();
  EXPECT_EQ(name->text(), "Harbour") << "a chosen name stays";
  name->resignFirstResponder();

  dialog->widthEdit()->becomeFirstResponder();
  dialog->widthEdit()->pressReturn();
  EXPECT_TRUE(dialog->heightEdit()->isFirstResponder());
  dialog->heightEdit()->pressReturn();
  EXPECT_FALSE(dialog->heightEdit()->isFirstResponder());
  tap(dialog->createButton());
  EXPECT_EQ(handed_.name, std::optional<std::string>("Harbour"));
}

TEST_F(NewSketchTest, OnAPhoneTheFormMovesOverTheKeyboard) {
  im_device_set_profile(im_device_phone());
  auto dialog = showCustom();
  // The resting values are taken before the keyboard appears, as the form must come back to
  // exactly these.
  const CGFloat rest = dialog->outerScrollView()->contentOffset().y;
  const CGFloat height = dialog->outerScrollView()->contentSize().height;
  dialog->widthEdit()->becomeFirstResponder();
  im_run_loop_drain();
  ASSERT_TRUE(UIKeyboard::isVisible());
  const CGFloat keyboard = UIKeyboard::frame().size.height;
  EXPECT_EQ(dialog->outerScrollView()->contentOffset().y, rest + keyboard);
  // The content grows by as much as the form moves, which leaves room to scroll to the new offset.
  EXPECT_EQ(dialog->outerScrollView()->contentSize().height, height + keyboard);
  dialog->widthEdit()->resignFirstResponder();
  im_run_loop_drain();
  EXPECT_EQ(dialog->outerScrollView()->contentOffset().y, rest);
  EXPECT_EQ(dialog->outerScrollView()->contentSize().height, height);
}

}  // namespace
