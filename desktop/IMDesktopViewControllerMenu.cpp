// The drawing screen's main menu ("Actions"): a card page whose flags are
// built fresh at each opening and whose rows name command words. Words
// with a block of their own run it; every other word closes the menu and
// runs as a screen command (runCommand): resize, exports, the web view.
#include <cstdio>
#include <memory>
#include <string>

#include "brushes/Brush.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "community/IMNetwork.h"
#include "desktop/IMDesktopViewController.h"
#include "gallery/NewSketchViewController2.h"
#include "gallery/SkGalleryNotifications.h"
#include "live/IMRecorder.h"
#include "live/IMVideoRecorder.h"
#include "live/LiveStream.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMNavigationController.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIVisualEffectView.h"
#include "platform/uikit/UIWindow.h"
#include "raster/IMSelection.h"

namespace {

// Builds the Actions menu and carries out what its rows ask for. handleMenuTapped loads the card
// page with the flags from menuScope and registers blocks for certain words on its deck; the
// remaining words reach runCommand through the generic block. The prompts lead back into the same
// paths: menuPromptSave runs words registered on the deck, and menuPromptFileFormat hands a word
// to runCommand. Blocks hold the screen, page and deck weakly, since these can be gone by the time
// the user answers.
bool menu_on_tablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

NSAny menu_flag(bool value) { return NSAny::integer(value ? 1 : 0); }

void menu_log_save(const char* mode) {
  SketchViewHost::logEvent("save", NSAny::dictionary({{"mode", NSAny::string(mode)}}));
}

}  // namespace

NSAny IMDesktopViewController::menuScope() const {
  const NSAny access = NSUserDefaults::standardUserDefaults()->stringForKey("community_access");
  // Only the exact string "disabled" turns the community off; a missing or different value leaves
  // it on.
  const bool community = !(access.isString() && access.string() == "disabled");
  // Recording and being resumable are separate states. With no screen recording or broadcast, a
  // lapse that is not recording but can resume gives canResume 1, canStart 0, canStop 1, canPause
  // 0 and recording 0.
  const bool lapse = IMVideoRecorder::isRecording(), lapseResumable = IMVideoRecorder::canResume();
  const bool screenRecording = IMRecorder::isRecording(), broadcasting = IMRecorder::isBroadcasting();
  const bool paused = IMRecorder::isBroadcastingPaused(), streaming = LiveStream::isStreaming();
  NSAny scope = NSAny::dictionary();
  scope.setObject(menu_flag(menu_on_tablet()), "ipad");
  scope.setObject(menu_flag(community), "community");
  scope.setObject(menu_flag((!lapse && lapseResumable) || paused), "canResume");
  scope.setObject(menu_flag(!lapse && !lapseResumable && !screenRecording), "canStart");
  scope.setObject(menu_flag(lapse || lapseResumable || screenRecording || broadcasting), "canStop");
  scope.setObject(menu_flag(lapse || (broadcasting && !paused)), "canPause");
  scope.setObject(NSAny(sketchView_ && sketchView_->unsavedChanges()), "changed");
  scope.setObject(menu_flag(lapse || screenRecording), "recording");
  // Besides system version 10, the community and an available recorder, this needs that no
  // recording runs or waits to be resumed and that no broadcast is on.
  const bool canBroadcast = UIDevice::currentDevice()->systemVersionValue() >= 10 && community &&
                            IMRecorder::isAvailable() && !lapse && !lapseResumable && !screenRecording && !broadcasting;
  scope.setObject(menu_flag(canBroadcast), "canBroadcast");
  scope.setObject(NSAny(broadcasting), "isBroadcasting");
  scope.setObject(NSAny(IMRecorder::isCameraEnabled()), "cameraEnabled");
  scope.setObject(NSAny(IMRecorder::isMicEnabled()), "micEnabled");
  // A running live stream takes precedence and its address is built from the stream id; otherwise
  // the recorder's broadcast address is used.
  const std::string url = streaming ? IMNetwork::urlStringWithPath("/stream/" + std::to_string(LiveStream::streamId()))
                                    : IMRecorder::broadcastUrl();
  scope.setObject(NSAny::string(url), "broadcastUrl");
  scope.setObject(NSAny(streaming), "isStreaming");
  scope.setObject(menu_flag(broadcasting || streaming), "isBroadcastingOrStreaming");
  if (community) {
    const NSAny user = IMNetwork::currentUserInfo();
    // The key is set only for a dictionary with entries, so without user information it is absent
    // rather than empty.
    if (user.isDictionary() && user.count() > 0) scope.setObject(user, "currentUser");
  }
  return scope;
}

