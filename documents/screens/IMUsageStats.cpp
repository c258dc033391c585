// The usage page's figures, its clearing and the form sheet it is shown in.
#include "documents/screens/IMUsageStats.h"

#include "util/IMTemporaryFiles.h"
#include "documents/Util.h"
#include "panels/ActivityView.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "util/network_caches.h"

namespace {

// The keys measureInto() copies from the result of measure() into the page's scope. Both lists
// have to change together: a figure measured but not named here never reaches the page.
constexpr const char* kUsageFigureKeys[] = {"free", "sketchBytes", "cacheBytes", "tempBytes", "brushBytes", "iTunes"};

// Drops every slash at the end but keeps a lone root: "/tmp//" becomes "/tmp", while "/" stays
// because the loop stops at one character.
std::string usageWithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The form sheet's size: the page under its navigation bar.
CGSize usageSheetSize(UINavigationController& nav, CGSize page) {
  return CGSizeMake(page.width, page.height + nav.navigationBar()->frame().size.height);
}

// Sets the size on the page and, with the bar's height added, on the navigation controller that is
// actually presented. It runs once before presenting and again after each redraw, as new figures
// can change the height the deck asks for.
void usageFitToPage(IMDeckController& page) {
  const CGSize size = page.deck()->desiredSize();
  page.setPreferredContentSize(size);
  if (auto nav = page.navigationController()) nav->setPreferredContentSize(usageSheetSize(*nav, size));
}

std::shared_ptr<UINavigationController> usageSheetFor(const std::shared_ptr<IMDeckController>& page) {
  auto nav = UINavigationController::make(page);
  page->setTitle(NSLocalizedString("Usage Stats", ""));
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->view()->setBackgroundColor(IMStyle::color("$body-bg"));
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  // Keeps a swipe from dismissing the sheet, which leaves closing to the Done button.
  nav->setModalInPresentation(true);
  page->loadViewIfNeeded();
  usageFitToPage(*page);
  return nav;
}

// The page's own deck stores these blocks, so the first one holds the page weakly; a strong
// pointer would make the page keep itself alive.
void usageRegisterActions(const std::shared_ptr<IMDeckController>& page, const NSAny& scope) {
  std::weak_ptr<IMDeckController> weak = page;
  page->deck()->registerBlock([scope, weak] { IMUsageStats::clearCachesThenMeasure(scope, weak); }, "clear-caches");
  page->deck()->registerBlock([] { Util::resetToDefaultPresets(); }, "reset-brushes");
}

// Takes down the activity display this page showed, never another screen's.
void usageRemoveDisplay(const std::weak_ptr<ActivityView>& shown) {
  auto hud = shown.lock();
  if (hud && ActivityView::current() == hud) ActivityView::removeViewAnimated(true);
}

}  // namespace

IMUsageStats::Folders IMUsageStats::folders() {
  const std::string privateDocs = Util::getPrivateDocsDir();
  return {privateDocs, Util::getPublicDocsDir(), usageWithoutTrailingSlash(NSTemporaryDirectory()),
          privateDocs + "/Presets/Brush", Util::cacheFolders()};
}

// Walks the folders on the calling thread and returns only when all are summed, which is why
// measureInto() calls it from a global queue. The cache folders are added up into one figure.
NSAny IMUsageStats::measure() {
  const Folders f = folders();
  const uint64_t free = Util::freeDiskspace();
  const uint64_t sketches = Util::folderSize(f.sketches), shared = Util::folderSize(f.shared);
  const uint64_t temporary = Util::folderSize(f.temporary);
  uint64_t caches = 0;
  for (const auto& folder : f.caches) caches += Util::folderSize(folder);
  return NSAny::dictionary({{"free", NSAny::unsignedInteger(free)},
                            {"sketchBytes", NSAny::unsignedInteger(sketches)},
                            {"cacheBytes", NSAny::unsignedInteger(caches)},
                            {"tempBytes", NSAny::unsignedInteger(temporary)},
                            {"brushBytes", NSAny::unsignedInteger(Util::folderSize(f.brushes))},
                            {"iTunes", NSAny::unsignedInteger(shared)}});
}

