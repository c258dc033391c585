#pragma once
// What the canvas reports to the parts of the program above it, filled in
// by them at start-up: the time-lapse recorder hears of every region a
// frame redrew, the analytics of named events, the panels show the
// canvas's modal activity display, its messages, prompts and questions
// and make its dashed guide lines, and the community client names the
// signed-in user. Unfilled hooks drop
// the reports (activity labels and messages are logged), so a canvas works
// on its own (tools, previews, tests).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_geometry.h"
#include "platform/foundation/ns_any.h"

class SketchTextEditor;
class SketchView;
class UIView;

struct SketchViewHost {
  // Called after each frame with the region it composited (canvas pixels).
  static std::function<void(CGRect rect)>& recorderMarkDirty();
  // An event by name, with parameters (a dictionary) or nil.
  static std::function<void(const std::string& name, const NSAny& parameters)>& analyticsEvent();
  // An error by name.
  static std::function<void(const std::string& name)>& analyticsError();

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
  // The dashed line views of the mirror guides: one made, and one placed
  // between two points of its superview.
  static std::function<std::shared_ptr<UIView>()>& guideMake();
  static std::function<void(UIView& guide, CGPoint a, CGPoint b)>& guidePlace();

  // A question with a confirm and a cancel button; the block receives
  // YES for confirm.
  static std::function<void(const std::string& title, const std::string& message, const std::string& confirm,
                            const std::string& cancel, std::function<void(bool)> block)>&
  confirmShow();
  // The eyedropper loupe of the given frame (a view that also implements
  // SketchColorLoupe to show the colour).
  static std::function<std::shared_ptr<UIView>(CGRect frame)>& makeColorLoupe();
  // A new on-canvas text editor, and where a new text box goes for a tap
  // at a canvas point (a frame upright on screen).
  static std::function<std::shared_ptr<SketchTextEditor>()>& makeTextEditor();
  static std::function<CGAffineTransform(CGPoint point, const std::shared_ptr<SketchView>& view)>&
  textTransformForTap();
  // The signed-in community user's id, 0 when none (the statistics list
  // the users who worked on a drawing).
  static std::function<uint64_t()>& currentUserId();

  // Callers' side: forward when filled.
  static void markRecorderDirty(CGRect rect);
  static void logEvent(const std::string& name, const NSAny& parameters = NSAny());
  static void logError(const std::string& name);
  static void showActivity(const std::shared_ptr<UIView>& over, const std::string& label, bool progress);
  static void setActivityProgress(float progress);
  static void removeActivity();
  static void showAlert(const std::string& title, const std::string& message);
  // Unanswered (no hook): logged and declined.
  static void confirm(const std::string& title, const std::string& message, const std::string& confirmButton,
                      const std::string& cancelButton, const std::function<void(bool)>& block);
  // A plain view when no loupe maker is filled.
  static std::shared_ptr<UIView> colorLoupe(CGRect frame);
  // None when no editor maker is filled.
  static std::shared_ptr<SketchTextEditor> textEditor();
  // A translation to the point when unfilled.
  static CGAffineTransform textTransformForTapAt(CGPoint point, const std::shared_ptr<SketchView>& view);
  static uint64_t signedInUserId();
  // Unfilled: the prompt is logged and counts as cancelled.
  static void promptForText(const std::string& title, const std::string& message, const std::string& initialText,
                            std::function<void(const std::string&)> confirmed, std::function<void()> cancelled);
  // Unfilled: no guide.
  static std::shared_ptr<UIView> makeGuide();
  static void placeGuide(UIView& guide, CGPoint a, CGPoint b);
};
