#pragma once
// The share-sheet item of one exported sketch file: its file URL, announced
// by the export's format word, with the slot's thumbnail as preview. The
// gallery points `url` at the file its export operation actually wrote.
#include <memory>
#include <string>

#include "platform/uikit/UIActivity.h"

class Slot;

class SkActivityItem : public UIActivityItemProvider {
 public:
  // Names the file exactly as the export operation of this slot would.
  SkActivityItem(std::shared_ptr<Slot> slot, std::string format);
  static std::shared_ptr<SkActivityItem> make(std::shared_ptr<Slot> slot, std::string format) {
    return std::make_shared<SkActivityItem>(std::move(slot), std::move(format));
  }

  const std::string& filename() const { return filename_; }
  const std::string& format() const { return format_; }
  const std::shared_ptr<Slot>& slot() const { return slot_; }
  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }

  // "public.png" for "png", "com.adobe.photoshop-image" for "psd",
  // "com.inkmoor.sketch" for every other word.
  static std::string typeIdentifierForFormat(const std::string& format);

  // The file URL of `url`.
  NSAny item() override;
  std::string subjectForActivityType(UIActivityViewController&, const std::string&) override { return filename_; }
  std::string dataTypeIdentifierForActivityType(UIActivityViewController&, const std::string&) override {
    return typeIdentifierForFormat(format_);
  }
  // The slot's thumbnail, whatever size is suggested; none without one.
  std::shared_ptr<UIImage> thumbnailImageForActivityType(UIActivityViewController&, const std::string&,
                                                         CGSize) override;

 private:
  SkActivityItem(std::string filename, std::string format, std::shared_ptr<Slot> slot);
  SkActivityItem(std::string url, std::string filename, std::string format, std::shared_ptr<Slot> slot);

  std::string filename_;
  std::string format_;
  std::shared_ptr<Slot> slot_;
  std::string url_;
};
