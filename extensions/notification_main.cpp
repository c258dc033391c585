// The notification service program, run by the notification host before
// a push that asks for it is shown:
//
//   inkmoor-notification [--time-limit SECONDS] PAYLOAD.json OUT.json
#include "extensions/NotificationService.h"
#include "platform/base/im_thread.h"
#include "platform/usernotifications/UNServiceExtensionRunner.h"

int main(int argc, char** argv) {
  im_set_main_thread();
  return un_service_extension_main(argc, argv, [] { return std::make_shared<NotificationService>(); });
}
