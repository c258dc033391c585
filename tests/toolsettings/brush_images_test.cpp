// A stamp preset's images replaced from the image menu over a real preset
// folder: the menu's scope per slot, the commands reaching the clipboard,
// the photo and file pickers and the selection request, what a change
// does to the preset (uuid, modified, the brush told), and the mends: an
// image that does not decode changes nothing and says "Error", and a
// scaled side never reaches zero.
#include <gtest/gtest.h>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPanelHost.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIDocumentPickerViewController.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "panels/IMAlertController.h"
#include "tests/support/solid_png.h"
#include "tests/toolsettings/preset_fixture.h"
#include "toolsettings/BrushAirbrushImages.h"
#include "toolsettings/BrushPresetSettingsPanel.h"
#include "util/image.h"

namespace {

using namespace preset_fixture;

std::string pngBytes(int w, int h, uint32_t rgb) {
  const auto bytes = inkmoor_test::solidPng(w, h, rgb);
  return std::string(bytes.begin(), bytes.end());
}

// The width is widened to size_t before multiplying, so the product is not computed in 32 bits.
std::shared_ptr<UIImage> greyImage(uint32_t w, uint32_t h, uint8_t value = 60) {
  std::vector<uint8_t> grey(size_t(w) * h, value);
  return image_from_gray_bytes(grey.data(), w, h);
}

// What the brush is told.
class ToldBrush : public AirbrushSettingsDelegate {
 public:
  // Both calls write to one log, so a test can check their order as well as their number.
  void invalidateTextures() override { log.push_back("invalidate"); }
  void onSettingsApply() override { log.push_back("apply"); }
  std::vector<std::string> log;
};

// The stamp panel's face: choosing a preset makes it the settings' current one.
class StampImagesPanel : public BrushPresetSettingsPanel {
 public:
  // The base is initialised first and takes a copy of the pointer; only then may the member move
  // from the parameter.
  explicit StampImagesPanel(std::shared_ptr<BrushAirbrushSettings> s)
      : BrushPresetSettingsPanel(s), airbrush(std::move(s)) {}
  std::string toolName() const override { return "Brush"; }
  std::string toolLocalizedName() const override { return "Brush"; }
  // The panel keeps no current preset of its own here, so the choice goes straight to the
  // settings.
  void switchToPreset(const std::string& path) override { airbrush->switchToPreset(path); }
  std::shared_ptr<BrushAirbrushSettings> airbrush;
};

// Each test starts from a preset folder "Ink" with a 32 by 32 tip and a 16 by 16 texture, loaded
// into settings that a panel in a window shows, with the image menu's object on top. The update
// block and the brush's log record who was told about a change.
class BrushImages : public PresetFixture {
 protected:
  void SetUp() override {
    PresetFixture::SetUp();
    // This hook is global and makes the panels read their layouts from the source tree. TearDown
    // clears it again.
    IMPanelHost::resourceJson() = [](const std::string& layout) {
      return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
    };
    // The clipboard outlives a single test, so it is emptied before and after each one.
    UIPasteboard::generalPasteboard()->setItems({});
    folder_ = makePreset(presets() / "Ink", NSAny::dictionary({{"presetName", "Ink"}, {"presetTool", "Brush"},
                                                               {"alphaFile", "0.png"}}),
                         {{"0.png", pngBytes(32, 32, 0x000000)}, {"pattern.png", pngBytes(16, 16, 0x808080)}});
    settings_ = BrushSettingsBase::make<BrushAirbrushSettings>("Brush");
    settings_->setDelegate(brush_);
    panel_ = std::make_shared<StampImagesPanel>(settings_);
    window_->setRootViewController(panel_);
    panel_->view()->setFrame(CGRectMake(0, 0, 320, 480));
    settings_->switchToPreset(folder_.string());
    // The preset's dictionary names only the tip, so the texture is attached by hand.
    settings_->setPatternImage(UIImage::imageWithContentsOfFile((folder_ / "pattern.png").string()));
    settings_->setPatternFilename((folder_ / "pattern.png").string());
    // The calls above may count as edits. The flag is reset here, and the brush's log at the end,
    // so that later checks see only what the image commands did.
    settings_->setModified(false);
    images_ = BrushAirbrushImages::make(settings_, panel_);
    images_->setUpdateBlock([this](const std::string& name) { updates_.push_back(name); });
    brush_->log.clear();
  }
  void TearDown() override {
    IMPanelHost::resourceJson() = nullptr;
    UIPasteboard::generalPasteboard()->setItems({});
    // The images object was made from the panel and the settings, so it is let go first, and all
    // three go before the base fixture takes down its own part.
    images_ = nullptr;
    panel_ = nullptr;
    settings_ = nullptr;
    PresetFixture::TearDown();
  }
  // The alert titles shown over the panel since the last call.
  std::vector<std::string> alertTitles() {
    std::vector<std::string> out;
    // Alerts may be stacked or lie over another controller, so the whole chain is walked and
    // everything that is not an alert is skipped.
    for (auto c = panel_->presentedViewController(); c; c = c->presentedViewController())
      if (auto alert = std::dynamic_pointer_cast<UIAlertController>(c)) out.push_back(alert->title());
    // The alert is taken down so that the next call reports only new ones.
    if (auto shown = panel_->presentedViewController()) shown->dismissViewControllerAnimated(false);
    im_run_loop_drain();
    return out;
  }
  std::shared_ptr<UIViewController> presented() const { return IMAlertController::topMostController(); }
  // Runs a menu command; the menu closes (animated) before the command acts.
  // Until nothing is presented over the panel.
  void settle() {
    // Dismissal takes several turns of the run loop. The bound makes a controller that stays up
    // fail the test instead of hanging it.
    EXPECT_TRUE(im_run_loop_run_until([&] { return !panel_->presentedViewController(); }, 5));
    im_run_loop_drain();
  }
  // Goes the way a user does: open the slot's menu, choose a command, wait until the menu is gone,
  // then drain the loop so that work queued behind the dismissal is done before the caller checks
  // anything.
  void run(const char* slot, const char* command) {
    images_->imageSelectFromView(panel_->view(), slot);
    auto menu = images_->imageMenu();
    // A failed ASSERT leaves only this helper; the calling test goes on after it.
    ASSERT_TRUE(menu);
    menu->deck()->runAction(command);
    EXPECT_TRUE(im_run_loop_run_until([&] { return !menu->presentingViewController(); }, 5));
    im_run_loop_drain();
  }

