#pragma once
// UIDocument: a document object for one file URL. Opening reads the file
// on a background queue through `readFromURL` (which a subclass overrides)
// and then tells the completion, on the main queue, whether it succeeded.
//
//   auto doc = std::make_shared<MyDocument>(url);
//   doc->openWithCompletionHandler([](bool ok) { ... });
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_error.h"

class UIDocument : public std::enable_shared_from_this<UIDocument> {
 public:
  explicit UIDocument(std::string fileURL) : fileURL_(std::move(fileURL)) {}
  virtual ~UIDocument() = default;
  UIDocument(const UIDocument&) = delete;
  UIDocument& operator=(const UIDocument&) = delete;

  const std::string& fileURL() const { return fileURL_; }
  bool isOpen() const { return open_; }

  // Reads the document on a global queue; the completion (may be empty)
  // runs on the main queue with the result of the read.
  void openWithCompletionHandler(std::function<void(bool success)> completion);

  // The read that opening runs: true when the document was read. The base
  // class reads nothing and fails.
  virtual bool readFromURL(const std::string& url, NSErrorPtr* error);

 private:
  std::string fileURL_;
  bool open_ = false;  // main queue only
};
