// The older gallery's burger menu and what it opens: the file-sharing
// import, the local web share and the usage page, both over a blurred
// backdrop.
#include "Components/WebShare/IMWebShare.h"
#include "documents/SketchSaveSlots.h"
#include "documents/screens/IMUsageStats.h"
#include "documents/screens/IoITunesSharing.h"
#include "gallery/IMSketchCollectionController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIVisualEffectView.h"
#include "platform/uikit/UIWindow.h"

// Builds the burger page, routes its commands and presents the screens behind them. burgerTapped
// assembles the page's scope from the user defaults, the autosave state and the shell's user
// information; its handler answers four commands here and passes the rest to runCommand. The web
// share and the usage page follow one pattern: addBlur puts up a backdrop, the screen is
// presented, and the screen's closing block calls fadeOutBlur. Only weak pointers to the backdrop
// are kept between those steps.
CGSize IMSketchCollectionController::sheetSize(UINavigationController& nav, CGSize page) {
  return CGSizeMake(page.width, page.height + nav.navigationBar()->frame().size.height);
}

void IMSketchCollectionController::burgerTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  const NSAny access = NSUserDefaults::standardUserDefaults()->objectForKey("community_access");
  // Only the string "disabled" turns this flag off; a missing value, a number or any other string
  // leaves it on.
  const bool community = !(access.isString() && access.stringValue() == "disabled");
  NSAny scope = NSAny::dictionary({{"community", community ? 1 : 0}, {"hasAutoSave", SketchSaveSlots::autosaveExists()}});
  if (community && currentUserInfo()) {
    const NSAny user = currentUserInfo()();
    if (user.isDictionary() && user.count() > 0) scope.setObject(user, "currentUser");
  }
  auto page = IMDeckController::initWithLayout("BurgerGallery.json", scope, 0);
  // Load, digest, then measure: the popover takes its size from the deck once the scope has been
  // applied.
  page->loadViewIfNeeded();
  page->deck()->digest();
  page->setPreferredContentSize(page->deck()->desiredSize());
  std::weak_ptr<IMSketchCollectionController> weak =
      std::static_pointer_cast<IMSketchCollectionController>(sharedController());
  page->handleCommandsWithBlock([weak](const std::string& action) {
    auto s = weak.lock();
    if (!s) return;
    if (action == "import-dropbox") return s->onImportDropbox();
    if (action == "import-itunes") return s->onImportITunes();
    if (action == "export-itunes-bulk") return s->onBulkExport();
    if (action == "webshare") return s->onWebShare();
    s->runCommand(action);
  });
  page->presentFromBarButton(sender, sharedController());
}

void IMSketchCollectionController::onImportITunes() {
  auto screen = std::make_shared<IoITunesSharing>();
  screen->setExporting(false);
  screen->setModalPresentationStyle(UIModalPresentationFormSheet);
  presentViewController(screen, true);
}

// Prefers the root view controller's view, then the bare window, and falls back to this
// controller's own view when there is no window.
std::shared_ptr<UIVisualEffectView> IMSketchCollectionController::addBlur() {
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  std::shared_ptr<UIView> parent = window && window->rootViewController() ? window->rootViewController()->view()
                                                                          : std::static_pointer_cast<UIView>(window);
  if (!parent) parent = view();
  auto blur = IMStyle::addBlurForDialogWithParent(parent);
  blurView_ = blur;
  return blur;
}

// Accepts null because the closing blocks lock a weak pointer that may have expired. The
// animation's blocks hold the view strongly, so it lives until it is removed.
void IMSketchCollectionController::fadeOutBlur(const std::shared_ptr<UIVisualEffectView>& blur) {
  if (!blur) return;
  UIView::animateWithDuration(
      0.25, [blur] { blur->setAlpha(0); }, [blur](bool) { blur->removeFromSuperview(); });
}

void IMSketchCollectionController::onWebShare() {
  auto blur = addBlur();
  auto share = IMWebShare::initWithNibName("IMWebShare");
  share->setModalPresentationStyle(UIModalPresentationFormSheet);
  // Keeps a swipe from dismissing the sheet, so closing goes through Done, the path that takes the
  // backdrop away.
  share->setModalInPresentation(true);
  share->setPreferredContentSize(CGSizeMake(320, 284));
  std::weak_ptr<UIVisualEffectView> weakBlur = blur;
  share->setDoneBlock([weakBlur] { fadeOutBlur(weakBlur.lock()); });
  presentViewController(share, true);
  if (auto superview = share->view()->superview()) superview->setBounds(CGRectMake(0, 0, 320, 284));
}

// ---- usage statistics ----

void IMSketchCollectionController::showUsageStats() {
  auto blur = addBlur();
  // The closing block remembers its own backdrop and does not read blurView_, which a later
  // addBlur overwrites.
  std::weak_ptr<UIVisualEffectView> weakBlur = blur;
  usagePage_ = IMUsageStats::present(sharedController(), [weakBlur] { fadeOutBlur(weakBlur.lock()); });
}
