// The drawing screen's main menu and what it opens: the menu's flags, a
// second tap closing it, the new-sketch request behind the unsaved-changes
// sheet, a resize dialog closed at zero size, photos and pasted images
// handed to the transform tool with their statistics block, and printing.
#include <memory>
#include <string>
#include <vector>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "colorlayers/IMLayerController.h"
#include "community/IMNetwork.h"
#include "community/IMWebViewController.h"
#include "desktop/IMAppTransformRequest.h"
#include "desktop/IMDesktopNotifications.h"
#include "documents/stats/SketchStats.h"
#include "gallery/NewSketchViewController2.h"
#include "gallery/SkGalleryNotifications.h"
#include "platform/cg/cg_image.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_json.h"
#include "platform/uikit/NSItemProvider.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPrintInteractionController.h"
#include "raster/IMSelection.h"
#include "toolsettings/BrushAirbrushImages.h"
#include "platform/cg/cg_path.h"
#include "tests/desktop/desktop_screen_fixture.h"

namespace desktop_menu_test {
namespace {

using desktop_screen_fixture::DesktopControllerTest;

// The alert on top of the key window's controllers, if any.
std::shared_ptr<UIAlertController> topAlert() {
  // The cast gives null when the topmost controller is something other than an alert, so asserting
  // on the result also checks that an alert is what lies on top.
  return std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
}

std::shared_ptr<UIImage> solidImage(uint32_t argb, size_t w, size_t h) {
  return UIImage::imageWithCGImage(cg_image_from_native(std::vector<uint32_t>(w * h, argb), w, h, true));
}

// Keeps the object of each transform request in placed_, in posting order, so a test can inspect
// what would be placed and then run the request's finishing step by hand.
class MenuTest : public DesktopControllerTest {
 protected:
  void SetUp() override {
    DesktopControllerTest::SetUp();
    // The block writes to this fixture through the captured pointer, so the observer must be
    // removed before the fixture goes away; TearDown does that before anything else.
    token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        IMAppTransformNotification, NSAny(), [this](const NSNotification& n) { placed_.push_back(n.object()); });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(token_);
    // Drops the user loaded from a test's userInfo file, so the nickname does not carry over into
    // the next test.
    IMNetwork::forgetUserInfo();
    DesktopControllerTest::TearDown();
  }
  // Counts the new-sketch requests posted from now on.
  int* countNewSketch() {
    // The observer's block and counters_ share the counter, so the plain pointer handed back stays
    // good for the whole test body.
    auto count = std::make_shared<int>(0);
    counters_.push_back(count);
    tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
        IMAppNewSketchNotification, NSAny(), [count](const NSNotification&) { ++*count; }));
    return count.get();
  }
  // Runs the step that follows a finished transform. A failed assertion here returns only from
  // this helper, and the calling test goes on to its next line.
  void runPlacedBlock(size_t index) {
    ASSERT_LT(index, placed_.size());
    auto request = IMAppTransformRequest::fromObject(placed_[index]);
    ASSERT_TRUE(request);
    request->finish();
  }

  NSNotificationObserverToken token_;
  std::vector<NSNotificationObserverToken> tokens_;
  std::vector<std::shared_ptr<int>> counters_;
  // Never emptied during a test, so a size check counts all requests since SetUp, not just those
  // of the latest step.
  std::vector<NSAny> placed_;
};

