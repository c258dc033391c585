/*
 * Turns a parsed JSON reply into sections of co-op records, tolerating fields of the wrong type.
 * co_op_sections_from_reply walks the sections and has fromJson build each item.
 */
#include "community/CoOpInfo.h"

namespace {

std::string text(const NSAny& item, const char* key) {
  NSAny v = item[key];
  return v.isString() ? v.string() : std::string();
}

}  // namespace

CoOpInfo CoOpInfo::fromJson(const NSAny& item) {
  CoOpInfo info;
  info.id = text(item, "id");
  info.title = text(item, "title");
  info.description = text(item, "description");
  info.thumbnail = text(item, "thumbnail");
  info.avatar = text(item, "avatar");
  info.nickname = text(item, "nickname");
  NSAny downloads = item["downloads"];
  // A JSON boolean can also pass as a number, so it is excluded; otherwise true would count as 1
  // download.
  info.downloads = downloads.isNumber() && !downloads.isBool() ? downloads.longLongValue() : 0;
  return info;
}

std::optional<std::vector<std::shared_ptr<CoOpSection>>> co_op_sections_from_reply(const NSAny& reply) {
  NSAny list = reply.isDictionary() ? reply["sections"] : NSAny();
  // No value means the reply had no section list; an empty vector means it had one without usable
  // sections.
  if (!list.isArray()) return std::nullopt;
  std::vector<std::shared_ptr<CoOpSection>> sections;
  for (const NSAny& element : list.arrayItems()) {
    // A malformed section is skipped alone, but one whose items array is empty is kept.
    if (!element.isDictionary() || !element["items"].isArray()) continue;
    auto section = std::make_shared<CoOpSection>();
    section->title = text(element, "title");
    for (const NSAny& item : element["items"].arrayItems())
      if (item.isDictionary()) section->items.push_back(CoOpInfo::fromJson(item));
    sections.push_back(section);
  }
  return sections;
}
