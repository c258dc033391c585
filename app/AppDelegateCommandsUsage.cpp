// The "usage-stats" command's page. The page itself is built with the
// gallery's usage figures; until it is, the command only says so.
#include "app/AppDelegate.h"
#include "platform/base/im_log.h"

void AppDelegate::showUsageStats() { im_log("Usage statistics: no page to show"); }