TEST_F(MenuTest, TheMenuOpensOnceAndItsFlagsFollowCommunityAccess) {
  screen_->handleMenuTapped(screen_->actionsButton());
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverMenu);
  // The menu page is wrapped in a navigation controller, and its title is read from the first
  // controller inside.
  auto nav = std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->viewControllers().front()->title(), "Actions");
  ASSERT_TRUE(screen_->menuPage());
  EXPECT_EQ(screen_->menuPage()->layoutName(), "BurgerSketching.json");
  // The second tap only closes it.
  screen_->handleMenuTapped(screen_->actionsButton());
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
  EXPECT_FALSE(screen_->presentedViewController());

  // A known user; the scope shows it only while the community is reachable.
  ns_data_write_to_file(NSJSONSerialization::dataWithJSONObject(NSAny::dictionary({{"nickname", NSAny("ann")}})),
                        NSTemporaryDirectory() + "userInfo", true);
  // Forgetting comes after the file is written, so the next scope has to read the new nickname
  // instead of keeping what was known before.
  IMNetwork::forgetUserInfo();
  NSAny scope = screen_->menuScope();
  EXPECT_EQ(scope["community"].integerValue(), 1);
  EXPECT_EQ(scope["currentUser"]["nickname"].string(), "ann");
  // The user file is still in place at this point, so the missing currentUser below comes from the
  // access setting and not from the lack of a user.
  NSUserDefaults::standardUserDefaults()->setObject(NSAny("disabled"), "community_access");
  scope = screen_->menuScope();
  EXPECT_EQ(scope["community"].integerValue(), 0);
  EXPECT_EQ(scope["canBroadcast"].integerValue(), 0);
  EXPECT_TRUE(scope["currentUser"].isNil());
  screen_->sketchView()->setUnsavedChanges(true);
  // The scope is asked for anew after the flag is set; the copy held in scope was taken earlier
  // and is not what is checked.
  EXPECT_TRUE(screen_->menuScope()["changed"].boolValue());
}

TEST_F(MenuTest, ANewSketchAsksAboutUnsavedChangesFirst) {
  int* requests = countNewSketch();
  screen_->sketchView()->setUnsavedChanges(true);
  tapRow("sketch-create");
  auto sheet = topAlert();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->tapActionWithTitle("Cancel"));
  // Gives the sheet time to close and a late request time to arrive, so that the zero below means
  // Cancel really stopped it.
  im_run_loop_run_for(0.3);
  EXPECT_EQ(*requests, 0);
  EXPECT_TRUE(screen_->sketchView()->unsavedChanges());

  // With nothing unsaved the same row posts its request at once, with no sheet to answer, and the
  // count goes from 0 to 1.
  screen_->sketchView()->setUnsavedChanges(false);
  tapRow("sketch-create");
  EXPECT_EQ(*requests, 1);
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
}

TEST_F(MenuTest, AResizeClosedAtZeroSizeChangesNothingAndTakesTheBlurAway) {
  auto canvas = screen_->sketchView();
  // A copy taken before the command runs, to compare with the size after the dialog has closed.
  const CGSize before = canvas->getCanvasSize();
  screen_->runCommand("resize");
  im_run_loop_run_for(0.3);
  ASSERT_TRUE(screen_->blurView());  // a tablet: the dialog sits on a blur
  // A reference of the test's own, so the blur's superview can still be checked once the screen
  // has let go of it.
  auto blur = screen_->blurView();
  auto nav = std::dynamic_pointer_cast<UINavigationController>(window_->rootViewController()->presentedViewController());
  ASSERT_TRUE(nav);
  auto dialog = std::dynamic_pointer_cast<NewSketchViewController2>(nav->viewControllers().front());
  ASSERT_TRUE(dialog);
  dialog->cancelTapped();  // Cancel hands a zero size
  // Both the dialog and the blur need the run loop to finish leaving; checked straight after the
  // tap, they could still be there.
  im_run_loop_run_for(0.6);
  EXPECT_FALSE(screen_->blurView());
  EXPECT_FALSE(blur->superview());
  EXPECT_FALSE(window_->rootViewController()->presentedViewController());
  EXPECT_EQ(canvas->getCanvasSize().width, before.width);
  EXPECT_EQ(canvas->getCanvasSize().height, before.height);
  // Opening and cancelling the dialog logs the event exactly once, although the canvas keeps its
  // size.
  EXPECT_EQ(eventCount("resize"), 1u);
}

