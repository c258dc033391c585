// Fuzz target: what reaches the application delegate from outside as a
// push payload or a command. The input is read as JSON (a payload, or a
// command object of any kind) and as a bare command word; each goes
// through the delegate's handlers as the system and the screens hand them
// over, and the page it names is set on a community browser. The delegate
// has no window, so every path ends where it would show a screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "community/IMWebViewController.h"
#include "gallery/SkGalleryNotifications.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIApplication.h"

namespace {

struct Scratch {
  std::filesystem::path root;
  std::shared_ptr<AppDelegate> delegate;
  Scratch() {
    char name[] = "/tmp/inkmoor-fuzz-push-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    root = name;
    ns_container_set_path((root / "home").string());
    im_set_main_thread();
    im_log_set_sink([](std::string_view) {});
    delegate = std::make_shared<AppDelegate>();
    AppDelegate::observeCommands(delegate);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

void command(const NSAny& word) {
  const AppDelegate::CommandRoute route = AppDelegate::routeForCommand(word);
  IM_ASSERT(route.command == AppDelegate::Command::kNone || word.isString());
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppRunCommandNotification, word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  AppDelegate& delegate = *scratch.delegate;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const NSAny value = NSJSONSerialization::JSONObjectWithData(NSAny::data(data, size));
  command(NSAny(text));
  command(value);
  const NSAny page = AppDelegate::pushPageUrl(value);
  IM_ASSERT(page.isNil() || page.isString());
  if (page.isString()) IMWebViewController::make()->setStartPage(page.string());
  auto app = UIApplication::sharedApplication();
  for (UIApplicationState state : {UIApplicationStateActive, UIApplicationStateInactive}) {
    app->setApplicationState(state);
    delegate.handlePushNotification(value, false);
  }
  delegate.handlePushNotification(value, true);
  im_run_loop_drain();
  return 0;
}
