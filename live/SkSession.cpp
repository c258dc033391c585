/*
 * Turns a list reply into session records without ever failing: each field is read through a
 * helper that falls back to an empty string or 0. Numbers may come as integers or as whole
 * floating values, and both number helpers share one range test for the cases they can't return
 * directly.
 */
#include "live/SkSession.h"

#include <cmath>
#include <limits>

namespace {

std::string text_of(const NSAny& object, const char* key) {
  const NSAny v = object[key];
  return v.isString() ? v.string() : std::string();
}

// A whole JSON number within [lo, hi], as a long double for the range test.
std::optional<long double> whole_number(const NSAny& v, long double lo, long double hi) {
  long double n = 0;
  // Unsigned is tested first, so values above the signed maximum are read in full.
  if (v.isUnsignedInteger())
    n = static_cast<long double>(v.unsignedLongLongValue());
  else if (v.isInteger())
    n = static_cast<long double>(v.longLongValue());
  else if (v.isFloat() && std::isfinite(v.doubleValue()) && std::trunc(v.doubleValue()) == v.doubleValue())
    n = v.doubleValue();
  else
    return std::nullopt;
  // Out of range counts as absent rather than being clamped.
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

int64_t signed_of(const NSAny& object, const char* key) {
  constexpr auto lo = static_cast<long double>(std::numeric_limits<int64_t>::min());
  constexpr auto hi = static_cast<long double>(std::numeric_limits<int64_t>::max());
  const NSAny v = object[key];
  // Returned directly, so a large integer loses no digits in a floating type. Other kinds go
  // through the range test: 5900.0 gives 5900, while 5900.5 gives 0.
  if (v.isInteger() && !v.isUnsignedInteger()) return v.longLongValue();
  auto n = whole_number(v, lo, hi);
  return n ? static_cast<int64_t>(*n) : 0;
}

uint64_t unsigned_of(const NSAny& object, const char* key) {
  const NSAny v = object[key];
  if (v.isUnsignedInteger()) return v.unsignedLongLongValue();
  // A negative value becomes 0; a plain cast would turn -1 into 18446744073709551615.
  if (v.isInteger()) return v.longLongValue() < 0 ? 0 : static_cast<uint64_t>(v.longLongValue());
  auto n = whole_number(v, 0, static_cast<long double>(std::numeric_limits<uint64_t>::max()));
  return n ? static_cast<uint64_t>(*n) : 0;
}

}  // namespace

std::shared_ptr<SkSession> SkSession::fromJson(const NSAny& object) {
  auto s = std::make_shared<SkSession>();
  s->avatar = text_of(object, "avatar");
  s->ipAddress = text_of(object, "ip");
  s->nickname = text_of(object, "nickname");
  s->port = signed_of(object, "port");
  s->protocolVersion = unsigned_of(object, "protocol");
  s->roomKey = text_of(object, "room_key");
  s->thumbnail = text_of(object, "thumbnail");
  s->userCount = signed_of(object, "count");
  return s;
}

std::vector<std::shared_ptr<SkSession>> SkSession::listFromReply(const NSAny& reply) {
  std::vector<std::shared_ptr<SkSession>> sessions;
  // The key is looked up only in a dictionary; otherwise items stays nil and the list comes back
  // empty.
  const NSAny items = reply.isDictionary() ? reply["items"] : NSAny();
  if (!items.isArray()) return sessions;
  for (const NSAny& item : items.arrayItems())
    if (item.isDictionary()) sessions.push_back(fromJson(item));
  return sessions;
}
