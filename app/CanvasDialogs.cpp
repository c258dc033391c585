/*
 * Fills the canvas's hooks with functions that call the panels, so the canvas can show progress,
 * alerts, questions and guides without depending on the panel classes. Each hook is a replaceable
 * function slot, and connecting again simply assigns the same functions. They capture nothing, so
 * they can outlive any screen. Until connect has run, the canvas has none of these displays from
 * here.
 */
#include "app/CanvasDialogs.h"

#include "canvas/SketchViewHost.h"
#include "panels/ActivityView.h"
#include "panels/IMAlertController.h"
#include "panels/IMDashedLineView.h"

void CanvasDialogs::connect() {
  SketchViewHost::activityShow() = [](const std::shared_ptr<UIView>& over, const std::string& label, bool progress) {
    ActivityView::showActivityForView(over, label, progress);
  };
  SketchViewHost::activityProgress() = [](float progress) { ActivityView::setProgress(progress); };
  SketchViewHost::activityRemove() = [] { ActivityView::removeViewAnimated(true); };
  SketchViewHost::alertShow() = [](const std::string& title, const std::string& message) {
    IMAlertController::alertWithTitle(title, message);
  };
  SketchViewHost::confirmShow() = [](const std::string& title, const std::string& message, const std::string& yes,
                                     const std::string& no, std::function<void(bool)> block) {
    // The answer comes back through the block, which is moved along because this function has no
    // further use for it.
    IMAlertController::confirmWithTitle(title, message, yes, no, std::move(block));
  };
  SketchViewHost::textPrompt() = [](const std::string& title, const std::string& message, const std::string& initial,
                                    std::function<void(const std::string&)> confirmed,
                                    std::function<void()> cancelled) {
    IMAlertController::promptForTextWithTitle(title, message, initial, nullptr, std::move(confirmed),
                                              std::move(cancelled));
  };
  // Returned as a plain view, so the canvas can hold and position a guide without knowing its
  // class.
  SketchViewHost::guideMake() = [] { return std::shared_ptr<UIView>(std::make_shared<IMDashedLineView>()); };
  SketchViewHost::guidePlace() = [](UIView& guide, CGPoint a, CGPoint b) {
    // The canvas hands back a plain view, so its real class is checked here. A view that is not a
    // dashed line is left untouched.
    if (auto* line = dynamic_cast<IMDashedLineView*>(&guide)) line->placeFrom(a, b);
  };
}
