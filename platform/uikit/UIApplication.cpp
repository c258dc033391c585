/*
 * Keeps the shared application object and its windows, and routes touches, key presses and URL
 * requests. Windows are held weakly, so being listed here does not keep one alive, and readers
 * must allow for expired entries.
 */
#include "platform/uikit/UIApplication.h"

#include <algorithm>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIKeyCommand.h"
#include "platform/uikit/UIWindow.h"

namespace {
std::shared_ptr<UIApplication>& appSlot() {
  static std::shared_ptr<UIApplication> app;
  return app;
}
}  // namespace

UIApplication::~UIApplication() { stopExpiryTimer(); }

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
  auto& slot = appSlot();
  // Created on first use, so installing null makes the next call start with a fresh object.
  if (!slot) slot = std::make_shared<UIApplication>();
  return slot;
}

void UIApplication::setSharedApplication(const std::shared_ptr<UIApplication>& app) { appSlot() = app; }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
  std::vector<std::shared_ptr<UIWindow>> out;
  for (auto& w : windows_) {
    if (auto win = w.lock()) out.push_back(win);
  }
  return out;
}

void UIApplication::addWindow(const std::shared_ptr<UIWindow>& window) {
  for (auto& w : windows_) {
    // A window already listed keeps its place in the order.
    if (w.lock() == window) return;
  }
  windows_.push_back(window);
}

void UIApplication::removeWindow(const UIWindow* window) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                [window](const auto& w) { return w.expired() || w.lock().get() == window; }),
                 windows_.end());
}

void UIApplication::setKeyWindow(const std::shared_ptr<UIWindow>& window) {
  auto old = keyWindow_.lock();
  if (old == window) return;
  if (window) addWindow(window);
  // Switched before either window is told, so both callbacks already see the new key window
  // through `keyWindow()`.
  keyWindow_ = window;
  if (old) old->resignKeyWindow();
  if (window) window->becomeKeyWindow();
}

void UIApplication::sendEvent(const std::shared_ptr<UIEvent>& event) {
  if (!event) return;
  // Each window gets the whole event once: two touches in one window and one in another make two
  // deliveries, not three.
  std::vector<std::shared_ptr<UIWindow>> targets;
  for (auto& t : event->allTouches()) {
    auto w = t->window();
    if (w && std::find(targets.begin(), targets.end(), w) == targets.end()) targets.push_back(w);
  }
  for (auto& w : targets) w->sendEvent(event);
}

bool UIApplication::handleKeyInput(const std::string& input, unsigned modifierFlags) {
  // Without a first responder the search starts at the key window's root
  // view controller, so the screen on show answers its commands.
  std::shared_ptr<UIResponder> r = UIResponder::firstResponder();
  if (auto window = r ? nullptr : keyWindow()) {
    r = window;
    if (auto root = window->rootViewController()) r = root;
  }
  // The responder nearest the start wins, and nothing further up the chain is asked after a match.
  for (; r; r = r->nextResponder()) {
    for (auto& command : r->keyCommands()) {
      if (command && command->matches(input, modifierFlags)) {
        command->perform();
        return true;
      }
    }
  }
  return false;
}

void UIApplication::openURL(const std::string& url, const std::map<std::string, std::string>&,
                            std::function<void(bool)> completion) {
  openedURLs_.push_back(url);
  if (completion) {
    // The result is worked out now but delivered later on the main queue, so the completion does
    // not run inside this call. An empty URL is still recorded and reports false.
    dispatch_async(dispatch_get_main_queue(), [completion, ok = canOpenURL(url)] { completion(ok); });
  }
}
