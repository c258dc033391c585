// Opening a document: the read on a global queue, the result on the main
// queue. The document stays alive until its completion has run.
#include "platform/uikit/UIDocument.h"

#include "platform/dispatch/dispatch.h"

void UIDocument::openWithCompletionHandler(std::function<void(bool success)> completion) {
  auto self = shared_from_this();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, completion] {
    NSErrorPtr error;
    const bool ok = self->readFromURL(self->fileURL(), &error);
    dispatch_async(dispatch_get_main_queue(), [self, completion, ok] {
      self->open_ = ok;
      if (completion) completion(ok);
    });
  });
}

bool UIDocument::readFromURL(const std::string& url, NSErrorPtr* error) {
  ns_set_error(error, NSCocoaErrorDomain, NSFileReadUnknownError, "Nothing reads " + url);
  return false;
}
