// The older gallery's burger menu and what it opens: the file-sharing
// import, the local web share over a blurred backdrop, and the usage
// statistics page with its measurements and cache clearing. Measuring and
// clearing run on a global queue and report back on the main queue.
#include "Components/WebShare/IMWebShare.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "documents/screens/IoITunesSharing.h"
#include "gallery/IMSketchCollectionController.h"
#include "panels/ActivityView.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/net/NSURLCache.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIVisualEffectView.h"
#include "platform/uikit/UIWindow.h"
#include "util/network_caches.h"

namespace {

bool menusOnPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// The four cache folders, the URL cache's where the shared cache keeps it.
std::vector<std::string> cacheFoldersMeasured() {
  auto folders = Util::cacheFolders();
  if (auto cache = NSURLCache::sharedURLCache(); cache && !cache->diskPath().empty()) folders[0] = cache->diskPath();
  return folders;
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

CGSize IMSketchCollectionController::sheetSize(UINavigationController& nav, CGSize page) {
  return CGSizeMake(page.width, page.height + nav.navigationBar()->frame().size.height);
}

void IMSketchCollectionController::burgerTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  const NSAny access = NSUserDefaults::standardUserDefaults()->objectForKey("community_access");
  const bool community = !(access.isString() && access.stringValue() == "disabled");
  NSAny scope = NSAny::dictionary({{"community", community ? 1 : 0}, {"hasAutoSave", SketchSaveSlots::autosaveExists()}});
  if (community && currentUserInfo()) {
    const NSAny user = currentUserInfo()();
    if (user.isDictionary() && user.count() > 0) scope.setObject(user, "currentUser");
  }
  auto page = IMDeckController::initWithLayout("BurgerGallery.json", scope, 0);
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

void IMSketchCollectionController::fadeOutBlur(const std::shared_ptr<UIVisualEffectView>& blur) {
  if (!blur) return;
  UIView::animateWithDuration(
      0.25, [blur] { blur->setAlpha(0); }, [blur](bool) { blur->removeFromSuperview(); });
}

void IMSketchCollectionController::onWebShare() {
  auto blur = addBlur();
  auto share = IMWebShare::initWithNibName("IMWebShare");
  share->setModalPresentationStyle(UIModalPresentationFormSheet);
  share->setModalInPresentation(true);
  share->setPreferredContentSize(CGSizeMake(320, 284));
  std::weak_ptr<UIVisualEffectView> weakBlur = blur;
  share->setDoneBlock([weakBlur] { fadeOutBlur(weakBlur.lock()); });
  presentViewController(share, true);
  if (auto superview = share->view()->superview()) superview->setBounds(CGRectMake(0, 0, 320, 284));
}

// ---- usage statistics ----

std::vector<std::string> IMSketchCollectionController::usageFolders() {
  std::vector<std::string> folders{Util::getPrivateDocsDir(), Util::getPublicDocsDir(),
                                   withoutTrailingSlash(NSTemporaryDirectory())};
  for (const auto& cache : cacheFoldersMeasured()) folders.push_back(cache);
  return folders;
}

NSAny IMSketchCollectionController::measureUsage() {
  const auto folders = usageFolders();
  uint64_t caches = 0;
  for (size_t i = 3; i < folders.size(); ++i) caches += Util::folderSize(folders[i]);
  return NSAny::dictionary({{"free", NSAny::unsignedInteger(Util::freeDiskspace())},
                            {"sketchBytes", NSAny::unsignedInteger(Util::folderSize(folders[0]))},
                            {"cacheBytes", NSAny::unsignedInteger(caches)},
                            {"tempBytes", NSAny::unsignedInteger(Util::folderSize(folders[2]))},
                            {"iTunes", NSAny::unsignedInteger(Util::folderSize(folders[1]))}});
}

std::vector<std::string> IMSketchCollectionController::clearedDefaults() {
  return {"dock-pos-colors", "dock-at-colors", "dock-pos-tools", "dock-at-tools", "imageFilter"};
}

void IMSketchCollectionController::clearCaches() {
  if (auto cache = NSURLCache::sharedURLCache()) cache->removeAllCachedResponses();
  clear_network_caches();
  const auto folders = usageFolders();
  for (size_t i = 2; i < folders.size(); ++i) Util::folderClear(folders[i]);
}

void IMSketchCollectionController::measureUsageFor(const std::shared_ptr<IMDeckController>& page) {
  ActivityView::showActivityForView(page->view(), NSLocalizedString("Calculating...", ""), false);
  std::weak_ptr<IMDeckController> weak = page;
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    NSAny figures = measureUsage();
    dispatch_async(dispatch_get_main_queue(), [weak, figures] {
      ActivityView::removeViewAnimated(true);
      auto page = weak.lock();
      if (!page) return;
      NSAny scope = page->deck()->scope();
      for (const char* key : {"free", "sketchBytes", "cacheBytes", "tempBytes", "iTunes"})
        scope.setObject(figures[key], key);
      page->deck()->digest();
      page->setPreferredContentSize(page->deck()->desiredSize());
      if (auto nav = page->navigationController()) nav->setPreferredContentSize(sheetSize(*nav, page->deck()->desiredSize()));
    });
  });
}

void IMSketchCollectionController::clearCachesFor(const std::shared_ptr<IMDeckController>& page) {
  ActivityView::showActivityForView(page->view(), NSLocalizedString("Clearing...", ""), false);
  std::weak_ptr<IMSketchCollectionController> weak =
      std::static_pointer_cast<IMSketchCollectionController>(sharedController());
  std::weak_ptr<IMDeckController> weakPage = page;
  dispatch_async(dispatch_get_global_queue(0, 0), [weak, weakPage] {
    clearCaches();
    dispatch_async(dispatch_get_main_queue(), [weak, weakPage] {
      auto defaults = NSUserDefaults::standardUserDefaults();
      for (const auto& key : clearedDefaults()) defaults->removeObjectForKey(key);
      ActivityView::removeViewAnimated(true);
      auto s = weak.lock();
      auto page = weakPage.lock();
      if (s && page) s->measureUsageFor(page);
    });
  });
}

void IMSketchCollectionController::showUsageStats() {
  auto page = IMDeckController::initWithLayout("PageUsageStats.json", NSAny::dictionary({}), IMDeckOptionDoneButton);
  auto nav = UINavigationController::make(page);
  page->setTitle(NSLocalizedString("Usage Stats", ""));
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->view()->setBackgroundColor(IMStyle::color("$body-bg"));
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  nav->setModalInPresentation(true);
  page->loadViewIfNeeded();
  const CGSize size = sheetSize(*nav, page->deck()->desiredSize());
  nav->setPreferredContentSize(size);
  auto blur = addBlur();
  std::weak_ptr<UIVisualEffectView> weakBlur = blur;
  page->setDoneBlock([weakBlur] { fadeOutBlur(weakBlur.lock()); });
  std::weak_ptr<IMSketchCollectionController> weak =
      std::static_pointer_cast<IMSketchCollectionController>(sharedController());
  std::weak_ptr<IMDeckController> weakPage = page;
  page->deck()->registerBlock(
      [weak, weakPage] {
        auto s = weak.lock();
        auto p = weakPage.lock();
        if (s && p) s->clearCachesFor(p);
      },
      "clear-caches");
  page->deck()->registerBlock([] { Util::resetToDefaultPresets(); }, "reset-brushes");
  usagePage_ = page;
  presentViewController(nav, true);
  if (menusOnPad())
    if (auto superview = nav->view()->superview()) superview->setBounds(CGRectMake(0, 0, size.width, size.height));
  measureUsageFor(page);
}
