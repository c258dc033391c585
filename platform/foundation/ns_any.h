#pragma once
// NSAny: the one dynamic value that stands for NSNull, NSNumber, NSString,
// NSData, NSDate, NSArray, NSDictionary and any other object.
//
//   NSAny scope = NSAny::dictionary();          // empty, insertion-ordered
//   scope.setObject(3, "size");                  // integer 3
//   scope.setObject(0.5, "opacity");             // float 0.5
//   scope.setObject("Gel Pen", "name");          // string
//   NSAny list = NSAny::array({1, 2.5, true, NSAny::null()});
//   scope.setObject(list, "list");
//   int size = scope["size"].intValue();         // 3; a missing key gives nil
//   float o = scope["name"].floatValue();        // strings read like NSString: 0
//   NSAny alias = scope;                         // shares the dictionary
//   NSAny own = scope.mutableCopy();             // deep, independent copy
//   for (auto& [key, value] : scope.dictionaryItems()) { ... }
//   for (const NSAny& item : list.arrayItems()) { ... }
//   NSAny image = NSAny::object(std::make_shared<UIImage>(...));
//   std::shared_ptr<UIImage> back = image.objectAs<UIImage>();
//
// Scalars (null, bool, integer, float, string, date) are held by value.
// Arrays, dictionaries and data are held by reference: copying an NSAny
// shares them, as retaining does; mutableCopy() copies deeply. A
// default-constructed NSAny is nil (distinct from NSNull); reading from nil
// gives nil, 0, false or "" as messaging nil does.
//
// Numbers remember whether they were made from a bool, an integer or a
// float. Equality (== and isEqual) follows the platform: numbers compare by
// value across kinds (true == 1, 1 == 1.0) but never equal a string;
// containers compare element by element; dictionaries ignore key order;
// objects compare by identity.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

class NSAny;
class NSAnyDictionary;
using NSAnyArray = std::vector<NSAny>;
using NSBytes = std::vector<uint8_t>;

// NSNotFound: the index reported when an object is not in an array.
inline constexpr size_t NSNotFound = static_cast<size_t>(-1);

enum NSComparisonResult { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

class NSAny {
 public:
  enum class Kind { Nil, Null, Bool, Integer, Float, String, Data, Date, Array, Dictionary, Object };