TEST_F(MenuTest, APickedPhotoGoesToTheTransformToolAndAnEmptyOneIsRefused) {
  auto library = UIPhotoLibrary::sharedPhotoLibrary();
  // The library is pointed at a folder under the test's own home, so index 0 below is the picture
  // saved here.
  library->setFolder(home_.path().string() + "/photos");
  bool saved = false;
  library->saveImage(solidImage(0xFF2040C0, 24, 16), [&](const NSErrorPtr&) { saved = true; });
  // The save reports back through the run loop and its block writes to a local variable, so the
  // test waits for it before going on.
  ASSERT_TRUE(runUntil([&] { return saved; }));
  screen_->ioMenuOnImportPhotos();
  ASSERT_TRUE(screen_->popover());
  // The photo picker takes the popover under the menu's kind, so the kind alone does not tell the
  // two apart; the content controller's class does.
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverMenu);
  auto picker = std::dynamic_pointer_cast<UIImagePickerController>(screen_->popover()->contentViewController());
  ASSERT_TRUE(picker);
  ASSERT_TRUE(picker->pickPhotoAtIndex(0));
  im_run_loop_run_for(0.5);
  // Asserted, not just expected, because the lines below index placed_[0].
  ASSERT_EQ(placed_.size(), 1u);
  EXPECT_EQ(placed_[0]["title"].string(), "Place image");
  EXPECT_EQ(placed_[0]["x"].integerValue(), 0);
  EXPECT_EQ(placed_[0]["y"].integerValue(), 0);
  EXPECT_EQ(placed_[0]["image"].objectAs<UIImage>()->size().width, 24);
  auto stats = screen_->sketchView()->getSketchStats();
  // Both figures are read after the pick but before the finishing step, so the rise of one in each
  // belongs to that step alone.
  const uint32_t before = stats->getValue(8);
  const size_t images = stats->imageCount();
  runPlacedBlock(0);
  EXPECT_EQ(stats->getValue(8), before + 1);
  EXPECT_EQ(stats->imageCount(), images + 1);
  while (screen_->presentedViewController()) screen_->presentedViewController()->dismissViewControllerAnimated(false);

  // No picture, or one of no size: an alert and nothing placed.
  for (const NSAny& image : {NSAny(), NSAny::object(std::make_shared<UIImage>(nullptr, 1, UIImageOrientationUp))}) {
    // Calls the screen's handler directly with a made-up picker result: nil in the first round,
    // then an image object that wraps no picture.
    screen_->imagePicked(NSAny::dictionary({{UIImagePickerControllerOriginalImage, image}}));
    im_run_loop_run_for(0.3);
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "There was an error importing this photo.");
    // The alert has to be gone before the next round, or topAlert would find the old one and the
    // second case would prove nothing.
    alert->tapActionAtIndex(0);
    im_run_loop_run_for(0.3);
  }
  // The one request is still that of the valid photo, so neither bad picture added another.
  EXPECT_EQ(placed_.size(), 1u);
}

