#pragma once
// NSCharacterSet: a set of Unicode characters for splitting and trimming.
//
//   auto nonWord = NSCharacterSet::alphanumericCharacterSet().invertedSet();
//   NSString::componentsSeparatedByCharactersInSet(title, nonWord);
#include <string>
#include <string_view>

class NSCharacterSet {
 public:
  static NSCharacterSet whitespaceCharacterSet();            // space, tab, other spaces
  static NSCharacterSet whitespaceAndNewlineCharacterSet();  // plus line breaks
  static NSCharacterSet newlineCharacterSet();
  static NSCharacterSet alphanumericCharacterSet();          // Unicode letters, digits and marks
  static NSCharacterSet letterCharacterSet();
  static NSCharacterSet decimalDigitCharacterSet();
  static NSCharacterSet characterSetWithCharactersInString(std::string_view characters);

  NSCharacterSet invertedSet() const;
  bool characterIsMember(char32_t c) const;

 private:
  enum class Kind { Whitespace, WhitespaceAndNewline, Newline, Alphanumeric, Letter, DecimalDigit, Listed };
  explicit NSCharacterSet(Kind kind) : kind_(kind) {}

  Kind kind_;
  bool inverted_ = false;
  std::u32string listed_;
};
