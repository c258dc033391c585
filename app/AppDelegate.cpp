// The delegate's life, its window and the switching of the window's root
// (see the header).
#include "app/AppDelegate.h"

#include "app/IMHomeController.h"
#include "app/SkTabController.h"
#include "canvas/SketchView.h"
#include "community/IMWebViewController.h"
#include "desktop/IMDesktopScreenHost.h"
#include "desktop/IMDesktopViewController.h"
#include "gallery/IMSketchCollectionController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace {

std::weak_ptr<AppDelegate>& sharedSlot() {
  static std::weak_ptr<AppDelegate> slot;
  return slot;
}

// The process's delegate lives as long as the process.
std::shared_ptr<AppDelegate>& processDelegate() {
  static std::shared_ptr<AppDelegate> delegate;
  return delegate;
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::shared() {
  if (auto existing = sharedSlot().lock()) return existing;
  processDelegate() = make();
  return processDelegate();
}

std::shared_ptr<AppDelegate> AppDelegate::make() {
  applyNetworkSettings();
  auto delegate = std::make_shared<AppDelegate>();
  sharedSlot() = delegate;
  delegate->observeRoots();
  observeCommands(delegate);
  return delegate;
}

AppDelegate::~AppDelegate() {
  auto center = NSNotificationCenter::defaultCenter();
  for (const auto& token : observers_) center->removeObserver(token);
}

void AppDelegate::observeRoots() {
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  const std::pair<const char*, void (AppDelegate::*)(const NSAny&)> roots[] = {
      {IMAppHomeNotification, &AppDelegate::onNotifyHome},
      {IMAppWumbleNotification, &AppDelegate::onNotifyWumble},
      {IMAppSavedSketchesNotification, &AppDelegate::onNotifySavedSketches},
  };
  for (const auto& [name, handler] : roots) {
    observers_.push_back(center->addObserverForName(name, NSAny(), [weak, handler = handler](const NSNotification& note) {
      if (auto self = weak.lock()) ((*self).*handler)(note.object());
    }));
  }
}

std::shared_ptr<UIViewController> AppDelegate::viewController() const {
  return window_ ? window_->rootViewController() : nullptr;
}

void AppDelegate::releaseWindow() {
  clearControllers();
  if (window_) window_->setRootViewController(nullptr);
  window_.reset();
}

void AppDelegate::setWindow(std::shared_ptr<UIWindow> w) {
  window_ = std::move(w);
  std::weak_ptr<UIWindow> weak = window_;
  IMPanelHost::popoverParentView() = [weak]() -> std::shared_ptr<UIView> {
    auto window = weak.lock();
    if (!window) return nullptr;
    if (!window->subviews().empty()) return window->subviews().front();
    return window;
  };
}

// ---- root switching ----

void AppDelegate::clearControllers() {
  skController_.reset();
  communityController_.reset();
  homeViewController_.reset();
  sketchesController_.reset();
  drawingScreen_.reset();
}

void AppDelegate::replaceRoot(const std::function<std::shared_ptr<UIViewController>()>& build,
                              const std::function<void()>& dropOld) {
  if (!window_) return;
  std::shared_ptr<UIView> snapshot;
  if (auto old = window_->rootViewController(); old && old->isViewLoaded()) {
    snapshot = old->view()->snapshotViewAfterScreenUpdates(false);
    // What the old root presents (the welcome pages, a dialog) goes with
    // it rather than staying over the new root.
    for (int i = 0; i < 8 && old->presentedViewController(); i++) old->dismissViewControllerAnimated(false);
  }
  if (dropOld) dropOld();
  clearControllers();
  auto root = build();
  window_->setRootViewController(root);
  window_->makeKeyAndVisible();
  if (!snapshot || !root) return;
  root->view()->addSubview(snapshot);
  UIView::animateWithDuration(
      kRootCrossfadeSeconds, [snapshot] { snapshot->setAlpha(0); },
      [snapshot](bool) { snapshot->removeFromSuperview(); });
}

void AppDelegate::switchToSketchView() {
  if (!IMDesktopScreenHost::shared().stylusStartup) installDrawingScreenHost();
  replaceRoot(
      [this]() -> std::shared_ptr<UIViewController> {
        drawingScreen_ = IMDesktopViewController::initWithNibName(drawingScreenLayoutName());
        return drawingScreen_;
      },
      // The old canvas is saved and let go before the new screen makes its own.
      [this] {
        if (drawingScreen_) drawingScreen_->unloadSketchView();
      });
}

void AppDelegate::showDrawingScreen() {
  if (!drawingScreen_ || viewController() != drawingScreen_) switchToSketchView();
}

void AppDelegate::onNotifyWumble(const NSAny&) {
  replaceRoot([this]() -> std::shared_ptr<UIViewController> {
    skController_ = SkTabController::make();
    return skController_;
  });
}

void AppDelegate::onNotifyHome(const NSAny& object) { onNotifyWumble(object); }

void AppDelegate::onNotifySavedSketches(const NSAny& object) { onNotifyWumble(object); }

void AppDelegate::switchToCommunityBrowser(const std::shared_ptr<IMWebViewController>& browser) {
  replaceRoot([this, browser]() -> std::shared_ptr<UIViewController> {
    communityController_ = browser;
    auto nav = UINavigationController::make(browser);
    IMStyle::styleNavigationBar(*nav->navigationBar());
    return nav;
  });
}
