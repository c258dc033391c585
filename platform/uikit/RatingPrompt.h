#pragma once
// The rating prompt: asks the user, once the application has been used
// long and often enough, to rate it in the store. It counts uses (a launch
// or a return to the foreground), remembers the first use, and offers the
// prompt ("Rate", "Remind me later", "No, thanks") over the key window's
// root when every condition holds and the report allowed a prompt. What
// it counts lives in the standard user defaults.
//
//   auto prompt = RatingPrompt::shared();
//   prompt->setDaysUntilPrompt(7);
//   prompt->appLaunched(true);
#include <memory>
#include <string>

class UIAlertController;

class RatingPrompt {
 public:
  static std::shared_ptr<RatingPrompt> shared();
  // Forgets the settings, the counts and the reports (tests).
  static void reset();

  // The store's identifier of the application ("id…" in the rating address).
  const std::string& appId() const { return appId_; }
  void setAppId(std::string id) { appId_ = std::move(id); }
  int daysUntilPrompt() const { return daysUntilPrompt_; }
  void setDaysUntilPrompt(int days) { daysUntilPrompt_ = days; }
  int usesUntilPrompt() const { return usesUntilPrompt_; }
  void setUsesUntilPrompt(int uses) { usesUntilPrompt_ = uses; }
  // Significant events needed; -1: not counted.
  int significantEventsUntilPrompt() const { return significantEvents_; }
  void setSignificantEventsUntilPrompt(int events) { significantEvents_ = events; }
  int timeBeforeReminding() const { return remindDays_; }
  void setTimeBeforeReminding(int days) { remindDays_ = days; }
  // With debug on, every allowed report prompts.
  bool debug() const { return debug_; }
  void setDebug(bool on) { debug_ = on; }

  // A launch, or a return to the foreground: one more use; with `canPrompt`
  // the prompt is offered when due.
  void appLaunched(bool canPrompt);
  void appEnteredForeground(bool canPrompt);
  // Whether every condition for a prompt holds now.
  bool ratingConditionsHaveBeenMet() const;

  // What the last report allowed, how many reports came and how many
  // prompts were shown (diagnostics and tests).
  bool lastReportCouldPrompt() const { return lastCanPrompt_; }
  int reportCount() const { return reports_; }
  int promptsShown() const { return promptsShown_; }
  std::shared_ptr<UIAlertController> lastPrompt() const { return lastPrompt_; }

 private:
  void report(bool canPrompt);
  void showPrompt();

  std::string appId_;
  int daysUntilPrompt_ = 30;
  int usesUntilPrompt_ = 20;
  int significantEvents_ = -1;
  int remindDays_ = 1;
  bool debug_ = false;
  bool lastCanPrompt_ = false;
  int reports_ = 0;
  int promptsShown_ = 0;
  std::shared_ptr<UIAlertController> lastPrompt_;
};
