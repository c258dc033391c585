// The community web view's controller: the open count is the number of
// live instances, kept on the main thread.
#include "community/IMWebViewController.h"

namespace {
int& openCount() {
  static int count = 0;
  return count;
}
}  // namespace

IMWebViewController::IMWebViewController() { ++openCount(); }

IMWebViewController::~IMWebViewController() { --openCount(); }

bool IMWebViewController::isOpen() { return openCount() > 0; }
