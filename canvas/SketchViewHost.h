#pragma once
// What the canvas reports to the parts of the program above it, filled in
// by them at start-up: the time-lapse recorder hears of every region a
// frame redrew, the analytics of named events, and the panels show the
// canvas's modal activity display, its messages, prompts and questions
// and make its dashed guide lines. Unfilled hooks drop
// the reports (activity labels and messages are logged), so a canvas works
// on its own (tools, previews, tests).
#include <functional>
#include <memory>
#include <string>

#include "platform/cg/cg_geometry.h"
#include "platform/foundation/ns_any.h"

class UIView;

struct SketchViewHost {
  // Called after each frame with the region it composited (canvas pixels).
  static std::function<void(CGRect rect)>& recorderMarkDirty();
  // An event by name, with parameters (a dictionary) or nil.
  static std::function<void(const std::string& name, const NSAny& parameters)>& analyticsEvent();

  // The modal activity display over the view (the key window when none):
  // a label and, when asked, a progress bar; then its progress (0..1) and
  // its removal.
  static std::function<void(const std::shared_ptr<UIView>& over, const std::string& label, bool progress)>&
  activityShow();
  static std::function<void(float progress)>& activityProgress();
  static std::function<void()>& activityRemove();
  // A message with an "OK" button.
  static std::function<void(const std::string& title, const std::string& message)>& alertShow();
  // A text prompt starting with `initialText`: `confirmed` gets the text,
  // or `cancelled` runs.
  using TextPrompt = std::function<void(const std::string& title, const std::string& message,
                                        const std::string& initialText,
                                        std::function<void(const std::string&)> confirmed,
                                        std::function<void()> cancelled)>;
  static TextPrompt& textPrompt();
  // A question without title with a confirming and a cancelling button;
  // the block learns which was chosen.
  using Confirmation = std::function<void(const std::string& message, const std::string& confirmButton,
                                          const std::string& cancelButton, std::function<void(bool)> block)>;
  static Confirmation& confirmation();
  // The dashed line views of the mirror guides: one made, and one placed
  // between two points of its superview.
  static std::function<std::shared_ptr<UIView>()>& guideMake();
  static std::function<void(UIView& guide, CGPoint a, CGPoint b)>& guidePlace();

  // Callers' side: forward when filled.
  static void markRecorderDirty(CGRect rect);
  static void logEvent(const std::string& name, const NSAny& parameters = NSAny());
  static void showActivity(const std::shared_ptr<UIView>& over, const std::string& label, bool progress);
  static void setActivityProgress(float progress);
  static void removeActivity();
  static void showAlert(const std::string& title, const std::string& message);
  // Unfilled: the prompt and the question are logged and count as cancelled.
  static void promptForText(const std::string& title, const std::string& message, const std::string& initialText,
                            std::function<void(const std::string&)> confirmed, std::function<void()> cancelled);
  static void confirm(const std::string& message, const std::string& confirmButton,
                      const std::string& cancelButton, std::function<void(bool)> block);
  // Unfilled: no guide.
  static std::shared_ptr<UIView> makeGuide();
  static void placeGuide(UIView& guide, CGPoint a, CGPoint b);
};
