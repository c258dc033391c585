#pragma once
// One background template of the community's templates list, and the
// list's grouping by category. The list is remote data: a template without
// a category is left out, every other key takes its default when missing
// or of the wrong kind.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class Background {
 public:
  using Grouping = std::map<std::string, std::vector<std::shared_ptr<Background>>>;

  // The template a reply element describes; nullptr for a non-dictionary.
  static std::shared_ptr<Background> initWithDictionary(const NSAny& element);
  // The reply's "backgrounds" grouped by "category", each in reply order;
  // elements without a category are skipped.
  static Grouping groupByCategory(const NSAny& backgrounds);

  const std::string& attribution() const { return attribution_; }
  uint64_t downloads() const { return downloads_; }
  const std::string& imageUrl() const { return imageUrl_; }
  uint64_t templateId() const { return templateId_; }
  const std::string& thumb() const { return thumb_; }
  const std::string& title() const { return title_; }
  bool tiled() const { return tiled_; }
  // The uuid text, or nil.
  const NSAny& uuid() const { return uuid_; }

 private:
  std::string attribution_;
  uint64_t downloads_ = 0;
  std::string imageUrl_;
  uint64_t templateId_ = 0;
  std::string thumb_;
  std::string title_;
  bool tiled_ = false;
  NSAny uuid_;
};
