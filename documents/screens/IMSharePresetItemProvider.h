#pragma once
// The share-sheet item for a tool preset: the package written to
// "<safe name>.inkmoorpreset" in the temporary folder (replacing an earlier
// share of the same name; the file stays after sharing), announced as
// "com.inkmoor.preset" with the preset's name as subject and its thumbnail.
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIActivity.h"

class IMSharePresetItemProvider : public UIActivityItemProvider {
 public:
  IMSharePresetItemProvider(const NSData& data, const std::string& name, std::shared_ptr<UIImage> thumbnail);

  const std::string& path() const { return path_; }
  // Whether the package reached its file.
  bool written() const { return written_; }

  NSAny item() override;
  std::string subjectForActivityType(UIActivityViewController&, const std::string&) override { return name_; }
  std::string dataTypeIdentifierForActivityType(UIActivityViewController&, const std::string&) override {
    return "com.inkmoor.preset";
  }
  std::shared_ptr<UIImage> thumbnailImageForActivityType(UIActivityViewController&, const std::string&,
                                                         CGSize) override {
    return thumbnail_;
  }

  // "<temporary folder>/<file-name-safe name>.inkmoorpreset".
  static std::string pathForName(const std::string& name);

 private:
  std::string path_;
  std::string name_;
  std::shared_ptr<UIImage> thumbnail_;
  bool written_ = false;
};
