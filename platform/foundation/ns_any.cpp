#include "platform/foundation/ns_any.h"

#include <algorithm>
#include <cmath>

#include "platform/base/im_assert.h"
#include "platform/foundation/ns_number_text.h"
#include "platform/foundation/ns_utf8.h"

namespace {
const std::string kEmptyString;
const NSBytes kEmptyBytes;
const NSAnyArray kEmptyArray;
const NSAnyDictionary kEmptyDictionary;
}  // namespace

// --- construction -------------------------------------------------------------

NSAny::NSAny(bool b) : kind_(Kind::Bool) { b_ = b; }
NSAny::NSAny(double v) : kind_(Kind::Float) { real_ = v; }
NSAny::NSAny(float v) : kind_(Kind::Float), single_(true) { real_ = v; }
NSAny::NSAny(const char* s) : kind_(s ? Kind::String : Kind::Nil), string_(s ? s : "") {}
NSAny::NSAny(std::string s) : kind_(Kind::String), string_(std::move(s)) {}
NSAny::NSAny(std::string_view s) : kind_(Kind::String), string_(s) {}

void NSAny::setInteger(int64_t v) {
  kind_ = Kind::Integer;
  int_ = v;
}

void NSAny::setUnsigned(uint64_t v) {
  kind_ = Kind::Integer;
  if (v > static_cast<uint64_t>(INT64_MAX)) {
    unsigned_ = true;
    uint_ = v;
  } else {
    int_ = static_cast<int64_t>(v);
  }
}

void NSAny::setObject(std::shared_ptr<void> obj, const std::type_info& type) {
  kind_ = Kind::Object;
  ref_ = std::move(obj);
  objectType_ = &type;
}

NSAny NSAny::null() {
  NSAny v;
  v.kind_ = Kind::Null;
  return v;
}
NSAny NSAny::boolean(bool b) { return NSAny(b); }
NSAny NSAny::integer(int64_t v) { return NSAny(v); }
NSAny NSAny::unsignedInteger(uint64_t v) { return NSAny(v); }
NSAny NSAny::real(double v) { return NSAny(v); }
NSAny NSAny::string(std::string s) { return NSAny(std::move(s)); }

NSAny NSAny::data(NSBytes bytes) {
  NSAny v;
  v.kind_ = Kind::Data;
  v.ref_ = std::make_shared<NSBytes>(std::move(bytes));
  return v;
}

NSAny NSAny::data(const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  return data(length ? NSBytes(p, p + length) : NSBytes());
}

NSAny NSAny::date(double secondsSinceReferenceDate) {
  NSAny v;
  v.kind_ = Kind::Date;
  v.real_ = secondsSinceReferenceDate;
  return v;
}

NSAny NSAny::dateWithTimeIntervalSince1970(double seconds) { return date(seconds - 978307200.0); }

NSAny NSAny::array(std::initializer_list<NSAny> items) { return arrayWithItems(NSAnyArray(items)); }

NSAny NSAny::arrayWithItems(NSAnyArray items) {
  NSAny v;
  v.kind_ = Kind::Array;
  v.ref_ = std::make_shared<NSAnyArray>(std::move(items));
  return v;
}

NSAny NSAny::dictionary(std::initializer_list<std::pair<std::string, NSAny>> entries) {
  NSAny v;
  v.kind_ = Kind::Dictionary;
  v.ref_ = std::make_shared<NSAnyDictionary>();
  for (const auto& [key, value] : entries) v.dictionaryRef().set(key, value);
  return v;
}

const char* NSAny::kindName() const {
  switch (kind_) {
    case Kind::Nil: return "nil";
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Integer: return "integer";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    case Kind::Data: return "data";
    case Kind::Date: return "date";
    case Kind::Array: return "array";
    case Kind::Dictionary: return "dictionary";
    case Kind::Object: return "object";
  }
  return "?";
}

// --- number readings ------------------------------------------------------------

