#pragma once
// A query-string parser: the "key=value" pieces (split at "&") after the
// first "?" of an address, values percent-decoded as UTF-8 ("+" stays "+"). A later piece
// with the same key replaces the earlier one; a piece without "=" is
// ignored, and so is one whose value does not decode (a broken escape or
// bytes that are not UTF-8). Text without "?" gives no parameters.
//
//   URLParser("im://upload?title=a%20b&x&title=c").valueForVariable("title")   // "c"
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"

class URLParser {
 public:
  explicit URLParser(std::string_view urlString);  // initWithURLString

  // Key to value, both strings.
  const NSAny& parameters() const { return parameters_; }
  // The value, or nil.
  NSAny valueForVariable(const std::string& key) const;

 private:
  NSAny parameters_ = NSAny::dictionary();
};