  // --- construction -------------------------------------------------------
  NSAny() = default;
  NSAny(std::nullptr_t) {}  // nil
  NSAny(bool b);
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  NSAny(T v) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      setUnsigned(static_cast<uint64_t>(v));
    } else {
      setInteger(static_cast<int64_t>(v));
    }
  }
  NSAny(double v);
  NSAny(float v);  // a single-precision number (formats as a float)
  NSAny(const char* s);
  NSAny(std::string s);
  NSAny(std::string_view s);
  template <class T>
  NSAny(T*) = delete;  // no accidental pointer-to-bool conversions

  static NSAny null();
  static NSAny boolean(bool b);
  static NSAny integer(int64_t v);
  static NSAny unsignedInteger(uint64_t v);
  static NSAny real(double v);
  static NSAny string(std::string s);
  static NSAny data(NSBytes bytes = {});
  static NSAny data(const void* bytes, size_t length);
  // A date, as seconds since 2001-01-01 00:00:00 UTC.
  static NSAny date(double secondsSinceReferenceDate);
  static NSAny dateWithTimeIntervalSince1970(double seconds);
  static NSAny array(std::initializer_list<NSAny> items = {});
  static NSAny arrayWithItems(NSAnyArray items);
  static NSAny dictionary(std::initializer_list<std::pair<std::string, NSAny>> entries = {});
  // Wraps any shared object (image, colour, view, block...).
  template <class T>
  static NSAny object(std::shared_ptr<T> obj) {
    NSAny v;
    if (obj) v.setObject(std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(obj)), typeid(T));
    return v;
  }

  // --- kind ---------------------------------------------------------------
  Kind kind() const { return kind_; }
  const char* kindName() const;
  bool isNil() const { return kind_ == Kind::Nil; }
  bool isNull() const { return kind_ == Kind::Null; }
  // nil or NSNull: "absent" for the typed readers.
  bool isNilOrNull() const { return kind_ == Kind::Nil || kind_ == Kind::Null; }
  bool isNumber() const { return kind_ == Kind::Bool || kind_ == Kind::Integer || kind_ == Kind::Float; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isInteger() const { return kind_ == Kind::Integer; }
  bool isFloat() const { return kind_ == Kind::Float; }
  bool isString() const { return kind_ == Kind::String; }
  bool isData() const { return kind_ == Kind::Data; }
  bool isDate() const { return kind_ == Kind::Date; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isDictionary() const { return kind_ == Kind::Dictionary; }
  bool isObject() const { return kind_ == Kind::Object; }
  // True for an integer above INT64_MAX (stored as unsigned 64-bit).
  bool isUnsignedInteger() const { return kind_ == Kind::Integer && unsigned_; }
  // True for a number made from a float (not a double).
  bool isSinglePrecision() const { return kind_ == Kind::Float && single_; }
  explicit operator bool() const { return kind_ != Kind::Nil; }

  // --- number readings (NSNumber and NSString rules) -----------------------
  // Numbers convert as C casts do, saturating instead of overflowing; strings
  // read their leading number (leading spaces, a sign, digits: "12ab" is 12);
  // everything else reads 0.
  int32_t intValue() const;
  int64_t integerValue() const;
  int64_t longLongValue() const;
  uint64_t unsignedLongLongValue() const;
  float floatValue() const;
  double doubleValue() const;
  // Numbers: non-zero. Strings: after spaces, a sign and zeros, the next
  // character is Y, y, T, t or 1-9.
  bool boolValue() const;
  // Numbers as text (true is "1", 2.0 is "2"); a string itself; "" otherwise.
  std::string stringValue() const;
  // Text for %@ and logs: strings as they are, numbers as stringValue,
  // NSNull as "<null>", containers in the platform's property-list style.
  std::string description() const;

  // --- strings -----------------------------------------------------------
  // The string's UTF-8 text; "" for anything else.
  const std::string& string() const;

  // --- data --------------------------------------------------------------
  // The data's bytes (empty for anything else); the mutable form gives the
  // shared buffer and asserts that this is data.
  const NSBytes& bytes() const;
  NSBytes& mutableBytes();
  // Byte count of data; UTF-16 length of a string; 0 otherwise.
  size_t length() const;

  // --- dates -------------------------------------------------------------
  double timeIntervalSinceReferenceDate() const;
  double timeIntervalSince1970() const;

  // --- arrays and dictionaries ----------------------------------------------
  // Element count of an array or dictionary; 0 otherwise.
  size_t count() const;

  // Arrays. Out-of-range indexes stop the program (as a range exception
  // does); on a non-array, readers give nil and writers stop the program.
  NSAny objectAtIndex(size_t index) const;
  NSAny operator[](size_t index) const { return objectAtIndex(index); }
  NSAny operator[](int index) const { return objectAtIndex(static_cast<size_t>(index)); }
  NSAny firstObject() const;
  NSAny lastObject() const;
  void addObject(NSAny value);
  void addObjectsFromArray(const NSAny& other);
  void insertObject(NSAny value, size_t index);
  void removeObjectAtIndex(size_t index);
  void removeLastObject();
  void replaceObjectAtIndex(size_t index, NSAny value);
  void removeObject(const NSAny& value);  // every equal element
  size_t indexOfObject(const NSAny& value) const;
  bool containsObject(const NSAny& value) const;
  // The elements (an empty list for a non-array).
  const NSAnyArray& arrayItems() const;
  NSAnyArray& mutableArrayItems();

  // Dictionaries (string keys, insertion order). Reading a missing key, or
  // reading from a non-dictionary, gives nil.
  NSAny objectForKey(std::string_view key) const;
  NSAny operator[](std::string_view key) const { return objectForKey(key); }
  NSAny operator[](const char* key) const { return objectForKey(key); }
  NSAny operator[](const std::string& key) const { return objectForKey(key); }
  // Setting nil removes the key. Writing to a non-dictionary stops the program.
  void setObject(NSAny value, std::string_view key);
  void removeObjectForKey(std::string_view key);
  void removeAllObjects();  // arrays and dictionaries
  void addEntriesFromDictionary(const NSAny& other);
  std::vector<std::string> allKeys() const;
  NSAnyArray allValues() const;
  // The entries in insertion order (an empty dictionary for a non-dictionary).
  const NSAnyDictionary& dictionaryItems() const;
  NSAnyDictionary& mutableDictionaryItems();

  // --- objects -----------------------------------------------------------
  // The wrapped object when it was stored as exactly T; nullptr otherwise.
  template <class T>
  std::shared_ptr<T> objectAs() const {
    if (kind_ != Kind::Object || !objectType_ || *objectType_ != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(ref_);
  }
  const std::type_info* objectType() const { return kind_ == Kind::Object ? objectType_ : nullptr; }
  const void* objectPointer() const { return kind_ == Kind::Object ? ref_.get() : nullptr; }

  // --- copying and comparing ------------------------------------------------
  // Deep copy: new arrays, dictionaries and data all the way down; wrapped
  // objects are shared.
  NSAny mutableCopy() const;
  bool isEqual(const NSAny& other) const;
  // True when both share one container (or are equal scalars).
  bool isSameObject(const NSAny& other) const;
  friend bool operator==(const NSAny& a, const NSAny& b) { return a.isEqual(b); }

 private:
  void setInteger(int64_t v);
  void setUnsigned(uint64_t v);
  void setObject(std::shared_ptr<void> obj, const std::type_info& type);
  NSAnyArray& arrayForWriting(const char* what);
  NSAnyDictionary& dictionaryForWriting(const char* what);
  NSBytes& dataRef() const { return *static_cast<NSBytes*>(ref_.get()); }
  NSAnyArray& arrayRef() const { return *static_cast<NSAnyArray*>(ref_.get()); }
  NSAnyDictionary& dictionaryRef() const { return *static_cast<NSAnyDictionary*>(ref_.get()); }

  Kind kind_ = Kind::Nil;
  bool unsigned_ = false;  // Integer: stored in uint_
  bool single_ = false;    // Float: made from a float
  union {
    bool b_;
    int64_t int_;
    uint64_t uint_;
    double real_ = 0.0;  // Float value, or Date seconds since 2001
  };
  std::string string_;
  // The shared part: NSBytes, NSAnyArray, NSAnyDictionary or the object.
  std::shared_ptr<void> ref_;
  const std::type_info* objectType_ = nullptr;
};

// Prints the description (for test failure messages and debugging).
std::ostream& operator<<(std::ostream& os, const NSAny& value);

// The entries of a dictionary, in insertion order, with lookup by key.
class NSAnyDictionary {
 public:
  using Entry = std::pair<std::string, NSAny>;
  using const_iterator = std::vector<Entry>::const_iterator;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const Entry& at(size_t i) const { return entries_[i]; }

  // nullptr when the key is missing.
  const NSAny* find(std::string_view key) const;
  NSAny* find(std::string_view key);
  // Replaces the value in place (keeping the key's position) or appends.
  void set(std::string_view key, NSAny value);
  bool remove(std::string_view key);
  void clear();

 private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  size_t indexOf(std::string_view key) const;
  void rebuildIndex();

  std::vector<Entry> entries_;
  // Key to position, kept only for larger dictionaries.
  std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index_;
};

// Names the platform's classes read as, for line-by-line translations.
// They are all the one dynamic value.
using NSDictionary = NSAny;
using NSMutableDictionary = NSAny;
using NSArray = NSAny;
using NSMutableArray = NSAny;
using NSNumber = NSAny;
using NSData = NSAny;
using NSMutableData = NSAny;