int64_t NSAny::longLongValue() const {
  switch (kind_) {
    case Kind::Bool: return b_ ? 1 : 0;
    case Kind::Integer: return unsigned_ ? static_cast<int64_t>(uint_) : int_;
    case Kind::Float: return ns_double_to_int64(real_);
    case Kind::String: return ns_text_long_long_value(string_);
    default: return 0;
  }
}

int64_t NSAny::integerValue() const { return longLongValue(); }

int32_t NSAny::intValue() const {
  switch (kind_) {
    case Kind::Bool:
    case Kind::Integer: return static_cast<int32_t>(longLongValue());  // truncates as a C cast does
    case Kind::Float: return ns_double_to_int32(real_);
    case Kind::String: return ns_text_int_value(string_);
    default: return 0;
  }
}

uint64_t NSAny::unsignedLongLongValue() const {
  switch (kind_) {
    case Kind::Integer: return unsigned_ ? uint_ : static_cast<uint64_t>(int_);
    case Kind::Float: return ns_double_to_uint64(real_);
    default: return static_cast<uint64_t>(longLongValue());
  }
}

double NSAny::doubleValue() const {
  switch (kind_) {
    case Kind::Bool: return b_ ? 1.0 : 0.0;
    case Kind::Integer: return unsigned_ ? static_cast<double>(uint_) : static_cast<double>(int_);
    case Kind::Float: return real_;
    case Kind::String: return ns_text_double_value(string_);
    default: return 0.0;
  }
}

float NSAny::floatValue() const { return ns_double_to_float(doubleValue()); }

bool NSAny::boolValue() const {
  switch (kind_) {
    case Kind::Bool: return b_;
    case Kind::Integer: return unsigned_ ? uint_ != 0 : int_ != 0;
    case Kind::Float: return real_ != 0.0;
    case Kind::String: return ns_text_bool_value(string_);
    default: return false;
  }
}

std::string NSAny::stringValue() const {
  switch (kind_) {
    case Kind::Bool: return b_ ? "1" : "0";
    case Kind::Integer: return unsigned_ ? std::to_string(uint_) : std::to_string(int_);
    case Kind::Float: return single_ ? ns_float_text(static_cast<float>(real_)) : ns_double_text(real_);
    case Kind::String: return string_;
    default: return {};
  }
}

// --- strings, data, dates ---------------------------------------------------------

const std::string& NSAny::string() const { return kind_ == Kind::String ? string_ : kEmptyString; }

const NSBytes& NSAny::bytes() const { return kind_ == Kind::Data ? dataRef() : kEmptyBytes; }

NSBytes& NSAny::mutableBytes() {
  IM_ASSERT(kind_ == Kind::Data);
  return dataRef();
}

size_t NSAny::length() const {
  if (kind_ == Kind::Data) return dataRef().size();
  return kind_ == Kind::String ? ns_utf16_length(string_) : 0;
}

double NSAny::timeIntervalSinceReferenceDate() const { return kind_ == Kind::Date ? real_ : 0.0; }
double NSAny::timeIntervalSince1970() const { return kind_ == Kind::Date ? real_ + 978307200.0 : 0.0; }

// --- arrays ------------------------------------------------------------------------

size_t NSAny::count() const {
  if (kind_ == Kind::Array) return arrayRef().size();
  if (kind_ == Kind::Dictionary) return dictionaryRef().size();
  return 0;
}

NSAnyArray& NSAny::arrayForWriting(const char* what) {
  (void)what;
  IM_ASSERT(kind_ == Kind::Array);
  return arrayRef();
}

NSAny NSAny::objectAtIndex(size_t index) const {
  if (kind_ != Kind::Array) return {};
  IM_ASSERT(index < arrayRef().size());
  return (arrayRef())[index];
}

NSAny NSAny::firstObject() const { return count() && kind_ == Kind::Array ? arrayRef().front() : NSAny(); }
NSAny NSAny::lastObject() const { return count() && kind_ == Kind::Array ? arrayRef().back() : NSAny(); }

void NSAny::addObject(NSAny value) { arrayForWriting("addObject").push_back(std::move(value)); }

