#pragma once
// One brush of the community's shared brushes list, and the list's
// grouping: by section and category ("section/category" pair keys), the
// categories of each section in order of first appearance, the sections by
// name. The list is remote data: a brush without a category is left out, a
// brush without a section belongs to the "" section.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class BrushDownload {
 public:
  struct Groups {
    std::map<std::string, std::vector<std::shared_ptr<BrushDownload>>> brushes;  // by pair key, reply order
    std::map<std::string, std::vector<std::string>> categories;                 // by section
    std::vector<std::string> sections;                                          // sorted ascending
  };

  // The brush a reply element describes; nullptr for a non-dictionary.
  static std::shared_ptr<BrushDownload> initWithDictionary(const NSAny& element);
  // The reply's "brushes" grouped (an empty grouping without them).
  static Groups groupReply(const NSAny& reply);
  // "<section>/<category>".
  static std::string pairKey(const std::string& section, const std::string& category);

  uint32_t brushId() const { return brushId_; }
  const std::string& category() const { return category_; }
  const std::string& section() const { return section_; }
  uint32_t downloads() const { return downloads_; }
  const std::string& attribution() const { return attribution_; }
  const std::string& preview() const { return preview_; }
  const std::string& shape() const { return shape_; }
  const std::string& title() const { return title_; }
  const std::string& url() const { return url_; }

 private:
  uint32_t brushId_ = 0;
  std::string category_;
  std::string section_;
  uint32_t downloads_ = 0;
  std::string attribution_;
  std::string preview_;
  std::string shape_;
  std::string title_;
  std::string url_;
};
