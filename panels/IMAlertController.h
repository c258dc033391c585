#pragma once
// The application's modal questions: messages, confirmations, a choice among
// options, a text prompt and the unsaved-changes question. Each builds a
// centred platform alert, wires each button to the caller's block and
// presents it animated; nothing blocks, the block runs when the user
// chooses. Button titles (except a confirmation's own two) and the fixed
// message are localised with the English text as the key.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIViewController;
class UIAlertController;

class IMAlertController {
 public:
  using Block = std::function<void()>;
  IMAlertController() = delete;

  // The key window's root controller, then what each presents, to the top.
  static std::shared_ptr<UIViewController> topMostController();

  static std::shared_ptr<UIAlertController> alertWithTitle(const std::string& title, const std::string& message,
                                                           Block block = nullptr);
  static std::shared_ptr<UIAlertController> confirmChangesFrom(const std::shared_ptr<UIViewController>& from,
                                                               Block save, Block dontSave, Block saveAsCopy,
                                                               Block cancel);
  static std::shared_ptr<UIAlertController> confirmFrom(const std::shared_ptr<UIViewController>& from,
                                                        const std::string& text, std::function<void(bool)> block);
  static std::shared_ptr<UIAlertController> confirmWithTitle(const std::string& title, const std::string& message,
                                                             const std::string& confirmButton,
                                                             const std::string& cancelButton,
                                                             std::function<void(bool)> block);
  // One button per option (the block gets its index), then "Cancel" (−1)
  // when `canCancel`; the option at `preferred` is bold when there is one.
  static std::shared_ptr<UIAlertController> promptOptionsWithTitle(const std::string& title,
                                                                   const std::string& message,
                                                                   const std::vector<std::string>& options,
                                                                   bool canCancel, int32_t preferred,
                                                                   const std::shared_ptr<UIViewController>& from,
                                                                   std::function<void(int32_t)> block);
  // A text field starting with `initialText`; "OK" hands its text to
  // `block` (an empty field gives ""), "Cancel" runs `cancel`.
  static std::shared_ptr<UIAlertController> promptForTextWithTitle(
      const std::string& title, const std::string& message, const std::string& initialText,
      const std::shared_ptr<UIViewController>& from, std::function<void(const std::string&)> block,
      Block cancel = nullptr);

 private:
  static void present(const std::shared_ptr<UIAlertController>& alert, std::shared_ptr<UIViewController> from);
};