TEST_F(MenuTest, PastingSeveralImagesPlacesTheFirstLoadableOne) {
  // The providers come in the order text, 12 wide, 30 wide. The text has data but no picture and
  // is passed over, the 12 wide image is placed, and the 30 wide one is left alone.
  auto text = std::make_shared<NSItemProvider>();
  text->registerDataRepresentationForTypeIdentifier("public.plain-text", NSItemProviderRepresentationVisibilityAll,
                                                    [](NSItemProvider::DataCompletion done) {
                                                      done(NSAny::data(std::vector<uint8_t>{'h', 'i'}), nullptr);
                                                      // A load handler may return a progress object; there
                                                      // is none to give here, as the data is delivered
                                                      // before the handler returns.
                                                      return nullptr;
                                                    });
  // The width is what tells the images apart later: 12 means the first picture was placed, 30
  // would mean the second.
  const auto png = [](uint32_t argb, size_t w) {
    auto provider = std::make_shared<NSItemProvider>();
    provider->registerObject(solidImage(argb, w, 8), NSItemProviderRepresentationVisibilityAll);
    return provider;
  };
  // Dropped on the screen's view (its paste configuration): the view hands it to the screen.
  screen_->view()->pasteItemProviders({text, png(0xFFFF0000, 12), png(0xFF0000FF, 30)});
  im_run_loop_run_for(0.3);
  ASSERT_EQ(placed_.size(), 1u);
  EXPECT_EQ(placed_[0]["description"].string(), "Drop image");
  EXPECT_EQ(placed_[0]["image"].objectAs<UIImage>()->size().width, 12);
  const uint32_t before = screen_->sketchView()->getSketchStats()->getValue(8);
  runPlacedBlock(0);
  EXPECT_EQ(screen_->sketchView()->getSketchStats()->getValue(8), before + 1);

  // A provider whose data never comes: the system's reason, nothing placed.
  auto broken = std::make_shared<NSItemProvider>();
  broken->registerDataRepresentationForTypeIdentifier("public.png", NSItemProviderRepresentationVisibilityAll,
                                                      [](NSItemProvider::DataCompletion done) {
                                                        // Nil data together with an error is how a provider
                                                        // reports a failed load; the completion must still
                                                        // be called, or the paste would wait for an answer.
                                                        done(NSAny(), std::make_shared<NSError>("NSItemProviderErrorDomain", -1000, "Cannot load representation of type public.png"));
                                                        return nullptr;
                                                      });
  // Goes to the screen directly this time, where the paste above went through its view.
  screen_->pasteItemProviders({broken});
  im_run_loop_run_for(0.3);
  auto alert = topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Error");
  // Only the presence of a reason is checked, so its wording may change without breaking the test.
  EXPECT_FALSE(alert->message().empty());
  alert->tapActionAtIndex(0);
  EXPECT_EQ(placed_.size(), 1u);
}

TEST_F(MenuTest, PrintingHandsTheFlattenedSketchToThePrintPanel) {
  // The print controller is one shared object, so what the menu row sets up can be read back from
  // it here.
  auto printer = UIPrintInteractionController::sharedPrintController();
  tapRow("print");
  ASSERT_TRUE(printer->isPresented());
  ASSERT_TRUE(printer->printInfo());
  EXPECT_EQ(printer->printInfo()->jobName(), "Inkmoor Sketch");
  EXPECT_EQ(printer->printInfo()->outputType(), UIPrintInfoOutputPhoto);
  auto image = printer->printingItem().objectAs<UIImage>();
  ASSERT_TRUE(image);
  const CGSize px = screen_->sketchView()->getCanvasSize();
  // An image's size is in points, so it is multiplied by the scale to compare with canvas pixels:
  // 80 points at scale 2 would match a canvas 160 pixels wide.
  EXPECT_EQ(image->size().width * image->scale(), px.width);
  EXPECT_EQ(printer->anchor(), UIPrintInteractionController::Anchor::none);  // a tablet: on its own
  // Ends the panel as not completed, so the shared controller is not left presented for a later
  // test.
  printer->finishPrinting(false);
}

