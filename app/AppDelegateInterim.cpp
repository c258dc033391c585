// The launch's minimal answers to commands, opened URLs, shortcut items
// and pushes: each system entry is announced and printed as one line
// ("Opened URL: …", "Shortcut item: …", "Push payload: …"); a slot to load
// and the autosave to resume open in the drawing screen; the other
// commands only switch between the root screens.
#include <cstdio>

#include "app/AppDelegate.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"

void AppDelegate::onNotifyCommand(const NSAny& command) {
  if (!command.isString()) return;
  const std::string word = command.string();
  if (word.starts_with("http") || word.starts_with("/")) return onNotifyCommunity(command);
  if (word == "go-community") return onNotifyCommunity(NSAny());
  if (word == "go-home") return onNotifyHome();
  if (word == "go-sketch") return onNotifySavedSketches();
  if (word == "go-wumble") return onNotifyWumble();
  if (word == "sketch-loadlast") return onNotifySketch(NSAny());
}

void AppDelegate::onNotifyLoadSlot(const NSAny& object) {
  auto slot = object.objectAs<Slot>();
  if (!slot) return;
  switchToSketchView();
  if (viewController_ && viewController_->sketchView())
    viewController_->sketchView()->loadFromObject(slot, true, nullptr);
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(slot->uuid()), "IMLastSlotUUID");
  if (auto slots = SketchSaveSlots::sharedSlots()) slots->setActiveSlotId(NSAny(slot->uuid()));
}

void AppDelegate::onNotifySketch(const NSAny&) {
  const std::optional<std::string> id = SketchView::autosaveSlotId();
  if (auto slots = SketchSaveSlots::sharedSlots()) slots->setActiveSlotId(id ? NSAny(*id) : NSAny());
  switchToSketchView();
  if (viewController_ && viewController_->sketchView()) viewController_->sketchView()->loadFromAutoSaveAsync(true);
}

void AppDelegate::onNotifyNewSketch(const NSAny&) {}

void AppDelegate::onNotifyIMTV(const NSAny&) {}

void AppDelegate::dispatchShortcut(const std::shared_ptr<UIApplicationShortcutItem>&) {}

void AppDelegate::installShortcutItems() {}

bool AppDelegate::applicationOpenURL(UIApplication&, const std::shared_ptr<NSURL>& url, const NSAny&) {
  NSNotificationCenter::defaultCenter()->postNotificationName("handleOpenURL", NSAny::object(url));
  std::printf("Opened URL: %s\n", url->absoluteString().c_str());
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
  const NSAny json = NSJSONSerialization::dataWithJSONObject(userInfo, NSJSONWritingSortedKeys);
  const auto& bytes = json.bytes();
  std::printf("Push payload: %.*s\n", static_cast<int>(bytes.size()), reinterpret_cast<const char*>(bytes.data()));
  std::fflush(stdout);
}
