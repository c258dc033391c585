#pragma once
// The previewing protocol a preview extension's view controller adopts: the
// host hands it a file and shows the controller's view once the completion
// has run (an error makes the host show its own "cannot preview" page).
// Called on the main thread.
#include <functional>
#include <string>

#include "platform/foundation/ns_error.h"

class QLPreviewingController {
 public:
  using Completion = std::function<void(const NSErrorPtr& error)>;
  virtual ~QLPreviewingController() = default;
  // `url` is a file path here. The completion must run exactly once.
  virtual void preparePreviewOfFileAtURL(const std::string& url, Completion handler) = 0;
};
