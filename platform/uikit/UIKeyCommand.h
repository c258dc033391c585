#pragma once
// A key combination a responder answers, with the block it runs. The
// application looks for a match from the first responder up the chain.
#include <functional>
#include <memory>
#include <string>

enum UIKeyModifierFlags : unsigned {
  UIKeyModifierAlphaShift = 1u << 16,
  UIKeyModifierShift = 1u << 17,
  UIKeyModifierControl = 1u << 18,
  UIKeyModifierAlternate = 1u << 19,
  UIKeyModifierCommand = 1u << 20,
  UIKeyModifierNumericPad = 1u << 21,
};

inline constexpr const char* UIKeyInputUpArrow = "UIKeyInputUpArrow";
inline constexpr const char* UIKeyInputDownArrow = "UIKeyInputDownArrow";
inline constexpr const char* UIKeyInputLeftArrow = "UIKeyInputLeftArrow";
inline constexpr const char* UIKeyInputRightArrow = "UIKeyInputRightArrow";
inline constexpr const char* UIKeyInputEscape = "UIKeyInputEscape";

class UIKeyCommand {
 public:
  using Action = std::function<void(UIKeyCommand& command)>;
  UIKeyCommand(std::string input, unsigned modifierFlags, Action action, std::string title = {})
      : input_(std::move(input)), flags_(modifierFlags), action_(std::move(action)), title_(std::move(title)) {}
  static std::shared_ptr<UIKeyCommand> keyCommandWithInput(std::string input, unsigned modifierFlags, Action action,
                                                           std::string discoverabilityTitle = {}) {
    return std::make_shared<UIKeyCommand>(std::move(input), modifierFlags, std::move(action),
                                          std::move(discoverabilityTitle));
  }
  const std::string& input() const { return input_; }
  unsigned modifierFlags() const { return flags_; }
  const std::string& discoverabilityTitle() const { return title_; }
  bool matches(const std::string& input, unsigned flags) const { return input == input_ && flags == flags_; }
  void perform() {
    if (action_) action_(*this);
  }

 private:
  std::string input_;
  unsigned flags_;
  Action action_;
  std::string title_;
};