  fs::path folder_;
  // The fixture keeps its own reference to the brush, because a delegate that is gone is no longer
  // called.
  std::shared_ptr<ToldBrush> brush_ = std::make_shared<ToldBrush>();
  std::shared_ptr<BrushAirbrushSettings> settings_;
  std::shared_ptr<StampImagesPanel> panel_;
  std::shared_ptr<BrushAirbrushImages> images_;
  std::vector<std::string> updates_;
};

TEST_F(BrushImages, MenuScopeFollowsTheSlotTheTextureAndTheClipboard) {
  // Paste follows the clipboard alone, and edit needs a texture and the texture slot. Clear is
  // offered for the texture slot even when it is empty, never for the tip. The thumbnail has no
  // library.
  const struct {
    const char* slot;
    bool texture, clipboard;
    int clear, edit, library, paste;
  } cases[] = {{"shapeImage", true, false, 0, 0, 1, 0},   {"patternImage", true, true, 1, 1, 1, 1},
               {"patternImage", false, false, 1, 0, 1, 0}, {"thumbImage", true, true, 1, 0, 0, 1}};
  for (const auto& c : cases) {
    settings_->setPatternImage(c.texture ? greyImage(4, 4) : nullptr);
    if (c.clipboard) UIPasteboard::generalPasteboard()->setImage(greyImage(4, 4));
    else UIPasteboard::generalPasteboard()->setItems({});
    const NSAny scope = images_->menuScope(c.slot);
    EXPECT_EQ(scope["canClear"].intValue(), c.clear) << c.slot;
    EXPECT_EQ(scope["canEdit"].intValue(), c.edit) << c.slot;
    EXPECT_EQ(scope["canLibrary"].intValue(), c.library) << c.slot;
    EXPECT_EQ(scope["canPaste"].intValue(), c.paste) << c.slot;
    EXPECT_EQ(scope["canSelection"].intValue(), 1);
  }
  // The tip's menu has no "clear": running it changes nothing.
  images_->imageSelectFromView(panel_->view(), "shapeImage");
  auto menu = images_->imageMenu();
  // The command is sent by name although the menu does not offer it, which shows that the deck,
  // and not just the missing button, stops it.
  menu->deck()->runAction("clear");
  im_run_loop_drain();
  EXPECT_TRUE(menu->presentingViewController());  // no command ran, the menu stays
  EXPECT_TRUE(fs::exists(folder_ / "0.png"));
  EXPECT_FALSE(settings_->modified());
  menu->dismissWithCompletion(nullptr);
  settle();
}

TEST_F(BrushImages, AnImageThatDoesNotDecodeChangesNothingAndSaysError) {
  // The text starts like a PNG and the name fits, so the failure comes only when the image is
  // decoded.
  writeFile(home_.path() / "broken.png", "\x89PNG but not really");
  const std::string broken = (home_.path() / "broken.png").string();
  // The state before the attempts is kept whole, because a failed import must leave neither a
  // missing file nor an extra copy.
  const auto before = tree(folder_);
  const std::string uuid = settings_->uuid();
  // Three cases fail while reading a file. The last passes an image object that exists but holds
  // no bitmap, so a check for a null pointer alone would let it through.
  struct Case {
    const char* slot;
    const std::string* path;
    std::shared_ptr<UIImage> image;
  } cases[] = {{"shapeImage", &broken, nullptr},
               {"patternImage", &broken, nullptr},
               {"thumbImage", &broken, nullptr},
               {"patternImage", nullptr, std::make_shared<UIImage>(CGImageRef(), 1, UIImageOrientationUp)}};
  for (const auto& c : cases) {
    EXPECT_FALSE(images_->loadImageFor(c.slot, c.path, c.image)) << c.slot;
    // Exactly one alert per attempt is expected, and reading the titles also dismisses it, so the
    // cases do not mix.
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Error"}) << c.slot;
  }
  EXPECT_EQ(tree(folder_), before);  // no member removed, no pristine copy made
  EXPECT_EQ(settings_->uuid(), uuid);
  EXPECT_FALSE(settings_->modified());
  EXPECT_TRUE(settings_->patternImage());
  EXPECT_TRUE(brush_->log.empty());
  EXPECT_TRUE(updates_.empty());
}

TEST_F(BrushImages, ClearingTheTextureRemovesItKeepsThePristineCopyAndMakesANewIdentity) {
  // The bytes are read before the command runs, since afterwards they exist only in the
  // "pattern.default.png" copy they are compared with.
  const std::string old = readFile(folder_ / "pattern.png");
  const std::string uuid = settings_->uuid();
  run("patternImage", "clear");
  EXPECT_FALSE(fs::exists(folder_ / "pattern.png"));
  EXPECT_EQ(readFile(folder_ / "pattern.default.png"), old);
  EXPECT_FALSE(settings_->patternImage());
  EXPECT_EQ(settings_->patternFilename(), "");
  EXPECT_NE(settings_->uuid(), uuid);
  EXPECT_TRUE(settings_->modified());
  EXPECT_EQ(updates_, std::vector<std::string>{"patternImage"});
  // The order counts: the brush first drops its textures and then applies the settings, so it does
  // not go on with the old image.
  EXPECT_EQ(brush_->log, (std::vector<std::string>{"invalidate", "apply"}));
  EXPECT_TRUE(settings_->values()["patternImage"].isNilOrNull());
  // The tip cannot be cleared at all.
  EXPECT_FALSE(images_->loadImageFor("shapeImage", nullptr, nullptr));
  // Neither a path nor an image means "clear", which the tip refuses: the call returns false and
  // its file stays.
  EXPECT_TRUE(fs::exists(folder_ / "0.png"));
}

// Extreme proportions keep one pixel on the short side.
TEST_F(BrushImages, ScaledSidesKeepAtLeastOnePixel) {
  // The long side is brought down to 1024, or 128 for the thumbnail, and the short side follows.
  // For 3000 by 2 that is 2 * 1024 / 3000, about 0.68, and for 1000 by 3 it is 3 * 128 / 1000,
  // about 0.38. Without a lower bound such a side could end at zero.
  const struct {
    const char* slot;
    uint32_t w, h;
    CGSize stored;
  } cases[] = {{"patternImage", 3000, 2, {1024, 1}}, {"thumbImage", 1000, 3, {128, 1}}, {"shapeImage", 2, 2500, {1, 1024}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(images_->setImage(greyImage(c.w, c.h), c.slot)) << c.slot;
    // The size is taken from the file in the preset folder, so the check covers what was written
    // and not just the image in memory.
    auto stored = UIImage::imageWithContentsOfFile((folder_ / BrushAirbrushImages::slotFor(c.slot).member).string());
    ASSERT_TRUE(stored) << c.slot;
    EXPECT_EQ(stored->size().width, c.stored.width) << c.slot;
    EXPECT_EQ(stored->size().height, c.stored.height) << c.slot;
  }
  // A new brush gets a square tip: 5000 by 1 becomes 1024 by 1024, whereas a replaced tip keeps
  // its proportions.
  const std::string made = images_->createNewBrushWithImage(greyImage(5000, 1));
  ASSERT_FALSE(made.empty());
  auto tip = UIImage::imageWithContentsOfFile(made + "/0.png");
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->size().width, 1024);
  EXPECT_EQ(tip->size().height, 1024);
}

// Paste, photos and files reach the slot; a pick that brings nothing, or
// an empty clipboard, changes nothing; "selection" asks the drawing screen.
TEST_F(BrushImages, CommandsReachTheClipboardThePickersAndTheDrawingScreen) {
  // A replaced image gives the preset a new uuid, so an unchanged one shows that the empty paste
  // did nothing.
  const std::string uuid = settings_->uuid();
  run("patternImage", "paste");  // nothing on the clipboard
  EXPECT_EQ(settings_->uuid(), uuid);
  // The clipboard gets encoded PNG data instead of an image object, so the paste also has to
  // decode it.
  UIPasteboard::generalPasteboard()->setData(NSBytes(inkmoor_test::solidPng(20, 10, 0x404040)), "public.png");
  run("patternImage", "paste");
  EXPECT_EQ(settings_->patternImage()->size().width, 20);
  EXPECT_NE(settings_->uuid(), uuid);

  auto library = UIPhotoLibrary::sharedPhotoLibrary();
  // The photo library is pointed at a folder under the test's home, so the picker shows only the
  // picture written there.
  library->setFolder((home_.path() / "Photos").string());
  writeFile(fs::path(library->photosFolder()) / "a.png", pngBytes(30, 40, 0x202020));
  run("thumbImage", "photos");
  auto photos = std::dynamic_pointer_cast<UIImagePickerController>(presented());
  ASSERT_TRUE(photos);
  EXPECT_FALSE(photos->allowsEditing());
  ASSERT_TRUE(photos->pickPhotoAtIndex(0));
  settle();
  ASSERT_TRUE(settings_->thumbImage());
  // 30 by 40 is already within the thumbnail's 128, so it is stored without scaling.
  EXPECT_EQ(settings_->thumbImage()->size().height, 40);
  run("thumbImage", "photos");
  // Cancelling must leave the thumbnail chosen a moment ago in place.
  std::dynamic_pointer_cast<UIImagePickerController>(presented())->cancel();
  settle();
  EXPECT_TRUE(settings_->thumbImage());

  writeFile(home_.path() / "tip.png", pngBytes(48, 48, 0x101010));
  // A generator is set first so that the check below can show that an imported tip removes it.
  // Otherwise the preset would still describe a generated tip.
  settings_->setAlphaGenerator(NSAny::dictionary({{"type", "round"}}));
  run("shapeImage", "documents");
  auto files = std::dynamic_pointer_cast<UIDocumentPickerViewController>(presented());
  ASSERT_TRUE(files);
  ASSERT_TRUE(files->pickDocumentsAtPaths({(home_.path() / "tip.png").string()}));
  settle();
  EXPECT_EQ(settings_->shapeImage()->size().width, 48);
  EXPECT_TRUE(settings_->alphaGenerator().isNilOrNull());
  // The settings point at the preset's own "0.png", not at the picked file, so the preset does not
  // depend on where the file came from.
  EXPECT_EQ(settings_->alphaFilename(), (folder_ / "0.png").string());

  std::vector<NSAny> asked;
  // The integer serves only as an identity for adding and removing the observer; its value is not
  // used.
  auto observer = std::make_shared<int>();
  NSNotificationCenter::defaultCenter()->addObserver(observer, "IMBrushImageFromSelectionNotification", NSAny(),
                                                     [&](const NSNotification& n) { asked.push_back(n.object()); });
  run("patternImage", "selection");
  // The command itself changes no image. It posts one request, and the slot's name in it tells the
  // receiver where the selection belongs.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["which"].string(), "patternImage");
  // The block writes to a local list, so it must be gone before the test returns.
  NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

}  // namespace
