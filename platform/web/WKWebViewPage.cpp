// What a page does by itself, raised by callers that play the page: its
// scripts' answers, navigations, panels and the loss of its process. Every
// report reaches the delegates later, on the main queue.
#include "platform/web/WKWebView.h"

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UILabel.h"
#include "platform/web/web_once.h"
#include "platform/web/wk_error.h"

namespace {

// The completion of a script, given its answer on the main queue.
void answerScript(WKWebView::ScriptCompletion completion, const WKScriptAnswer& answer) {
  // A script asked without a completion ends here, so an exception in its answer is reported to
  // nobody.
  if (!completion) return;
  NSErrorPtr error;
  if (answer.exception) {
    error = std::make_shared<NSError>(WKErrorDomain, WKErrorJavaScriptExceptionOccurred,
                                      "A JavaScript exception occurred",
                                      NSAny::dictionary({{"WKJavaScriptExceptionMessage", NSAny::string(*answer.exception)}}));
  }
  // An exception wins over a value: if the answer holds both, the completion gets an empty result
  // and the error.
  NSAny result = error ? NSAny() : answer.result;
  // Posting keeps the completion from running inside the caller, even when the responder answers
  // at once. The block owns its copies and does not need the view.
  dispatch_async(dispatch_get_main_queue(),
                 [completion = std::move(completion), result, error] { completion(result, error); });
}

}  // namespace

void WKWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
  // Recorded before the responder runs, so a responder that reads `evaluatedScripts` already finds
  // this script last.
  scripts_.push_back(script);
  std::optional<WKScriptAnswer> answer;
  if (responder_) answer = responder_(script);
  if (answer) return answerScript(std::move(completion), *answer);
  // Reached with no responder or when it gave nothing. A null completion is queued too, so the
  // script still takes its turn in `answerPendingScript`.
  pending_.push_back({script, std::move(completion)});
}

std::vector<std::string> WKWebView::pendingScripts() const {
  std::vector<std::string> scripts;
  for (const auto& pending : pending_) scripts.push_back(pending.script);
  return scripts;
}

bool WKWebView::answerPendingScript(const WKScriptAnswer& answer) {
  if (pending_.empty()) return false;
  // Moved out first, because the erase destroys the front entry.
  auto completion = std::move(pending_.front().completion);
  pending_.erase(pending_.begin());
  answerScript(std::move(completion), answer);
  return true;
}

void WKWebView::failPendingScripts(const NSErrorPtr& error) {
  // Taking the whole list first leaves `pending_` empty before any completion runs, so a script
  // asked from one of them is not failed with this batch.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& script : pending) {
    if (!script.completion) continue;
    dispatch_async(dispatch_get_main_queue(),
                   [completion = std::move(script.completion), error] { completion(NSAny(), error); });
  }
}

void WKWebView::pageRunsAlert(const std::string& message, std::function<void()> done) {
  // Handled as a one-argument completion so that a dropped one still ends.
  auto finish = web_once<bool>([done = std::move(done)](bool) { if (done) done(); }, true);
  deliver([this, message, finish] {
    // Looked up when the block runs, so a delegate replaced or released in the meantime is not the
    // one asked.
    auto delegate = UIDelegate();
    if (!delegate) return finish(true);
    delegate->runJavaScriptAlertPanelWithMessage(*this, message, WKFrameInfo{}, [finish] { finish(true); });
  });
}

void WKWebView::pageRunsConfirm(const std::string& message, std::function<void(bool)> done) {
  // No delegate, or one that drops the handler unanswered, counts as a refusal: `done` gets false.
  auto finish = web_once<bool>([done = std::move(done)](bool ok) { if (done) done(ok); }, false);
  deliver([this, message, finish] {
    auto delegate = UIDelegate();
    if (!delegate) return finish(false);
    delegate->runJavaScriptConfirmPanelWithMessage(*this, message, WKFrameInfo{}, finish);
  });
}

void WKWebView::pageRunsPrompt(const std::string& prompt, const std::string& defaultText,
                               std::function<void(std::optional<std::string>)> done) {
  // `nullopt` means no answer was given, which `done` can tell apart from an empty text.
  auto finish = web_once<std::optional<std::string>>(
      [done = std::move(done)](std::optional<std::string> text) { if (done) done(std::move(text)); }, std::nullopt);
  deliver([this, prompt, defaultText, finish] {
    auto delegate = UIDelegate();
    if (!delegate) return finish(std::nullopt);
    delegate->runJavaScriptTextInputPanelWithPrompt(*this, prompt, defaultText, WKFrameInfo{}, finish);
  });
}

void WKWebView::pageProcessTerminates() {
  // The load is dropped first, without a report of its own, so the delegate hears of the
  // termination instead of a failed navigation.
  abandonLoad();
  endLoad();
  failPendingScripts(wk_error(WKErrorWebContentProcessTerminated, "The web content process was terminated"));
  placeholder_->setHidden(true);
  deliver([this] {
    if (auto delegate = navigationDelegate()) delegate->webViewWebContentProcessDidTerminate(*this);
  });
}