TEST_F(MenuTest, CommandsOpenTheirScreens) {
  // What each request puts in front, by the first controller's class.
  const auto front = [&]() -> std::string {
    auto shown = screen_->presentedViewController();
    auto nav = std::dynamic_pointer_cast<UINavigationController>(shown);
    if (nav && !nav->viewControllers().empty()) return nav->viewControllers().front()->className();
    if (screen_->popover()) return screen_->popover()->contentViewController()->className();
    return shown ? shown->className() : "";
  };
  // The popover goes first, then whatever is still presented, one controller at a time until none
  // is left.
  const auto close = [&] {
    screen_->popoverKill();
    while (screen_->presentedViewController()) screen_->dismissViewControllerAnimated(false);
  };
  struct Case {
    // A callable, so that menu rows, notifications and direct calls can share one table; the
    // filter screen and the photo picker are each reached by two routes.
    std::function<void()> request;
    const char* shown;
  };
  auto center = NSNotificationCenter::defaultCenter();
  const Case cases[] = {
      {[&] { tapRow("stats"); }, "SketchStatsTable"},
      {[&] { center->postNotificationName(IMLayerFilterNotification); }, "LayerFilterViewController"},
      {[&] { screen_->handleFilterButtonTapped(); }, "LayerFilterViewController"},
      {[&] { center->postNotificationName(IMLayerLoadImageNotification); }, "UIImagePickerController"},
      {[&] { tapRow("import-photos"); }, "UIImagePickerController"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    c.request();
    im_run_loop_run_for(0.3);
    EXPECT_EQ(front(), c.shown);
    // Without this the next round's front() could report the screen left over from this one.
    close();
  }
  // Statistics on a tablet lie on a blur that Done takes away.
  tapRow("stats");
  ASSERT_TRUE(screen_->blurView());
  screen_->actionsDone();
  im_run_loop_run_for(0.5);
  EXPECT_FALSE(screen_->blurView());

  // Addresses and paths put the community web view in the screen's place.
  const std::pair<const char*, std::string> pages[] = {{"browse", IMNetwork::urlStringWithPath("/")},
                                                       {"/forum", IMNetwork::urlStringWithPath("/forum")},
                                                       {"https://example.invalid/x", "https://example.invalid/x"}};
  for (const auto& [command, page] : pages) {
    SCOPED_TRACE(command);
    // The previous round left the web view as the root, so the screen is put back before each
    // command.
    window_->setRootViewController(screen_);
    screen_->runCommand(command);
    auto nav = std::dynamic_pointer_cast<UINavigationController>(window_->rootViewController());
    ASSERT_TRUE(nav);
    auto web = std::dynamic_pointer_cast<IMWebViewController>(nav->viewControllers().front());
    ASSERT_TRUE(web);
    // A path is completed to an address of the community site, browse becomes the site's root, and
    // a full address is passed through unchanged.
    EXPECT_EQ(web->startPage(), page);
  }
  window_->setRootViewController(screen_);
  screen_->runCommand("no-such-command");  // ignored
  // The root was set to the screen just before, so finding it there shows that the unknown command
  // put nothing in its place.
  EXPECT_EQ(window_->rootViewController(), screen_);
}

TEST_F(MenuTest, TheSelectionBecomesTheBrushImageAskedFor) {
  auto canvas = screen_->sketchView();
  canvas->setTool(0);
  // The cast fails unless the chosen tool has airbrush settings, the type that holds the pattern
  // image checked below.
  auto settings = std::dynamic_pointer_cast<BrushAirbrushSettings>(canvas->getBrushSettings());
  ASSERT_TRUE(settings);
  // Puts paint under the area selected next, so the image made from the selection has content.
  paint(*canvas->getLayer(canvas->activeLayer()), CGRectMake(0, 0, 320, 240), 0xFF202020);
  CGMutablePathRef rect = CGPathCreateMutable();
  CGPathAddRect(rect, nullptr, CGRectMake(10, 10, 40, 30));
  canvas->selection()->setPath(rect);
  const auto before = settings->patternImage();
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMBrushImageFromSelectionNotification, NSAny::dictionary({{"which", NSAny("patternImage")}}));
  im_run_loop_run_for(0.3);
  ASSERT_TRUE(settings->patternImage());
  // Compares the objects, not their pixels: the setting must hold a new image, not the earlier
  // one.
  EXPECT_NE(settings->patternImage(), before);
  // The selection runs from x = 10 to x = 50, so the image is 40 pixels wide; it is cut to the
  // selection, not to the layer.
  EXPECT_EQ(settings->patternImage()->size().width * settings->patternImage()->scale(), 40);
}

}  // namespace
}  // namespace desktop_menu_test
