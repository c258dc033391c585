#pragma once
// NSRegularExpression over std::regex (ECMAScript syntax). Ranges are byte
// offsets into the UTF-8 text; a group that took no part in a match has
// location NSNotFound.
//
//   auto re = NSRegularExpression::regularExpressionWithPattern(
//       "([A-Za-z0-9_!]*)\\[([0-9]+)\\]\\.inkmoor$", 0, &error);
//   if (auto m = re->firstMatchInString(name)) {
//     std::string base = m->substring(name, 1);
//     int n = NSString::intValue(m->substring(name, 2));
//   }
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_range.h"

using NSRegularExpressionOptions = unsigned;
inline constexpr NSRegularExpressionOptions NSRegularExpressionCaseInsensitive = 1u << 0;

class NSTextCheckingResult {
 public:
  explicit NSTextCheckingResult(std::vector<NSRange> ranges) : ranges_(std::move(ranges)) {}
  NSRange range() const { return ranges_[0]; }
  size_t numberOfRanges() const { return ranges_.size(); }
  // {NSNotFound, 0} for a group that did not match or does not exist.
  NSRange rangeAtIndex(size_t index) const;
  // The text of a range of the match ("" when the group did not match).
  std::string substring(std::string_view text, size_t index) const;

 private:
  std::vector<NSRange> ranges_;
};

class NSRegularExpression {
 public:
  // nullptr and an error when the pattern does not compile.
  static std::shared_ptr<NSRegularExpression> regularExpressionWithPattern(const std::string& pattern,
                                                                          NSRegularExpressionOptions options = 0,
                                                                          NSErrorPtr* error = nullptr);

  const std::string& pattern() const { return pattern_; }
  std::optional<NSTextCheckingResult> firstMatchInString(std::string_view text) const;
  std::vector<NSTextCheckingResult> matchesInString(std::string_view text) const;
  size_t numberOfMatchesInString(std::string_view text) const { return matchesInString(text).size(); }
  // Replaces every match; "$0".."$9" in the template insert groups.
  std::string stringByReplacingMatchesInString(std::string_view text, const std::string& replacementTemplate) const;

  struct Compiled;
  NSRegularExpression(std::string pattern, std::shared_ptr<const Compiled> compiled)
      : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}

 private:
  std::string pattern_;
  std::shared_ptr<const Compiled> compiled_;
};
