// The launch's minimal answers to commands, community pages, opened URLs,
// shortcut items and pushes: each system entry is announced and printed as
// one line ("Opened URL: …", "Shortcut item: …", "Push payload: …"); a
// community page opens in the tabs or as the root browser; a slot to load
// and the autosave to resume open in the drawing screen; the other
// commands only switch between the root screens.
#include <cstdio>

#include "app/AppDelegate.h"
#include "app/SkTabController.h"
#include "canvas/SketchView.h"
#include "community/IMCommunityNotifications.h"
#include "community/IMNetwork.h"
#include "community/IMWebViewController.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMCardImageStrip.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"

// Meant to run once per delegate: a second call would register a second set of blocks, and each
// notification would then run its handler twice.
void AppDelegate::observeCommands(const std::shared_ptr<AppDelegate>& delegate) {
  using Handler = void (AppDelegate::*)(const NSNotification&);
  const std::pair<const char*, Handler> handlers[] = {
      {IMAppRunCommandNotification, &AppDelegate::onNotifyCommand},
      {IMAppCommunityNotification, static_cast<Handler>(&AppDelegate::onNotifyCommunity)},
      {IMAppNewSketchNotification, &AppDelegate::onNotifyNewSketch},
      {IMAppSketchNotification, &AppDelegate::onNotifySketch},
      {IMAppLoadSaveSlotNotification, &AppDelegate::onNotifyLoadSlot},
      {IMAppIMTVNotification, &AppDelegate::onNotifyIMTV},
  };
  std::weak_ptr<AppDelegate> weak = delegate;
  auto center = NSNotificationCenter::defaultCenter();
  for (const auto& [name, handler] : handlers) {
    // The returned observer tokens are kept in the delegate, which ties the registrations to it,
    // while the blocks themselves refer back to it weakly to avoid a cycle.
    delegate->observers_.push_back(
        center->addObserverForName(name, NSAny(), [weak, handler = handler](const NSNotification& note) {
          if (auto self = weak.lock()) ((*self).*handler)(note);
        }));
  }
}

// Words are matched exactly, and the handlers are called directly rather than through a posted
// notification. Text that matches nothing falls off the end without effect.
void AppDelegate::onNotifyCommand(const NSNotification& note) {
  const NSAny& command = note.object();
  if (!command.isString()) return;
  const std::string word = command.string();
  // The object is passed on whole, so a full address and a bare path such as "/sketch/12" both
  // reach the community code as written.
  if (word.starts_with("http") || word.starts_with("/")) return onNotifyCommunity(command);
  if (word == "go-community") return onNotifyCommunity(NSAny());
  if (word == "go-home") return onNotifyHome();
  if (word == "go-sketch") return onNotifySavedSketches();
  if (word == "go-wumble") return onNotifyWumble();
  if (word == "sketch-loadlast") return onNotifySketch(NSNotification(IMAppSketchNotification));
}

void AppDelegate::onNotifyCommunity(const NSNotification& note) { onNotifyCommunity(note.object()); }

// With the tabs in place the page is handed to them by notification and the root stays put.
// Otherwise a new browser becomes the root.
void AppDelegate::onNotifyCommunity(const NSAny& page) {
  if (skController_) {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppWebNavigateNotification, page);
    return;
  }
  auto browser = IMWebViewController::make();
  // Anything but text turns into an empty start page here, whereas the tabs above receive the
  // object unchanged.
  browser->setStartPage(page.isString() ? page.string() : std::string());
  // Closing posts the home notification instead of calling the delegate, so the block captures
  // nothing and cannot keep either object alive.
  browser->setCloseBlock([] { NSNotificationCenter::defaultCenter()->postNotificationName(IMAppHomeNotification); });
  switchToCommunityBrowser(browser);
}

void AppDelegate::openCommunityPage(const NSAny& page) {
  // The drawing screen may exist without being the root, so both are checked. It shows the page
  // itself only while it is the current root, which leaves the drawing in place.
  if (drawingScreen_ && viewController() == drawingScreen_) {
    drawingScreen_->viewOnlineActivity(page);
  } else {
    onNotifyCommunity(page);
  }
}

