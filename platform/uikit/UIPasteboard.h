#pragma once
// The general pasteboard: a list of items, each a dictionary from type
// identifier to value. Strings live under "public.utf8-plain-text", images
// as PNG data under "public.png" (JPEG data under "public.jpeg" reads as
// an image too). Every write bumps the change count.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class UIImage;

inline constexpr const char* UIPasteboardTypeUTF8PlainText = "public.utf8-plain-text";
inline constexpr const char* UIPasteboardTypePNG = "public.png";
inline constexpr const char* UIPasteboardTypeJPEG = "public.jpeg";

class UIPasteboard {
 public:
  using Item = std::map<std::string, NSAny>;

  static std::shared_ptr<UIPasteboard> generalPasteboard();

  const std::vector<Item>& items() const { return items_; }
  void setItems(std::vector<Item> items);
  void addItems(const std::vector<Item>& items);
  long numberOfItems() const { return static_cast<long>(items_.size()); }
  long changeCount() const { return changes_; }
  // The types of the first item.
  std::vector<std::string> pasteboardTypes() const;
  // The first item's value for `type` (nil when absent).
  NSAny valueForPasteboardType(const std::string& type) const;
  NSAny dataForPasteboardType(const std::string& type) const;
  // Replaces the contents by one item holding `value` under `type`.
  void setValue(NSAny value, const std::string& type);
  void setData(const NSBytes& data, const std::string& type);

  // The first string on the pasteboard (empty when none).
  std::string string() const;
  void setString(const std::string& s);
  bool hasStrings() const;
  // The first image on the pasteboard (decoded), or null.
  std::shared_ptr<UIImage> image() const;
  void setImage(const std::shared_ptr<UIImage>& image);
  bool hasImages() const;

  // The desktop's clipboard behind this pasteboard: `observer` hears every
  // write made here; what the desktop copied comes in through
  // setItemsFromDesktop, which the observer does not hear.
  using WriteObserver = std::function<void(const UIPasteboard&)>;
  void setWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }
  void setItemsFromDesktop(std::vector<Item> items);

 private:
  void written() {
    ++changes_;
    if (observer_) observer_(*this);
  }
  WriteObserver observer_;
  std::vector<Item> items_;
  long changes_ = 0;
};
