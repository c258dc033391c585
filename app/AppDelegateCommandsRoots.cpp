// The roots the commands lead to: the community browser as the root (or
// its page in the tabs' Community tab), a community page over the drawing
// screen, and the drawing screen with a fresh canvas, each through the
// delegate's root switching.
#include "app/AppDelegate.h"
#include "app/SkTabController.h"
#include "community/IMCommunityNotifications.h"
#include "community/IMWebViewController.h"
#include "desktop/IMDesktopViewController.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIWindow.h"

void AppDelegate::onNotifyCommunity(const NSNotification& note) { onNotifyCommunity(note.object()); }

void AppDelegate::onNotifyCommunity(const NSAny& page) {
  // Only text names a page; anything else opens the browser's start page.
  const NSAny shown = page.isString() ? page : NSAny();
  if (std::dynamic_pointer_cast<SkTabController>(viewController())) {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppWebNavigateNotification, shown);
    return;
  }
  if (!window_) {
    im_log("Community page %s: no window to show it in", shown.description().c_str());
    return;
  }
  auto browser = IMWebViewController::make();
  browser->setStartPage(shown.string());
  browser->setCloseBlock([] { NSNotificationCenter::defaultCenter()->postNotificationName(IMAppHomeNotification); });
  // The drawing keeps its state in the autosave before its screen goes.
  if (drawingScreen_) drawingScreen_->unloadSketchView();
  switchToCommunityBrowser(browser);
}

void AppDelegate::openCommunityPage(const NSAny& page) {
  if (auto screen = std::dynamic_pointer_cast<IMDesktopViewController>(viewController())) {
    screen->viewOnlineActivity(page);
    return;
  }
  onNotifyCommunity(page);
}

std::shared_ptr<IMDesktopViewController> AppDelegate::switchToDrawingScreen() {
  if (!window_) {
    im_log("Drawing screen: no window to show it in");
    return nullptr;
  }
  // The old canvas is saved aside and released before the new one exists.
  switchToSketchView();
  auto screen = drawingScreen();
  if (screen && !screen->sketchView()) screen->checkReloadSketchView();
  return screen;
}
