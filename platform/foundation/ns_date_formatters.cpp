// The fixed-format formatter walks the format once, field by field; a
// field reads at most as many digits as its letters (at least one, the
// year exactly four), so "2020-1-2" reads and "2020-01-02x" does not.
#include "platform/foundation/ns_date_formatters.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/ns_civil_date.h"

namespace {

struct DateFields {
  int64_t year = 2000;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

int64_t value_of(char letter, const DateFields& f) {
  switch (letter) {
    case 'y': return f.year;
    case 'M': return f.month;
    case 'd': return f.day;
    case 'H': return f.hour;
    case 'm': return f.minute;
    default: return f.second;
  }
}

void store(char letter, DateFields& f, int64_t v) {
  switch (letter) {
    case 'y': f.year = v; break;
    case 'M': f.month = static_cast<int>(v); break;
    case 'd': f.day = static_cast<int>(v); break;
    case 'H': f.hour = static_cast<int>(v); break;
    case 'm': f.minute = static_cast<int>(v); break;
    case 's': f.second = static_cast<int>(v); break;
    default: break;
  }
}

bool is_field(char c) { return c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'm' || c == 's'; }

bool in_range(const DateFields& f) {
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= static_cast<int>(ns_days_in_month(f.year, static_cast<unsigned>(f.month))) && f.hour >= 0 &&
         f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59;
}

// Reads up to `most` digits (exactly `most` when `exact`) at `pos`.
bool read_digits(std::string_view text, size_t& pos, size_t most, bool exact, int64_t& out) {
  size_t n = 0;
  out = 0;
  while (n < most && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    out = out * 10 + (text[pos] - '0');
    ++pos;
    ++n;
  }
  return exact ? n == most : n > 0;
}

}  // namespace

NSAny NSDateFormatter::dateFromString(std::string_view text) const {
  DateFields f;
  size_t pos = 0;
  for (size_t i = 0; i < format_.size();) {
    const char c = format_[i];
    if (c == '\'') {  // quoted literal text
      const size_t close = format_.find('\'', i + 1);
      const size_t end = close == std::string::npos ? format_.size() : close;
      const std::string_view literal = std::string_view(format_).substr(i + 1, end - i - 1);
      if (text.substr(pos, literal.size()) != literal) return {};
      pos += literal.size();
      i = end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < format_.size() && format_[i + run] == c) ++run;
    if (is_field(c)) {
      int64_t value = 0;
      if (!read_digits(text, pos, c == 'y' ? 4 : std::max<size_t>(run, 2), c == 'y', value)) return {};
      store(c, f, value);
    } else {
      for (size_t k = 0; k < run; ++k, ++pos)
        if (pos >= text.size() || text[pos] != c) return {};
    }
    i += run;
  }
  if (pos != text.size() || !in_range(f)) return {};
  const int64_t days = ns_days_from_civil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day));
  const double since1970 = static_cast<double>(days) * 86400 + f.hour * 3600 + f.minute * 60 + f.second - zone_;
  return NSAny::dateWithTimeIntervalSince1970(since1970);
}

std::string NSDateFormatter::stringFromDate(const NSAny& date) const {
  if (!date.isDate()) return "";
  const double local = std::floor(date.timeIntervalSince1970()) + zone_;
  const auto days = static_cast<int64_t>(std::floor(local / 86400));
  const auto secs = static_cast<int64_t>(local - static_cast<double>(days) * 86400);
  DateFields f;
  unsigned m = 1, d = 1;
  ns_civil_from_days(days, f.year, m, d);
  f.month = static_cast<int>(m);
  f.day = static_cast<int>(d);
  f.hour = static_cast<int>(secs / 3600);
  f.minute = static_cast<int>(secs / 60 % 60);
  f.second = static_cast<int>(secs % 60);
  std::string out;
  for (size_t i = 0; i < format_.size();) {
    const char c = format_[i];
    if (c == '\'') {
      const size_t close = format_.find('\'', i + 1);
      const size_t end = close == std::string::npos ? format_.size() : close;
      out += format_.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < format_.size() && format_[i + run] == c) ++run;
    if (is_field(c)) {
      char digits[32];
      std::snprintf(digits, sizeof digits, "%0*lld", static_cast<int>(c == 'y' ? 4 : run),
                    static_cast<long long>(value_of(c, f)));
      out += digits;
    } else {
      out.append(run, c);
    }
    i += run;
  }
  return out;
}