void NSAny::addObjectsFromArray(const NSAny& other) {
  auto& items = arrayForWriting("addObjectsFromArray");
  NSAnyArray copy = other.arrayItems();  // safe when other shares this array
  items.insert(items.end(), copy.begin(), copy.end());
}

void NSAny::insertObject(NSAny value, size_t index) {
  auto& items = arrayForWriting("insertObject");
  IM_ASSERT(index <= items.size());
  items.insert(items.begin() + static_cast<ptrdiff_t>(index), std::move(value));
}

void NSAny::removeObjectAtIndex(size_t index) {
  auto& items = arrayForWriting("removeObjectAtIndex");
  IM_ASSERT(index < items.size());
  items.erase(items.begin() + static_cast<ptrdiff_t>(index));
}

void NSAny::removeLastObject() {
  auto& items = arrayForWriting("removeLastObject");
  if (!items.empty()) items.pop_back();
}

void NSAny::replaceObjectAtIndex(size_t index, NSAny value) {
  auto& items = arrayForWriting("replaceObjectAtIndex");
  IM_ASSERT(index < items.size());
  items[index] = std::move(value);
}

void NSAny::removeObject(const NSAny& value) {
  auto& items = arrayForWriting("removeObject");
  NSAny probe = value;  // value may live inside the array
  items.erase(std::remove_if(items.begin(), items.end(), [&](const NSAny& v) { return v.isEqual(probe); }),
              items.end());
}

size_t NSAny::indexOfObject(const NSAny& value) const {
  const auto& items = arrayItems();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].isEqual(value)) return i;
  }
  return NSNotFound;
}

bool NSAny::containsObject(const NSAny& value) const { return indexOfObject(value) != NSNotFound; }

const NSAnyArray& NSAny::arrayItems() const { return kind_ == Kind::Array ? arrayRef() : kEmptyArray; }
NSAnyArray& NSAny::mutableArrayItems() { return arrayForWriting("mutableArrayItems"); }

// --- dictionaries ----------------------------------------------------------------------

NSAnyDictionary& NSAny::dictionaryForWriting(const char* what) {
  (void)what;
  IM_ASSERT(kind_ == Kind::Dictionary);
  return dictionaryRef();
}

NSAny NSAny::objectForKey(std::string_view key) const {
  if (kind_ != Kind::Dictionary) return {};
  const NSAny* v = dictionaryRef().find(key);
  return v ? *v : NSAny();
}

void NSAny::setObject(NSAny value, std::string_view key) {
  auto& dict = dictionaryForWriting("setObject");
  if (value.isNil()) {
    dict.remove(key);
  } else {
    dict.set(key, std::move(value));
  }
}

void NSAny::removeObjectForKey(std::string_view key) { dictionaryForWriting("removeObjectForKey").remove(key); }

void NSAny::removeAllObjects() {
  if (kind_ == Kind::Array) {
    arrayRef().clear();
  } else {
    dictionaryForWriting("removeAllObjects").clear();
  }
}

void NSAny::addEntriesFromDictionary(const NSAny& other) {
  auto& dict = dictionaryForWriting("addEntriesFromDictionary");
  if (!other.isDictionary()) return;
  NSAnyDictionary copy = other.dictionaryItems();  // safe when other shares this dictionary
  for (const auto& [key, value] : copy) dict.set(key, value);
}

std::vector<std::string> NSAny::allKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : dictionaryItems()) keys.push_back(entry.first);
  return keys;
}

NSAnyArray NSAny::allValues() const {
  NSAnyArray values;
  for (const auto& entry : dictionaryItems()) values.push_back(entry.second);
  return values;
}

const NSAnyDictionary& NSAny::dictionaryItems() const {
  return kind_ == Kind::Dictionary ? dictionaryRef() : kEmptyDictionary;
}
NSAnyDictionary& NSAny::mutableDictionaryItems() { return dictionaryForWriting("mutableDictionaryItems"); }

// --- copying and comparing -----------------------------------------------------------------

