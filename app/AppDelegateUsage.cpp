// The usage page, opened by the "usage-stats" command.
#include "app/AppDelegate.h"
#include "documents/screens/IMUsageStats.h"
#include "platform/uikit/UIViewController.h"

void AppDelegate::showUsageStats() {
  if (auto root = viewController()) IMUsageStats::present(root);
}