void IMDesktopViewController::handleMenuTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  // The result tells which popover was closed, so tapping the button while the menu is open closes
  // it instead of opening it again.
  if (popoverKill() == kPopoverMenu) return;
  ensureSketchView();
  auto page = IMDeckController::initWithLayout("BurgerSketching.json", menuScope(), 0);
  page->view();
  auto deck = page->deck();
  deck->digest();
  // The deck keeps the change block, so a strong pointer in it would make the deck hold itself and
  // never be freed.
  std::weak_ptr<IMDeck> weakDeck = deck;
  deck->setChangeBlock([weakDeck](const std::string& key) {
    auto changed = weakDeck.lock();
    if (!changed) return;
    // The block is told just the key that changed; the new state is read from the deck's scope.
    const bool on = changed->scope().objectForKey(key).boolValue();
    if (key == "cameraEnabled") IMRecorder::enableCamera(on);
    if (key == "micEnabled") IMRecorder::enableMic(on);
  });
  std::weak_ptr<IMDesktopViewController> weak = self();
  std::weak_ptr<IMDeckController> weakPage = page;
  using Word = void (*)(IMDesktopViewController&, IMDeckController*);
  // The lambdas capture nothing, so they convert to plain function pointers, and being written
  // inside a member function they may use the screen's private members. The page pointer is null
  // when the page is already gone, which the prompt methods check.
  const std::pair<const char*, Word> words[] = {
      {"sketch-create", [](IMDesktopViewController& s, IMDeckController*) { s.menuSketchCreate(); }},
      {"stats", [](IMDesktopViewController& s, IMDeckController*) { s.popoverKill(); s.menuDismissOnPhone(); s.ioMenuOnStats(); }},
      {"save", [](IMDesktopViewController& s, IMDeckController*) {
         s.popoverKill(); s.menuDismissOnPhone(); menu_log_save("save"); s.saveWithCompletion(nullptr); }},
      {"save-copy", [](IMDesktopViewController& s, IMDeckController*) {
         s.popoverKill(); s.menuDismissOnPhone(); menu_log_save("save-copy"); s.saveAsCopyWithCompletion(nullptr); }},
      {"save-copy-close", [](IMDesktopViewController& s, IMDeckController*) {
         s.popoverKill(); s.menuDismissOnPhone(); menu_log_save("save-copy-close");
         std::weak_ptr<IMDesktopViewController> w = s.self();
         // Closing runs from the completion, so the sketch is not left before the save has
         // reported back.
         s.saveAsCopyWithCompletion([w] { if (auto c = w.lock()) c->menuCloseSketch(); }); }},
      {"save-close", [](IMDesktopViewController& s, IMDeckController*) { menu_log_save("save-close"); s.ioMenuOnSaveAndClose(); }},
      {"discard-close", [](IMDesktopViewController& s, IMDeckController*) {
         // The event is logged only when there are changes to lose; the sketch is closed in either
         // case.
         if (s.sketchView_ && s.sketchView_->unsavedChanges()) menu_log_save("discard-close");
         s.menuCloseSketch(); }},
      {"prompt-save", [](IMDesktopViewController& s, IMDeckController* p) { s.menuPromptSave(p); }},
      {"prompt-save-copy", [](IMDesktopViewController& s, IMDeckController* p) { s.menuPromptSaveCopy(p); }},
      {"prompt-file-format", [](IMDesktopViewController& s, IMDeckController* p) { s.menuPromptFileFormat(p); }},
      {"import-photos", [](IMDesktopViewController& s, IMDeckController*) { s.ioMenuOnImportPhotos(); }},
      {"print", [](IMDesktopViewController& s, IMDeckController*) { s.menuPrint(); }},
  };
  for (const auto& [word, run] : words) {
    // The function pointer is copied into the block, because the words array ends with this
    // function. Locking the screen here also keeps it alive until the word has run.
    deck->registerBlock([weak, weakPage, run = run] {
      auto screen = weak.lock();
      auto shown = weakPage.lock();
      if (screen) run(*screen, shown.get());
    }, word);
  }
  menuRegisterCaptureWords(deck, weakPage);
  // The menu is closed before the command runs, since a command may present another screen or
  // switch to the web view.
  deck->setGenericActionBlock([weak](const std::string& word) {
    auto screen = weak.lock();
    if (!screen) return;
    screen->popoverKill();
    screen->runCommand(word);
  });
  page->setPreferredContentSize(deck->desiredSize());
  page->setTitle(NSLocalizedString("Actions", ""));
  auto nav = UINavigationController::make(page);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  const CGSize desired = deck->desiredSize();
  // The deck's height does not count the navigation bar: a deck of 300 by 400 under a bar of 44
  // asks for 300 by 444.
  nav->setPreferredContentSize(CGSizeMake(desired.width, desired.height + nav->navigationBar()->frame().size.height));
  menuPage_ = page;
  presentAt(nav, kPopoverMenu, sender ? sender : actionsButton_);
}