NSAny NSAny::mutableCopy() const {
  switch (kind_) {
    case Kind::Data: return data(dataRef());
    case Kind::Array: {
      NSAnyArray items;
      items.reserve(arrayRef().size());
      for (const auto& item : arrayRef()) items.push_back(item.mutableCopy());
      return arrayWithItems(std::move(items));
    }
    case Kind::Dictionary: {
      NSAny copy = dictionary();
      for (const auto& [key, value] : dictionaryRef()) copy.dictionaryRef().set(key, value.mutableCopy());
      return copy;
    }
    default: return *this;
  }
}

namespace {

bool numbers_equal(const NSAny& a, const NSAny& b) {
  if (a.isFloat() || b.isFloat()) {
    double x = a.doubleValue(), y = b.doubleValue();
    return x == y || (std::isnan(x) && std::isnan(y));  // NaN equals NaN, as the platform's numbers do
  }
  if (a.isUnsignedInteger() || b.isUnsignedInteger()) {
    if (a.isUnsignedInteger() != b.isUnsignedInteger()) return false;  // one is above INT64_MAX
    return a.unsignedLongLongValue() == b.unsignedLongLongValue();
  }
  return a.longLongValue() == b.longLongValue();
}

bool dictionaries_equal(const NSAnyDictionary& a, const NSAnyDictionary& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const NSAny* other = b.find(key);
    if (!other || !value.isEqual(*other)) return false;
  }
  return true;
}

}  // namespace

bool NSAny::isEqual(const NSAny& other) const {
  if (isNumber() && other.isNumber()) return numbers_equal(*this, other);
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Nil:
    case Kind::Null: return true;
    case Kind::String: return string_ == other.string_;
    case Kind::Date: return real_ == other.real_;
    case Kind::Data: return ref_ == other.ref_ || dataRef() == other.dataRef();
    case Kind::Array: return ref_ == other.ref_ || arrayRef() == other.arrayRef();
    case Kind::Dictionary:
      return ref_ == other.ref_ || dictionaries_equal(dictionaryRef(), other.dictionaryRef());
    case Kind::Object: return ref_ == other.ref_;
    default: return false;
  }
}

bool NSAny::isSameObject(const NSAny& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Data:
    case Kind::Array:
    case Kind::Dictionary:
    case Kind::Object: return ref_ == other.ref_;
    default: return isEqual(other);
  }
}

// --- NSAnyDictionary -------------------------------------------------------------------------

namespace {
constexpr size_t kIndexedSize = 16;
}

size_t NSAnyDictionary::indexOf(std::string_view key) const {
  if (entries_.size() > kIndexedSize) {
    auto it = index_.find(key);
    return it == index_.end() ? NSNotFound : it->second;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first == key) return i;
  }
  return NSNotFound;
}

void NSAnyDictionary::rebuildIndex() {
  index_.clear();
  if (entries_.size() <= kIndexedSize) return;
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

const NSAny* NSAnyDictionary::find(std::string_view key) const {
  size_t i = indexOf(key);
  return i == NSNotFound ? nullptr : &entries_[i].second;
}

NSAny* NSAnyDictionary::find(std::string_view key) {
  size_t i = indexOf(key);
  return i == NSNotFound ? nullptr : &entries_[i].second;
}

void NSAnyDictionary::set(std::string_view key, NSAny value) {
  size_t i = indexOf(key);
  if (i == NSNotFound) {
    entries_.emplace_back(std::string(key), std::move(value));
    if (entries_.size() == kIndexedSize + 1) {
      rebuildIndex();
    } else if (entries_.size() > kIndexedSize + 1) {
      index_.emplace(entries_.back().first, entries_.size() - 1);
    }
  } else {
    entries_[i].second = std::move(value);
  }
}

bool NSAnyDictionary::remove(std::string_view key) {
  size_t i = indexOf(key);
  if (i == NSNotFound) return false;
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
  rebuildIndex();
  return true;
}

void NSAnyDictionary::clear() {
  entries_.clear();
  index_.clear();
}
