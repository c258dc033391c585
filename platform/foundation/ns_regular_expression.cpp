// GCC 12 reports false "may be used uninitialized" warnings inside <regex>.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "platform/foundation/ns_regular_expression.h"

#include <regex>

#include "platform/base/im_log.h"

struct NSRegularExpression::Compiled {
  std::regex regex;
};

namespace {

NSTextCheckingResult result_of(const std::cmatch& m, const char* base) {
  std::vector<NSRange> ranges;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i].matched) {
      ranges.push_back({static_cast<size_t>(m[i].first - base), static_cast<size_t>(m[i].length())});
    } else {
      ranges.push_back({NSNotFound, 0});
    }
  }
  return NSTextCheckingResult(std::move(ranges));
}

}  // namespace

NSRange NSTextCheckingResult::rangeAtIndex(size_t index) const {
  return index < ranges_.size() ? ranges_[index] : NSRange{NSNotFound, 0};
}

std::string NSTextCheckingResult::substring(std::string_view text, size_t index) const {
  NSRange r = rangeAtIndex(index);
  if (r.location == NSNotFound || r.end() > text.size()) return "";
  return std::string(text.substr(r.location, r.length));
}

std::shared_ptr<NSRegularExpression> NSRegularExpression::regularExpressionWithPattern(
    const std::string& pattern, NSRegularExpressionOptions options, NSErrorPtr* error) {
  auto flags = std::regex::ECMAScript;
  if (options & NSRegularExpressionCaseInsensitive) flags |= std::regex::icase;
  try {
    return std::make_shared<NSRegularExpression>(pattern, std::make_shared<const Compiled>(Compiled{std::regex(pattern, flags)}));
  } catch (const std::regex_error& e) {
    im_log("Invalid regular expression \"%s\": %s", pattern.c_str(), e.what());
    ns_set_error(error, NSCocoaErrorDomain, 2048, std::string("invalid pattern: ") + e.what());
    return nullptr;
  }
}

std::optional<NSTextCheckingResult> NSRegularExpression::firstMatchInString(std::string_view text) const {
  std::cmatch m;
  if (!std::regex_search(text.data(), text.data() + text.size(), m, compiled_->regex)) return std::nullopt;
  return result_of(m, text.data());
}

std::vector<NSTextCheckingResult> NSRegularExpression::matchesInString(std::string_view text) const {
  std::vector<NSTextCheckingResult> out;
  for (std::cregex_iterator it(text.data(), text.data() + text.size(), compiled_->regex), end; it != end; ++it) {
    out.push_back(result_of(*it, text.data()));
  }
  return out;
}

std::string NSRegularExpression::stringByReplacingMatchesInString(std::string_view text,
                                                                  const std::string& replacementTemplate) const {
  std::string out;
  size_t pos = 0;
  for (const auto& m : matchesInString(text)) {
    out.append(text.substr(pos, m.range().location - pos));
    for (size_t i = 0; i < replacementTemplate.size(); ++i) {
      char c = replacementTemplate[i];
      if (c == '\\' && i + 1 < replacementTemplate.size()) {
        out += replacementTemplate[++i];
      } else if (c == '$' && i + 1 < replacementTemplate.size() && replacementTemplate[i + 1] >= '0' &&
                 replacementTemplate[i + 1] <= '9') {
        out += m.substring(text, static_cast<size_t>(replacementTemplate[++i] - '0'));
      } else {
        out += c;
      }
    }
    pos = m.range().end();
  }
  out.append(text.substr(pos));
  return out;
}