// Picks the page a push leads to; an empty result means it names none. A numeric "sketch" wins
// over "url": a payload with sketch 42 and a url gives the address for "/sketch/42". A "sketch"
// sent as text is passed over and "url" is tried.
NSAny AppDelegate::pushPageUrl(const NSAny& payload) {
  if (!payload.isDictionary()) return NSAny();
  const NSAny sketch = payload["sketch"];
  if (sketch.isNumber()) {
    // Read as an unsigned 64-bit number, so ids beyond 32 bits keep their value.
    return NSAny(IMNetwork::urlStringWithPath("/sketch/" + std::to_string(sketch.unsignedLongLongValue())));
  }
  const NSAny url = payload["url"];
  return url.isString() ? url : NSAny();
}

// The slot is loaded after the switch, into the canvas the switch leaves on the drawing screen.
// The slot is recorded as last and active even when there is no canvas to load into.
void AppDelegate::onNotifyLoadSlot(const NSNotification& note) {
  auto slot = note.object().objectAs<Slot>();
  if (!slot) return;
  switchToSketchView();
  // Screen and canvas are looked up only now because switchToSketchView may change both.
  if (drawingScreen_ && drawingScreen_->sketchView()) drawingScreen_->sketchView()->loadFromObject(slot, true, nullptr);
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(slot->uuid()), "IMLastSlotUUID");
  if (auto slots = SketchSaveSlots::sharedSlots()) slots->setActiveSlotId(NSAny(slot->uuid()));
}

// The autosave id is read and made active before the switch, so the active slot is already settled
// when the drawing screen appears. Without an id the active slot is set to an empty value.
void AppDelegate::onNotifySketch(const NSNotification&) {
  const std::optional<std::string> id = SketchView::autosaveSlotId();
  if (auto slots = SketchSaveSlots::sharedSlots()) slots->setActiveSlotId(id ? NSAny(*id) : NSAny());
  switchToSketchView();
  if (drawingScreen_ && drawingScreen_->sketchView()) drawingScreen_->sketchView()->loadFromAutoSaveAsync(true);
}

void AppDelegate::onNotifyNewSketch(const NSNotification&) {}

void AppDelegate::onNotifyIMTV(const NSNotification&) {}

void AppDelegate::dispatchShortcut(const std::shared_ptr<UIApplicationShortcutItem>&) {}

void AppDelegate::installShortcutItems(UIApplication&) {}

bool AppDelegate::applicationOpenURL(UIApplication&, const std::shared_ptr<NSURL>& url, const NSAny&) {
  // Posting is synchronous, so observers of "handleOpenURL" have finished before the line below is
  // printed.
  NSNotificationCenter::defaultCenter()->postNotificationName("handleOpenURL", NSAny::object(url));
  std::printf("Opened URL: %s\n", url->absoluteString().c_str());
  // Standard output is usually block-buffered when it goes to a pipe or file; flushing makes the
  // line visible at once to whoever reads it.
  std::fflush(stdout);
  return true;
}

void AppDelegate::applicationPerformActionForShortcutItem(UIApplication&,
                                                          const std::shared_ptr<UIApplicationShortcutItem>& item,
                                                          std::function<void(bool)>) {
  std::printf("Shortcut item: %s\n", item->type().c_str());
  std::fflush(stdout);
}

void AppDelegate::applicationDidReceiveRemoteNotification(UIApplication&, const NSAny& userInfo) {
  // Sorted keys give the same payload the same line on each run, whatever order the dictionary
  // holds them in.
  const NSAny json = NSJSONSerialization::dataWithJSONObject(userInfo, NSJSONWritingSortedKeys);
  const auto& bytes = json.bytes();
  // The JSON bytes carry a length and no terminating zero, so the precision bounds the print. The
  // cast is needed because printf expects an int there.
  std::printf("Push payload: %.*s\n", static_cast<int>(bytes.size()), reinterpret_cast<const char*>(bytes.data()));
  std::fflush(stdout);
}
