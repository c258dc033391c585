#include "platform/uikit/RatingPrompt.h"

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr const char* kFirstUse = "RatingPromptFirstUseDate";
constexpr const char* kUses = "RatingPromptUseCount";
constexpr const char* kDeclined = "RatingPromptDeclined";
constexpr const char* kRated = "RatingPromptRated";
constexpr const char* kReminder = "RatingPromptReminderDate";
constexpr double kDay = 24 * 3600;

std::shared_ptr<RatingPrompt>& slot() {
  static auto prompt = std::make_shared<RatingPrompt>();
  return prompt;
}

}  // namespace

std::shared_ptr<RatingPrompt> RatingPrompt::shared() { return slot(); }

void RatingPrompt::reset() {
  slot() = std::make_shared<RatingPrompt>();
  auto d = NSUserDefaults::standardUserDefaults();
  for (const char* key : {kFirstUse, kUses, kDeclined, kRated, kReminder}) d->removeObjectForKey(key);
}

void RatingPrompt::appLaunched(bool canPrompt) { report(canPrompt); }

void RatingPrompt::appEnteredForeground(bool canPrompt) { report(canPrompt); }

void RatingPrompt::report(bool canPrompt) {
  auto d = NSUserDefaults::standardUserDefaults();
  const double now = NSDate::timeIntervalSince1970();
  if (d->objectForKey(kFirstUse).isNil()) d->setDouble(now, kFirstUse);
  d->setInteger(d->integerForKey(kUses) + 1, kUses);
  reports_++;
  lastCanPrompt_ = canPrompt;
  if (canPrompt && (debug_ || ratingConditionsHaveBeenMet())) showPrompt();
}

bool RatingPrompt::ratingConditionsHaveBeenMet() const {
  auto d = NSUserDefaults::standardUserDefaults();
  if (d->boolForKey(kDeclined) || d->boolForKey(kRated)) return false;
  const double now = NSDate::timeIntervalSince1970();
  const NSAny first = d->objectForKey(kFirstUse);
  if (first.isNil() || now - first.doubleValue() < daysUntilPrompt_ * kDay) return false;
  if (d->integerForKey(kUses) < usesUntilPrompt_) return false;
  const NSAny reminder = d->objectForKey(kReminder);
  return reminder.isNil() || now - reminder.doubleValue() >= remindDays_ * kDay;
}

void RatingPrompt::showPrompt() {
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return;
  auto alert = UIAlertController::alertControllerWithTitle(
      "Rate Inkmoor", "If you enjoy using Inkmoor, would you take a moment to rate it?", UIAlertControllerStyleAlert);
  const std::string id = appId_;
  alert->addAction(UIAlertAction::actionWithTitle("Rate", UIAlertActionStyleDefault, [id](UIAlertAction&) {
    NSUserDefaults::standardUserDefaults()->setBool(true, kRated);
    if (auto app = UIApplication::sharedApplication()) app->openURL("store-review://app/" + id);
  }));
  alert->addAction(UIAlertAction::actionWithTitle("Remind me later", UIAlertActionStyleDefault, [](UIAlertAction&) {
    NSUserDefaults::standardUserDefaults()->setDouble(NSDate::timeIntervalSince1970(), kReminder);
  }));
  alert->addAction(UIAlertAction::actionWithTitle("No, thanks", UIAlertActionStyleCancel, [](UIAlertAction&) {
    NSUserDefaults::standardUserDefaults()->setBool(true, kDeclined);
  }));
  root->presentViewController(alert, true);
  lastPrompt_ = alert;
  promptsShown_++;
}
