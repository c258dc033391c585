#include "panels/IMAlertController.h"

#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

namespace {
std::string L(const std::string& key) { return NSLocalizedString(key, ""); }

std::shared_ptr<UIAlertAction> action(const std::string& title, UIAlertActionStyle style,
                                      std::function<void()> run) {
  return UIAlertAction::actionWithTitle(title, style, [run = std::move(run)](UIAlertAction&) {
    if (run) run();
  });
}
}  // namespace

std::shared_ptr<UIViewController> IMAlertController::topMostController() {
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  auto c = window ? window->rootViewController() : nullptr;
  while (c && c->presentedViewController() && c->presentedViewController() != c) c = c->presentedViewController();
  return c;
}

void IMAlertController::present(const std::shared_ptr<UIAlertController>& alert,
                                std::shared_ptr<UIViewController> from) {
  if (!from) from = topMostController();
  if (!from) {
    im_log("IMAlertController: no controller to present \"%s\" from", alert->title().c_str());
    return;
  }
  from->presentViewController(alert, true);
}

std::shared_ptr<UIAlertController> IMAlertController::alertWithTitle(const std::string& title,
                                                                     const std::string& message, Block block) {
  auto alert = UIAlertController::alertControllerWithTitle(title, message, UIAlertControllerStyleAlert);
  auto ok = action(L("OK"), UIAlertActionStyleDefault, std::move(block));
  alert->addAction(ok);
  alert->setPreferredAction(ok);
  present(alert, nullptr);
  return alert;
}

std::shared_ptr<UIAlertController> IMAlertController::confirmChangesFrom(const std::shared_ptr<UIViewController>& from,
                                                                         Block save, Block dontSave,
                                                                         Block saveAsCopy, Block cancel) {
  auto alert = UIAlertController::alertControllerWithTitle("", L("Your sketch has unsaved changes"),
                                                           UIAlertControllerStyleAlert);
  auto saveAction = action(L("Save changes"), UIAlertActionStyleDefault, std::move(save));
  alert->addAction(saveAction);
  alert->addAction(action(L("Save As Copy"), UIAlertActionStyleDefault, std::move(saveAsCopy)));
  alert->addAction(action(L("Discard changes"), UIAlertActionStyleDestructive, std::move(dontSave)));
  std::weak_ptr<UIAlertController> weak = alert;
  alert->addAction(action(L("Cancel"), UIAlertActionStyleCancel, [weak, cancel = std::move(cancel)] {
    if (cancel) cancel();
    if (auto a = weak.lock()) a->dismissViewControllerAnimated(true);
  }));
  alert->setPreferredAction(saveAction);
  present(alert, from);
  return alert;
}

std::shared_ptr<UIAlertController> IMAlertController::confirmFrom(const std::shared_ptr<UIViewController>& from,
                                                                  const std::string& text,
                                                                  std::function<void(bool)> block) {
  auto alert = UIAlertController::alertControllerWithTitle("", text, UIAlertControllerStyleAlert);
  alert->addAction(action(L("OK"), UIAlertActionStyleDefault, [block] { block(true); }));
  alert->addAction(action(L("Cancel"), UIAlertActionStyleCancel, [block] { block(false); }));
  present(alert, from);
  return alert;
}

std::shared_ptr<UIAlertController> IMAlertController::confirmWithTitle(const std::string& title,
                                                                       const std::string& message,
                                                                       const std::string& confirmButton,
                                                                       const std::string& cancelButton,
                                                                       std::function<void(bool)> block) {
  auto alert = UIAlertController::alertControllerWithTitle(title, message, UIAlertControllerStyleAlert);
  alert->addAction(action(confirmButton, UIAlertActionStyleDefault, [block] { block(true); }));
  alert->addAction(action(cancelButton, UIAlertActionStyleCancel, [block] { block(false); }));
  present(alert, nullptr);
  return alert;
}

std::shared_ptr<UIAlertController> IMAlertController::promptOptionsWithTitle(
    const std::string& title, const std::string& message, const std::vector<std::string>& options, bool canCancel,
    int32_t preferred, const std::shared_ptr<UIViewController>& from, std::function<void(int32_t)> block) {
  auto alert = UIAlertController::alertControllerWithTitle(title, message, UIAlertControllerStyleAlert);
  for (size_t i = 0; i < options.size(); ++i) {
    auto index = static_cast<int32_t>(i);
    auto a = action(options[i], UIAlertActionStyleDefault, [block, index] { block(index); });
    alert->addAction(a);
    if (index == preferred) alert->setPreferredAction(a);
  }
  if (canCancel) alert->addAction(action(L("Cancel"), UIAlertActionStyleCancel, [block] { block(-1); }));
  present(alert, from);
  return alert;
}

std::shared_ptr<UIAlertController> IMAlertController::promptForTextWithTitle(
    const std::string& title, const std::string& message, const std::string& initialText,
    const std::shared_ptr<UIViewController>& from, std::function<void(const std::string&)> block, Block cancel) {
  auto alert = UIAlertController::alertControllerWithTitle(title, message, UIAlertControllerStyleAlert);
  alert->addTextFieldWithConfigurationHandler([&initialText](UITextField& field) {
    field.setText(initialText);
    field.setClearButtonMode(UITextFieldViewModeWhileEditing);
  });
  std::weak_ptr<UIAlertController> weak = alert;
  alert->addAction(action(L("OK"), UIAlertActionStyleDefault, [weak, block] {
    auto a = weak.lock();
    if (block) block(a && !a->textFields().empty() ? a->textFields()[0]->text() : std::string());
  }));
  alert->addAction(action(L("Cancel"), UIAlertActionStyleCancel, std::move(cancel)));
  present(alert, from);
  return alert;
}
