// The card expression evaluator. `evaluate` splits its text afresh at each
// call; a `Program` splits it once and keeps its last result while the
// scalars it reads stay the same. A piece that does not parse ends the
// evaluation with nil (never an exception, never an out-of-range read).
#include "panels/IMCardExpression.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_string.h"

namespace {

// Built at first use, so it is ready even if set during static initialisation. An empty function
// means that no resizer is installed.
IMCardExpression::ImageUrlResizer& resizer() {
  static IMCardExpression::ImageUrlResizer r;
  return r;
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n";
  size_t a = s.find_first_not_of(ws);
  // Blank text gives an empty view, and b below is then sure to be found.
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

// The pieces are views into `s` and live only as long as its text. There is always at least one,
// even for empty text, so callers may read the first unchecked. "a||b" split at "|" gives "a", ""
// and "b".
std::vector<std::string_view> split(std::string_view s, std::string_view separator) {
  std::vector<std::string_view> out;
  size_t start = 0, at;
  while ((at = s.find(separator, start)) != std::string_view::npos) {
    out.push_back(s.substr(start, at - start));
    start = at + separator.size();
  }
  out.push_back(s.substr(start));
  return out;
}

// Like split, but each character of `chars` separates by itself: "on?a:b" with "?:" gives "on",
// "a" and "b".
std::vector<std::string_view> splitAny(std::string_view s, std::string_view chars) {
  std::vector<std::string_view> out;
  size_t start = 0, at;
  while ((at = s.find_first_of(chars, start)) != std::string_view::npos) {
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(s.substr(start));
  return out;
}

// name[index] for a component that has no literal entry.
NSAny indexed(const NSAny& dict, std::string_view component, bool* emptyText) {
  // For "items[2]", open is 5 and close 7: the name is "items", the index text "2". lookUp has
  // made sure that both brackets are there.
  size_t open = component.find('['), close = component.find(']', open);
  NSAny array = dict.objectForKey(component.substr(0, open));
  if (!array.isArray()) {
    *emptyText = true;
    return NSAny();
  }
  int64_t index = NSString::integerValue(component.substr(open + 1, close - open - 1));
  // The sign is tested first, as a negative index would turn into a huge unsigned one. An index
  // past the end gives nil.
  if (index < 0 || static_cast<uint64_t>(index) >= array.count()) return NSAny();
  return array.objectAtIndex(static_cast<size_t>(index));
}

// Arrays and objects leave finish untouched, without filters, prefix or suffix. This is how a
// custom card gets its view out of an expression.
bool isPassThrough(const NSAny& v) { return v.isArray() || v.isObject(); }

// Numbers become their text through a single-precision reading.
NSAny format(const NSAny& v) {
  // Null becomes nil, so the "default" filter replaces it too.
  if (v.isNull()) return NSAny();
  if (!v.isNumber()) return v;
  // A float holds whole numbers exactly up to 16777216, so 16777217 comes out as "16777216".
  float f = v.floatValue();
  if (std::isfinite(f) && f == std::trunc(f)) {
    char text[64];  // "%0.0f" of a whole float: at most 39 digits and a sign
    auto end = std::to_chars(text, text + sizeof text, static_cast<double>(f), std::chars_format::fixed, 0).ptr;
    return NSAny(std::string(text, end));
  }
  return NSAny(v.stringValue());
}

// One split expression. Its views point into the text given to parse, which must outlive it.
struct Parsed {
  std::string_view path;
  bool negate = false;
  bool choice = false;
  std::string_view whenTrue, whenFalse;
  bool compare = false;
  std::string_view right;
  std::vector<std::string_view> filters;
};

std::optional<Parsed> parse(std::string_view body) {
  Parsed p;
  // Cut in order: filters at "|", then the comparison, then the choice, then "!".
  // "!on?Yes:No|default:x" gives the filter "default:x", the path "on" with negate set, and the
  // texts "Yes" and "No".
  std::vector<std::string_view> pieces = split(body, "|");
  p.filters.assign(pieces.begin() + 1, pieces.end());
  std::vector<std::string_view> sides = split(pieces[0], "==");
  std::string_view left = trim(sides[0]);
  if (sides.size() == 2) {
    p.compare = true;
    p.right = trim(sides[1]);
    // rightValue reads the first character and takes size - 2 of a quoted text; an empty side or a
    // lone quote would break both.
    if (p.right.empty() || p.right == "'" || p.right == "\"") return std::nullopt;
  }
  std::string_view cond = left;
  if (left.find('?') != std::string_view::npos) {
    std::vector<std::string_view> parts = splitAny(left, "?:");
    // A choice needs both texts: "a?b" does not parse.
    if (parts.size() < 3) return std::nullopt;
    p.choice = true;
    cond = parts[0];
    p.whenTrue = parts[1];
    p.whenFalse = parts[2];
  }
  if (!cond.empty() && cond[0] == '!') {
    p.negate = true;
    cond.remove_prefix(1);
  }
  p.path = cond;
  return p;
}

NSAny negate(const NSAny& v) {
  // Nil and null count as false, so their negation is 1. Arrays, objects and dictionaries come
  // back unchanged.
  if (v.isNilOrNull()) return NSAny(1);
  if (v.isNumber() || v.isString()) return NSAny(v.boolValue() ? 0 : 1);
  return v;
}

std::optional<NSAny> choose(const NSAny& v, const Parsed& p) {
  if (v.isNil()) return NSAny(std::string(p.whenFalse));
  if (!v.isNumber() && !v.isString()) return std::nullopt;  // no integer reading
  // The test is on the integer reading, so 0.5 counts as 0 and picks whenFalse.
  return NSAny(std::string(v.integerValue() != 0 ? p.whenTrue : p.whenFalse));
}

// Needs a non-empty text, which parse guarantees.
bool isQuoted(std::string_view right) { return right[0] == '"' || right[0] == '\''; }

// The right side of a comparison: a quoted literal, or a path's value.
NSAny rightValue(std::string_view right, const NSAny& scope) {
  if (isQuoted(right)) return NSAny(std::string(right.substr(1, right.size() - 2)));
  return IMCardExpression::variableLookup(right, scope);
}

// One filter; false when it cannot be applied (a missing ":").
bool applyFilter(std::string_view filter, NSAny* v) {
  // Only the first colon separates: "default:12:30" has the argument "12:30".
  size_t colon = filter.find(':');
  std::string_view name = filter.substr(0, colon);
  std::string_view arg = colon == std::string_view::npos ? std::string_view() : filter.substr(colon + 1);
  bool hasArg = colon != std::string_view::npos;
  if (name == "default") {
    if (!hasArg) return false;
    // Replaces nil only; an empty string stays.
    if (v->isNil()) *v = NSAny(std::string(arg));
  } else if (name == "crop" || name == "size") {
    if (!hasArg) return false;
    // Without a resizer, or on a value that is not a string, the filter changes nothing.
    if (v->isString() && resizer()) *v = NSAny(resizer()(v->string(), NSString::intValue(arg), name == "crop"));
  } else if (name == "number") {
    *v = NSAny(NSNumberFormatter::localizedStringFromNumber(NSAny(v->integerValue()), NSNumberFormatterDecimalStyle));
  } else if (name == "bytes") {
    *v = NSAny(NSByteCountFormatter::stringFromByteCount(v->integerValue(), NSByteCountFormatterCountStyleFile));
  } else if (name == "0.0" || name == "0.1") {
    *v = NSAny(NSString::stringWithFormat(name == "0.0" ? "%0.0f" : "%0.1f", v->floatValue()));
  }
  // An unknown filter name also ends here, with the value unchanged.
  return true;
}

// The value at a path split into its components.
NSAny lookUp(const std::vector<std::string_view>& components, const NSAny& scope) {
  const NSAny* dict = &scope;
  NSAny held;  // the dictionary being walked (the scope itself is not copied)
  for (std::string_view component : components) {
    // The literal key is tried first, so an entry really named "a[0]" wins over element 0 of "a".
    NSAny value = dict->objectForKey(component);
    if (value.isNil() && component.find('[') != std::string_view::npos &&
        component.find(']', component.find('[')) != std::string_view::npos) {
      bool emptyText = false;
      value = indexed(*dict, component, &emptyText);
      // Indexing something that is not an array gives empty text, not nil, so a "default" filter
      // does not replace it.
      if (emptyText) return NSAny(std::string());
    }
    // The first value that is not a dictionary ends the walk, whatever components are left.
    if (!value.isDictionary()) return value;
    // `value` is already out of the old dictionary, so `held` can be overwritten and `dict`
    // pointed at it.
    held = std::move(value);
    dict = &held;
  }
  return held;
}

// The steps after the lookup: negation, choice, comparison (with the right
// side's value), formatting, filters, prefix and suffix.
NSAny finish(const Parsed& p, NSAny v, const NSAny& other, std::string_view prefix, std::string_view suffix) {
  // The order matters: a choice tests the negated value, and a comparison sees the text the choice
  // picked.
  if (p.negate) v = negate(v);
  if (p.choice) {
    std::optional<NSAny> chosen = choose(v, p);
    if (!chosen) return NSAny();
    v = *chosen;
  }
  // Nil equals nothing, not even nil: two missing values compare as 0.
  if (p.compare) v = NSAny(!v.isNil() && !other.isNil() && v == other ? 1 : 0);
  if (isPassThrough(v)) return v;
  v = format(v);
  for (std::string_view filter : p.filters) {
    if (!applyFilter(filter, &v)) return NSAny();
  }
  // Nil after the filters drops the prefix and suffix as well. Otherwise "Size {{n}} px" with n =
  // 12 gives "Size 12 px".
  if (v.isNil()) return NSAny();
  std::string text = v.isString() ? v.string() : v.description();
  return NSAny(std::string(prefix) + text + std::string(suffix));
}

// Comparing bits tells 0.0 from -0.0 and lets a NaN match itself, which == would not.
uint64_t bitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// The kinds sameScalar can compare by value; for others a Program works out its result afresh.
bool isScalar(const NSAny& v) {
  switch (v.kind()) {
    case NSAny::Kind::Nil:
    case NSAny::Kind::Null:
    case NSAny::Kind::Bool:
    case NSAny::Kind::Integer:
    case NSAny::Kind::Float:
    case NSAny::Kind::String:
      return true;
    default:
      return false;
  }
}

// Equal scalars of the same kind (1, 1.0 and true format differently).
bool sameScalar(const NSAny& a, const NSAny& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case NSAny::Kind::Bool: return a.boolValue() == b.boolValue();
    case NSAny::Kind::Integer:
      return a.isUnsignedInteger() == b.isUnsignedInteger() && a.unsignedLongLongValue() == b.unsignedLongLongValue();
    case NSAny::Kind::Float:
      return a.isSinglePrecision() == b.isSinglePrecision() && bitsOf(a.doubleValue()) == bitsOf(b.doubleValue());
    case NSAny::Kind::String: return a.string() == b.string();
    default: return true;  // nil, null
  }
}

}  // namespace

void IMCardExpression::setImageUrlResizer(ImageUrlResizer r) { resizer() = std::move(r); }

std::string IMCardExpression::resizedImageUrl(const std::string& url, int points, bool crop) {
  // Without a resizer the address comes back as given.
  return resizer() ? resizer()(url, points, crop) : url;
}

bool IMCardExpression::hasExpression(const NSAny& text) { return text.isString() && hasExpression(std::string_view(text.string())); }

// Looks for the opening braces only; evaluate still gives nil if "}}" is missing.
bool IMCardExpression::hasExpression(std::string_view text) { return text.find("{{") != std::string_view::npos; }

NSAny IMCardExpression::variableLookup(std::string_view path, const NSAny& scope) {
  return lookUp(split(path, "."), scope);
}

NSAny IMCardExpression::evaluate(std::string_view expression, const NSAny& scope) {
  // Only the first "{{…}}" is evaluated; a later one stays in the suffix as plain text.
  size_t open = expression.find("{{");
  if (open == std::string_view::npos) return NSAny();
  size_t close = expression.find("}}", open + 2);
  if (close == std::string_view::npos) return NSAny();
  // In "Size {{n|default:1}} px" open is 5 and close 18, so 11 characters from position 7 are
  // parsed.
  std::optional<Parsed> p = parse(expression.substr(open + 2, close - open - 2));
  if (!p) return NSAny();
  NSAny v = variableLookup(p->path, scope);
  NSAny other = p->compare ? rightValue(p->right, scope) : NSAny();
  return finish(*p, std::move(v), other, expression.substr(0, open), expression.substr(close + 2));
}

// --- Programs: parsed once, results kept while the values read stay the same.

struct IMCardExpression::Program::State {
  // parsed, prefix, suffix and both paths are views into this string, so it must not change once
  // they are set.
  std::string text;
  std::optional<Parsed> parsed;
  std::string_view prefix, suffix;
  std::vector<std::string_view> path, rightPath;
  bool memo = true;
  bool haveLast = false;  // the last inputs were scalars, kept below
  NSAny lastValue, lastOther, result;
  uint64_t generation = 0;
};

IMCardExpression::Program::Program(std::string expression) : state_(std::make_unique<State>()) {
  State& st = *state_;
  st.text = std::move(expression);
  // Views are taken from the stored string, not from the parameter it was moved out of.
  std::string_view text = st.text;
  size_t open = text.find("{{");
  // A missing "{{" carries npos over to close, so one test covers both. The program then stays
  // unparsed and its result nil.
  size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
  if (close == std::string_view::npos) return;
  st.parsed = parse(text.substr(open + 2, close - open - 2));
  if (!st.parsed) return;
  st.prefix = text.substr(0, open);
  st.suffix = text.substr(close + 2);
  st.path = split(st.parsed->path, ".");
  // A quoted literal leaves rightPath empty. evaluate tells the two cases apart by that, since
  // split never returns an empty list.
  if (st.parsed->compare && !isQuoted(st.parsed->right)) st.rightPath = split(st.parsed->right, ".");
  // Image-host sizes follow the screen and the installed resizer.
  for (std::string_view f : st.parsed->filters) {
    std::string_view name = f.substr(0, f.find(':'));
    if (name == "crop" || name == "size") st.memo = false;
  }
}

// Defined here, where State is complete, as unique_ptr needs to delete it.
IMCardExpression::Program::~Program() = default;

const std::string& IMCardExpression::Program::text() const { return state_->text; }

uint64_t IMCardExpression::Program::generation() const { return state_->generation; }

const NSAny& IMCardExpression::Program::result() const { return state_->result; }

const NSAny& IMCardExpression::Program::evaluate(const NSAny& scope) {
  State& st = *state_;
  if (!st.parsed) return st.result;
  NSAny v = lookUp(st.path, scope);
  NSAny other;
  if (st.parsed->compare) other = st.rightPath.empty() ? rightValue(st.parsed->right, scope) : lookUp(st.rightPath, scope);
  // Without a comparison `other` is nil, which counts as a scalar.
  bool scalars = st.memo && isScalar(v) && isScalar(other);
  // The paths are looked up at each call; unchanged inputs save only the formatting and filters,
  // and leave the generation as it is.
  if (scalars && st.haveLast && sameScalar(v, st.lastValue) && sameScalar(other, st.lastOther)) return st.result;
  NSAny result = finish(*st.parsed, v, other, st.prefix, st.suffix);
  bool text = result.isNil() || result.isString();
  // Equal text, or nil again, keeps the generation; any other kind of result raises it even when
  // equal. The first evaluation always counts, also for nil. Results "a", "a", "b" give 1, 1, 2.
  if (!(text && st.result.kind() == result.kind() && st.result == result) || st.generation == 0) ++st.generation;
  st.result = std::move(result);
  // Cleared after inputs that are not scalars, so the next call does not compare with values from
  // before them.
  st.haveLast = scalars;
  if (scalars) {
    st.lastValue = std::move(v);
    st.lastOther = std::move(other);
  }
  return st.result;
}