// Does nothing on a tablet, which is why the words above call popoverKill as well.
void IMDesktopViewController::menuDismissOnPhone(bool animated) {
  if (!menu_on_tablet() && presentedViewController()) dismissViewControllerAnimated(animated);
}

void IMDesktopViewController::menuNewSketch() {
  ioMenuClose();
  menuDismissOnPhone();
  // The request is posted on a later turn of the main queue, after this call has returned. The
  // block captures nothing, so the notification goes out even if the screen is gone by then.
  dispatch_async(dispatch_get_main_queue(),
                 [] { NSNotificationCenter::defaultCenter()->postNotificationName(IMAppNewSketchNotification); });
}

void IMDesktopViewController::menuCloseSketch() {
  ioMenuClose();
  leave();
}

// Without a canvas or unsaved changes the new sketch starts at once. Otherwise the user chooses
// first: both ways of saving start it from their completion, while discarding goes straight to it.
void IMDesktopViewController::menuSketchCreate() {
  if (!sketchView_ || !sketchView_->unsavedChanges()) return menuNewSketch();
  std::weak_ptr<IMDesktopViewController> weak = self();
  auto next = [weak] {
    if (auto screen = weak.lock()) screen->menuNewSketch();
  };
  IMAlertController::confirmChangesFrom(
      self(), [weak, next] { if (auto s = weak.lock()) s->saveWithCompletion(next); }, next,
      [weak, next] { if (auto s = weak.lock()) s->saveAsCopyWithCompletion(next); }, nullptr);
}

// An answer runs a word registered on the menu's deck, so it takes the same path as a menu row
// with that word, logging included. With no page there is no prompt, and if the deck is gone when
// the answer comes, nothing happens.
void IMDesktopViewController::menuPromptSave(IMDeckController* page) {
  if (!page) return;
  std::weak_ptr<IMDeck> deck = page->deck();
  // The returned block keeps only the pointer to the word, so callers must pass string literals,
  // which live as long as the program.
  auto run = [deck](const char* word) {
    return [deck, word] { if (auto d = deck.lock()) d->runBlockForAction(word); };
  };
  IMAlertController::confirmChangesFrom(page->sharedController(), run("save-close"), run("discard-close"),
                                        [deck] {
                                          dispatch_async(dispatch_get_main_queue(), [deck] {
                                            if (auto d = deck.lock()) d->runBlockForAction("save-copy-close");
                                          });
                                        },
                                        nullptr);
}

void IMDesktopViewController::menuPromptSaveCopy(IMDeckController* page) {
  if (!page) return;
  std::weak_ptr<IMDesktopViewController> weak = self();
  std::weak_ptr<IMDeck> deck = page->deck();
  IMAlertController::promptOptionsWithTitle("", "", {NSLocalizedString("Save As Copy", "")}, true, 0,
                                            page->sharedController(), [weak, deck](int32_t choice) {
    auto screen = weak.lock();
    // A negative choice names no option, and the menu is then left as it was.
    if (choice < 0 || !screen) return;
    // The deck goes with the menu: the copy runs from this screen.
    screen->popoverKill();
    dispatch_async(dispatch_get_main_queue(), [weak] {
      auto s = weak.lock();
      if (!s) return;
      menu_log_save("save-copy");
      s->saveAsCopyWithCompletion(nullptr);
    });
  });
}

// The chosen format travels as a command word. Choice 2, Transparent PNG, gives "file:pnga";
// runCommand cuts off the first five characters, and exportFile receives "pnga" and writes a file
// ending in .png.
void IMDesktopViewController::menuPromptFileFormat(IMDeckController* page) {
  if (!page) return;
  // The choice indexes this array, so it must keep the order and length of the options below. A
  // new format needs an entry in both, a higher limit in the check on the choice, and a row in the
  // export formats.
  static const char* const kWords[] = {"file:jpg", "file:png", "file:pnga", "file:psd", "file:gif", "file:inkmoor"};
  const std::vector<std::string> options = {NSLocalizedString("JPG", ""),          NSLocalizedString("PNG", ""),
                                            NSLocalizedString("Transparent PNG", ""), NSLocalizedString("PSD", ""),
                                            NSLocalizedString("Animated GIF", ""),    NSLocalizedString("Inkmoor", "")};
  std::weak_ptr<IMDesktopViewController> weak = self();
  IMAlertController::promptOptionsWithTitle("", NSLocalizedString("What file format would you like?", ""), options,
                                            true, 1, page->sharedController(), [weak](int32_t choice) {
    auto screen = weak.lock();
    if (choice < 0 || choice >= 6 || !screen) return;
    screen->popoverKill();
    const std::string word = kWords[choice];
    // The command runs from the screen on a later turn, so it depends neither on the page nor on
    // the deck that popoverKill has just let go.
    dispatch_async(dispatch_get_main_queue(), [weak, word] {
      if (auto s = weak.lock()) s->runCommand(word);
    });
  });
}

