#include "platform/uikit/UIPasteboard.h"

#include "platform/uikit/UIImage.h"

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
  static auto shared = std::make_shared<UIPasteboard>();
  return shared;
}

void UIPasteboard::setItems(std::vector<Item> items) {
  items_ = std::move(items);
  written();
}

void UIPasteboard::setItemsFromDesktop(std::vector<Item> items) {
  items_ = std::move(items);
  ++changes_;
}

void UIPasteboard::addItems(const std::vector<Item>& items) {
  items_.insert(items_.end(), items.begin(), items.end());
  written();
}

std::vector<std::string> UIPasteboard::pasteboardTypes() const {
  std::vector<std::string> out;
  if (!items_.empty())
    for (auto& [type, value] : items_.front()) out.push_back(type);
  return out;
}

NSAny UIPasteboard::valueForPasteboardType(const std::string& type) const {
  if (items_.empty()) return nullptr;
  auto it = items_.front().find(type);
  return it == items_.front().end() ? NSAny(nullptr) : it->second;
}

NSAny UIPasteboard::dataForPasteboardType(const std::string& type) const {
  NSAny v = valueForPasteboardType(type);
  if (v.isData()) return v;
  if (v.isString()) return NSAny::data(v.stringValue().data(), v.stringValue().size());
  return nullptr;
}

void UIPasteboard::setValue(NSAny value, const std::string& type) { setItems({{{type, std::move(value)}}}); }

void UIPasteboard::setData(const NSBytes& data, const std::string& type) { setValue(NSAny::data(data), type); }

std::string UIPasteboard::string() const {
  for (auto& item : items_) {
    auto it = item.find(UIPasteboardTypeUTF8PlainText);
    if (it != item.end() && it->second.isString()) return it->second.stringValue();
  }
  return "";
}

void UIPasteboard::setString(const std::string& s) { setValue(NSAny(s), UIPasteboardTypeUTF8PlainText); }

bool UIPasteboard::hasStrings() const {
  for (auto& item : items_)
    if (item.count(UIPasteboardTypeUTF8PlainText)) return true;
  return false;
}

std::shared_ptr<UIImage> UIPasteboard::image() const {
  for (auto& item : items_)
    for (const char* type : {UIPasteboardTypePNG, UIPasteboardTypeJPEG}) {
      auto it = item.find(type);
      if (it == item.end()) continue;
      if (auto image = it->second.objectAs<UIImage>()) return image;
      if (it->second.isData())
        if (auto image = UIImage::imageWithData(it->second)) return image;
    }
  return nullptr;
}

void UIPasteboard::setImage(const std::shared_ptr<UIImage>& image) {
  if (!image) {
    setItems({});
    return;
  }
  setValue(UIImagePNGRepresentation(image), UIPasteboardTypePNG);
}

bool UIPasteboard::hasImages() const {
  for (auto& item : items_)
    if (item.count(UIPasteboardTypePNG) || item.count(UIPasteboardTypeJPEG)) return true;
  return false;
}
