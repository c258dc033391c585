#pragma once
// One co-op as the community service lists it: a member's sketch that
// others download, continue and upload into its co-op gallery.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

struct CoOpInfo {
  std::string id;           // the sketch's id on the service: download and gallery paths
  std::string title;
  std::string description;  // "<br>" marks a line break
  std::string thumbnail;    // absolute image address
  std::string avatar;       // the author's avatar address
  std::string nickname;
  int64_t downloads = 0;

  // From one item of the list reply: a missing or mistyped text is empty,
  // a missing or mistyped count 0.
  static CoOpInfo fromJson(const NSAny& item);
};

// A titled group of co-ops; its place in the list is its section index.
class CoOpSection {
 public:
  std::string title;
  std::vector<CoOpInfo> items;
};

// The sections a list reply gives (the introduction section not
// included); nothing when the reply is no object with a "sections" array
// (the caller keeps what it has). Elements that are not objects are
// skipped, as are sections without an "items" array.
std::optional<std::vector<std::shared_ptr<CoOpSection>>> co_op_sections_from_reply(const NSAny& reply);
