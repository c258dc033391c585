// The application program.
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"

int main() {
  im_log("Inkmoor starting");
  dispatch_async(dispatch_get_main_queue(), [] {
    im_log("Inkmoor started");
    im_run_loop_stop();
  });
  im_run_loop_run();
  return 0;
}
