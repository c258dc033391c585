// Brushes are read with the typed JSON getters; the grouping keeps reply
// order everywhere except the section names, which are sorted.
#include "community/BrushDownload.h"

#include <algorithm>

#include "util/json_get.h"

std::shared_ptr<BrushDownload> BrushDownload::initWithDictionary(const NSAny& element) {
  if (!element.isDictionary()) return nullptr;
  auto b = std::make_shared<BrushDownload>();
  // The id is read as 64 bits and cut to the low 32, so 4294967297 would come out as 1. A missing
  // id gives 0.
  b->brushId_ = static_cast<uint32_t>(json_get_uint64(element, "brushId", 0));
  b->category_ = json_get_string(element, "category", "");
  b->section_ = json_get_string(element, "section", "");
  b->downloads_ = static_cast<uint32_t>(json_get_uint64(element, "downloads", 0));
  b->attribution_ = json_get_string(element, "attribution", "");
  b->preview_ = json_get_string(element, "preview", "");
  b->shape_ = json_get_string(element, "shape", "");
  b->title_ = json_get_string(element, "title", "");
  b->url_ = json_get_string(element, "url", "");
  return b;
}

// An empty section still gives a usable key: "" and "Ink" make "/Ink". Storing and lookup both
// build keys here, so the format must change in this one place.
std::string BrushDownload::pairKey(const std::string& section, const std::string& category) {
  return section + "/" + category;
}

BrushDownload::Groups BrushDownload::groupReply(const NSAny& reply) {
  Groups groups;
  NSAny list = reply.isDictionary() ? reply.objectForKey("brushes") : NSAny();
  for (size_t i = 0; list.isArray() && i < list.count(); ++i) {
    NSAny element = list.objectAtIndex(i);
    auto brush = initWithDictionary(element);
    // The brush holds "" both for a missing category and for an empty one, so the element is asked
    // again with a nil default to tell them apart.
    if (!brush || !json_get_string(element, "category", nullptr).isString()) continue;
    auto& names = groups.categories[brush->section()];
    if (std::find(names.begin(), names.end(), brush->category()) == names.end()) names.push_back(brush->category());
    groups.brushes[pairKey(brush->section(), brush->category())].push_back(std::move(brush));
  }
  // The "" section, when present, sorts first.
  for (const auto& entry : groups.categories) groups.sections.push_back(entry.first);  // a map's keys are sorted
  return groups;
}