void IMDesktopViewController::ioMenuClose() { popoverKill(); }

void IMDesktopViewController::ioMenuOnSaveAndClose() {
  popoverKill();
  exitTapped();
}

// A find at position 0 tests for a prefix. Web addresses and paths starting with a slash are
// passed on whole, "browse" opens the web view with an empty path, and a word that matches nothing
// is dropped without a message.
void IMDesktopViewController::runCommand(const std::string& command) {
  if (command == "resize") return menuResize();
  if (command.rfind("file:", 0) == 0) return exportFile(command.substr(5));
  if (command == "browse") {
    popoverKill();
    return switchToWebViewWithPath("");
  }
  if (command.rfind("http", 0) == 0 || command.rfind("/", 0) == 0) {
    popoverKill();
    switchToWebViewWithPath(command);
  }
}

void IMDesktopViewController::menuResize() {
  ensureSketchView();
  auto canvas = sketchView_;
  // The blur is kept in a field so that the dialog's block below can find it and fade it out.
  if (menu_on_tablet()) blurView_ = IMStyle::addBlurForDialogWithParent(view());
  auto selection = canvas->selection();
  // Without a selection the dialog is given a zero size.
  const CGSize selected = selection ? selection->bounds().size : CGSizeZero;
  auto resize = NewSketchViewController2::makeForResizeFrom(canvas->getCanvasSize(), int(canvas->layerCount()), selected);
  auto nav = IMNavigationController::make(resize);
  if (!menu_on_tablet()) nav->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  nav->setModalPresentationStyle(menu_on_tablet() ? UIModalPresentationFormSheet : UIModalPresentationFullScreen);
  nav->setPreferredContentSize(CGSizeMake(589, 579));
  std::weak_ptr<IMDesktopViewController> weak = self();
  std::weak_ptr<NewSketchViewController2> weakResize = resize;
  resize->setBlock([weak, weakResize](const std::optional<std::string>&, const std::optional<std::string>&,
                                      const std::optional<std::string>&, double width, double height, double) {
    auto screen = weak.lock();
    auto dialog = weakResize.lock();
    if (!screen) return;
    char size[64];
    // The %g format leaves out trailing zeros, so 1024 and 768 are logged as "1024x768".
    std::snprintf(size, sizeof size, "%gx%g", width, height);
    SketchViewHost::logEvent("resize", NSAny::dictionary({{"size", NSAny::string(size)}}));
    if (auto blur = screen->blurView_) {
      // The field is cleared before the fade starts, so a second call finds no blur to fade. The
      // animation blocks hold the view until it has been removed from its parent.
      screen->blurView_.reset();
      UIView::animateWithDuration(kBlurFadeSeconds, [blur] { blur->setAlpha(0); },
                                  [blur](bool) { blur->removeFromSuperview(); });
    }
    // Read now, because apply may run after the dialog has been dismissed and freed.
    const int filter = dialog ? dialog->resizeFilter() : 0;
    // The canvas is looked up again when this runs, as the screen may have lost it during the
    // dismissal. A width or height of zero or less leaves the drawing unchanged.
    auto apply = [weak, width, height, filter] {
      auto s = weak.lock();
      if (!s || !s->sketchView_ || width <= 0 || height <= 0) return;
      s->sketchView_->resize(CGSizeMake(width, height), filter);
    };
    auto presenter = dialog ? dialog->navigationController() : nullptr;
    auto from = presenter ? presenter->presentingViewController() : nullptr;
    // Resizing is passed as the completion, so it waits for the dialog to leave the screen. When
    // nothing presents the dialog there is nothing to wait for, and it starts at once.
    if (from) from->dismissViewControllerAnimated(true, apply);
    else apply();
  });
  // The dialog is presented from the key window's root controller, with this screen as the
  // fallback.
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  auto root = window ? window->rootViewController() : nullptr;
  (root ? root : self())->presentViewController(nav, true);
}
