#pragma once
// A file another program handed over to be opened: reading it imports it
// into a new save slot under file coordination and tells the complete
// block (on the main queue) the new slot's id, or nil when nothing could
// be imported. Reading always reports success to the platform; a file that
// cannot be coordinated only logs a line and calls nothing.
#include <functional>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIDocument.h"

class IMImportDocument : public UIDocument {
 public:
  using CompleteBlock = std::function<void(const NSAny& slotId)>;

  explicit IMImportDocument(std::string fileURL) : UIDocument(std::move(fileURL)) {}

  // Sets or clears (empty) the block; called at most once.
  void setCompleteBlock(CompleteBlock block) { importComplete_ = std::move(block); }

  bool readFromURL(const std::string& url, NSErrorPtr* error) override;

 private:
  CompleteBlock importComplete_;
};