void IMUsageStats::clearCaches() {
  clear_network_caches();
  IMTemporaryFiles::clearUnheld();
  for (const auto& folder : folders().caches) Util::folderClear(folder);
}

const std::vector<std::string>& IMUsageStats::clearedDefaults() {
  static const std::vector<std::string> keys{"dock-pos-colors", "dock-at-colors", "dock-pos-tools", "dock-at-tools",
                                             "imageFilter"};
  return keys;
}

std::shared_ptr<IMDeckController> IMUsageStats::present(const std::shared_ptr<UIViewController>& presenter,
                                                        std::function<void()> done) {
  // The page and both later steps are given this same scope; it starts empty and gets its figures
  // from measureInto().
  NSAny scope = NSAny::dictionary({});
  auto page = IMDeckController::initWithLayout("PageUsageStats.json", scope, IMDeckOptionDoneButton);
  auto nav = usageSheetFor(page);
  if (done) page->setDoneBlock(std::move(done));
  usageRegisterActions(page, scope);
  presenter->presentViewController(nav, true);
  // The view has a superview only once it is presented, so this has to follow
  // presentViewController(). On an iPad the superview's bounds are then set to the size
  // usageFitToPage() chose, bar included.
  if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad)
    if (auto superview = nav->view()->superview()) {
      const CGSize size = nav->preferredContentSize();
      superview->setBounds(CGRectMake(0, 0, size.width, size.height));
    }
  measureInto(scope, page);
  return page;
}

// Goes from the caller to a global queue for measuring and back to the main queue for the results.
// If the page is already gone at the start, no display is shown but the measuring still runs.
void IMUsageStats::measureInto(NSAny scope, const std::weak_ptr<IMDeckController>& page) {
  std::weak_ptr<ActivityView> display;
  if (auto shown = page.lock())
    display = ActivityView::showActivityForView(shown->view(), NSLocalizedString("Calculating...", ""), false);
  dispatch_async(dispatch_get_global_queue(0, 0), [scope, page, display] {
    NSAny figures = measure();
    dispatch_async(dispatch_get_main_queue(), [scope, page, display, figures] {
      // Comes before the check on the page, so the display is taken down even if the page was
      // closed meanwhile.
      usageRemoveDisplay(display);
      // The captured scope is const inside this block, so the figures are set through a copy of
      // the handle.
      NSAny into = scope;
      for (const char* key : kUsageFigureKeys) into.setObject(figures[key], key);
      auto shown = page.lock();
      if (!shown || !shown->deck()) return;
      // The redraw has to follow the new figures, and the fitting has to follow the redraw, since
      // it asks the deck for its size.
      shown->deck()->digest();
      usageFitToPage(*shown);
    });
  });
}

// The page is not locked here, only passed on to measureInto(), so the clearing finishes whether
// or not the page stays open.
void IMUsageStats::clearCachesThenMeasure(NSAny scope, const std::weak_ptr<IMDeckController>& page) {
  std::weak_ptr<ActivityView> display =
      ActivityView::showActivityForView(nullptr, NSLocalizedString("Clearing...", ""), false);
  dispatch_async(dispatch_get_global_queue(0, 0), [scope, page, display] {
    clearCaches();
    dispatch_async(dispatch_get_main_queue(), [scope, page, display] {
      auto defaults = NSUserDefaults::standardUserDefaults();
      for (const auto& key : clearedDefaults()) defaults->removeObjectForKey(key);
      // Takes down "Clearing..." before measureInto() puts up its own "Calculating..." display.
      usageRemoveDisplay(display);
      measureInto(scope, page);
    });
  });
}
