// Home-screen shortcut items: each opens a community page, over the
// drawing screen when it is the root. With the community switched off the
// application offers none.
#include <cstdio>

#include "app/AppDelegate.h"
#include "community/IMNetwork.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"

namespace {

// The English title serves as the lookup key, so a title with no translation is shown as written.
std::shared_ptr<UIApplicationShortcutItem> shortcut_item(const char* type, const char* title,
                                                         std::shared_ptr<UIApplicationShortcutIcon> icon) {
  return std::make_shared<UIApplicationShortcutItem>(type, NSLocalizedString(title, title), "", std::move(icon));
}

}  // namespace

// Only the stored string "disabled" empties the list. The setting has no registered default, so an
// untouched installation offers the three fixed items, and a signed-in user gets the activity feed
// after them.
std::vector<std::shared_ptr<UIApplicationShortcutItem>> AppDelegate::shortcutItems() {
  const NSAny access = NSUserDefaults::standardUserDefaults()->objectForKey("community_access");
  if (access.isString() && access.string() == "disabled") return {};
  std::vector<std::shared_ptr<UIApplicationShortcutItem>> items = {
      shortcut_item("com.inkmoor.help", "Online Help", UIApplicationShortcutIcon::iconWithTemplateImageName("icon_help")),
      shortcut_item("com.inkmoor.challenge", "Today's Challenge",
                    UIApplicationShortcutIcon::iconWithType(UIApplicationShortcutIconTypeDate)),
      shortcut_item("com.inkmoor.community", "Community",
                    UIApplicationShortcutIcon::iconWithType(UIApplicationShortcutIconTypeHome)),
  };
  // Signed in: the client holds user information (an empty record when none).
  if (IMNetwork::currentUserInfo().count() > 0) {
    items.push_back(shortcut_item("com.inkmoor.activity", "Activity Feed",
                                  UIApplicationShortcutIcon::iconWithTemplateImageName("icons_menu_notifications")));
  }
  return items;
}

// Replaces the whole list, so an empty result also removes items set by an earlier launch, which
// iOS keeps between runs. The items reflect the sign-in state at this moment; a later sign-in or
// sign-out needs another call to show.
void AppDelegate::installShortcutItems(UIApplication& app) { app.setShortcutItems(shortcutItems()); }

// The types must match those built in shortcutItems exactly. An item added there without a line
// here yields nil instead of a page.
NSAny AppDelegate::shortcutPage(const std::string& type) {
  if (type == "com.inkmoor.activity") return "activity";
  if (type == "com.inkmoor.challenge") return "/challenge/today";
  if (type == "com.inkmoor.community") return "home";
  if (type == "com.inkmoor.help") return "help";
  return NSAny();
}

// Shared by both routes: firstScreen calls it for an item found in the launch options, and the
// callback below for one chosen while the application is running. A null item does nothing.
void AppDelegate::dispatchShortcut(const std::shared_ptr<UIApplicationShortcutItem>& item) {
  if (item) openCommunityPage(shortcutPage(item->type()));
}

void AppDelegate::applicationPerformActionForShortcutItem(UIApplication&,
                                                          const std::shared_ptr<UIApplicationShortcutItem>& item,
                                                          std::function<void(bool)>) {
  std::printf("Shortcut item: %s\n", item ? item->type().c_str() : "(none)");
  // Flushed at once, because standard output is held in a buffer when it goes to a pipe or file.
  std::fflush(stdout);
  dispatchShortcut(item);
}
