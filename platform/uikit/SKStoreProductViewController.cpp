// The product sheet's load goes through the installed loader, answered on
// the next main-queue turn as the store would.
#include "platform/uikit/SKStoreProductViewController.h"

#include "platform/dispatch/dispatch.h"

SKStoreProductViewController::ProductLoader& SKStoreProductViewController::productLoader() {
  static ProductLoader loader;
  return loader;
}

void SKStoreProductViewController::loadProductWithParameters(
    const NSAny& parameters, std::function<void(bool, const NSErrorPtr&)> completion) {
  parameters_ = parameters;
  NSErrorPtr error = productLoader() ? productLoader()(parameters)
                                     : NSError::errorWithDomain("SKErrorDomain", 0, "The store is not available.");
  if (!completion) return;
  dispatch_async(dispatch_get_main_queue(), [completion, error] { completion(!error, error); });
}

void SKStoreProductViewController::finish() {
  if (auto d = delegate()) d->productViewControllerDidFinish(*this);
}
