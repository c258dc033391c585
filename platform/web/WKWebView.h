#pragma once
// A web view without a page engine. It loads pages for real, through a URL
// session that shares its data store's cookies, and knows of a page what
// the reply tells: address, status (to the delegate) and the <title>. It
// runs no scripts: `evaluateJavaScript` is recorded and answered by the
// page's script responder (tests set it), or stays pending until answered.
// What a page would do by itself — follow a link, show an alert, lose its
// process — is raised through the `page…` calls. It draws its background
// and the page title in the middle, standing in for the page.
//
//   auto web = WKWebView::make(frame, config);
//   web->setNavigationDelegate(delegate);
//   web->loadRequest(NSURLRequest(NSURL::URLWithString(address)));
//
// Main thread only. Every delegate call, completion and observer comes on
// the main queue, after the call that caused it has returned.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIView.h"
#include "platform/web/WKNavigation.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKUIDelegate.h"
#include "platform/web/WKWebViewConfiguration.h"

class NSURLSession;
class NSURLSessionTask;
class UILabel;
class UIScrollView;
class WKWebViewSessionDelegate;

// What the page answers to a script: a value, or the text of the
// exception it threw.
struct WKScriptAnswer {
  NSAny result;
  std::optional<std::string> exception;
};

class WKWebView : public UIView {
 public:
  using ScriptCompletion = std::function<void(const NSAny& result, const NSErrorPtr& error)>;
  // Answers a script now, or nothing to leave it pending.
  using ScriptResponder = std::function<std::optional<WKScriptAnswer>(const std::string& script)>;
  using Observer = std::function<void(WKWebView&)>;

  WKWebView(CGRect frame, WKWebViewConfiguration configuration);
  ~WKWebView() override;
  static std::shared_ptr<WKWebView> make(CGRect frame, WKWebViewConfiguration configuration = {});
  std::string className() const override { return "WKWebView"; }
  std::string dumpText() const override { return title_; }

  // --- Configuration and delegates ---
  const WKWebViewConfiguration& configuration() const { return configuration_; }
  std::shared_ptr<WKNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
  void setNavigationDelegate(std::weak_ptr<WKNavigationDelegate> delegate) { navigationDelegate_ = std::move(delegate); }
  std::shared_ptr<WKUIDelegate> UIDelegate() const { return uiDelegate_.lock(); }
  void setUIDelegate(std::weak_ptr<WKUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  // Replaces the whole User-Agent when not empty.
  const std::string& customUserAgent() const { return customUserAgent_; }
  void setCustomUserAgent(std::string agent) { customUserAgent_ = std::move(agent); }
  bool allowsBackForwardNavigationGestures() const { return backForwardGestures_; }
  void setAllowsBackForwardNavigationGestures(bool allows) { backForwardGestures_ = allows; }

  // --- Loading ---
  std::shared_ptr<WKNavigation> loadRequest(const NSURLRequest& request);
  // Shows `html` as the page at `baseURL` (about:blank when null).
  std::shared_ptr<WKNavigation> loadHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL);
  std::shared_ptr<WKNavigation> reload();
  std::shared_ptr<WKNavigation> goBack();
  std::shared_ptr<WKNavigation> goForward();
  void stopLoading();

  // --- State (observable by key path: "URL", "title", "loading",
  // "estimatedProgress", "canGoBack", "canGoForward") ---
  std::shared_ptr<NSURL> URL() const { return url_; }
  const std::string& title() const { return title_; }
  // The text of the page shown, as the server or loadHTMLString gave it.
  const std::string& pageSource() const { return source_; }
  bool isLoading() const { return loading_; }
  double estimatedProgress() const { return progress_; }
  bool canGoBack() const { return current_ > 0; }
  bool canGoForward() const { return current_ + 1 < static_cast<long>(history_.size()); }
  // Runs `observer` after each change of `keyPath`; returns its token.
  uint64_t addObserver(const std::string& keyPath, Observer observer);
  void removeObserver(uint64_t token);

  // --- Scripts ---
  // The completion runs once, on the main queue: with the responder's
  // answer, an exception error, or the error of a page that went away.
  void evaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr);
  void setScriptResponder(ScriptResponder responder) { responder_ = std::move(responder); }
  // Every script asked, in order.
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  // Scripts not yet answered, oldest first.
  std::vector<std::string> pendingScripts() const;
  // Answers the oldest pending script; false when none is pending.
  bool answerPendingScript(const WKScriptAnswer& answer);

  // --- What the page does by itself ---
  // A navigation the page starts (a link, a form, a script setting the
  // location); any scheme, `im:` included, goes to the delegate's policy.
  std::shared_ptr<WKNavigation> pageNavigates(const std::shared_ptr<NSURL>& url,
                                              WKNavigationType type = WKNavigationTypeLinkActivated);
  void pageRunsAlert(const std::string& message, std::function<void()> done = nullptr);
  void pageRunsConfirm(const std::string& message, std::function<void(bool)> done = nullptr);
  void pageRunsPrompt(const std::string& prompt, const std::string& defaultText,
                      std::function<void(std::optional<std::string>)> done = nullptr);
  // The page's process dies: the load stops, pending scripts fail, the
  // delegate hears of it and the view is blank.
  void pageProcessTerminates();

  void layoutSubviews() override;

 private:
  friend class WKWebViewSessionDelegate;
  struct HistoryItem {
    NSURLRequest request;
    std::optional<std::string> html;  // a page given as text
  };
  struct Load;
  struct PendingScript {
    std::string script;
    ScriptCompletion completion;
  };

  void buildSubviews();
  std::shared_ptr<WKWebView> self();
  std::shared_ptr<WKNavigation> navigate(HistoryItem item, WKNavigationType type, long historyIndex);
  void decided(const std::shared_ptr<Load>& load, WKNavigationActionPolicy policy);
  void fetch(const std::shared_ptr<Load>& load);
  void fetched(const std::shared_ptr<Load>& load, const NSAny& data, const std::shared_ptr<NSURLResponse>& response,
               const NSErrorPtr& error);
  void redirecting(const std::shared_ptr<Load>& load, const NSURLRequest& next,
                   std::function<void(std::optional<NSURLRequest>)> answer);
  void commit(const std::shared_ptr<Load>& load, const std::shared_ptr<NSURL>& url, const std::string& body);
  void fail(const std::shared_ptr<Load>& load, const NSErrorPtr& error);
  void endLoad();
  // Drops the navigation under way without a report.
  void abandonLoad();
  NSURLRequest prepared(NSURLRequest request) const;
  std::shared_ptr<NSURLSession> session();
  void changed(std::initializer_list<const char*> keyPaths);
  void setTitle(std::string title);
  void deliver(std::function<void()> block);
  void failPendingScripts(const NSErrorPtr& error);

  WKWebViewConfiguration configuration_;
  std::weak_ptr<WKNavigationDelegate> navigationDelegate_;
  std::weak_ptr<WKUIDelegate> uiDelegate_;
  std::shared_ptr<UIScrollView> scrollView_;
  std::shared_ptr<UILabel> placeholder_;
  std::string customUserAgent_;
  bool backForwardGestures_ = false;

  std::shared_ptr<NSURLSession> session_;
  std::shared_ptr<Load> load_;  // the navigation under way
  uint64_t nextNavigation_ = 1;
  std::vector<HistoryItem> history_;
  long current_ = -1;
  std::shared_ptr<NSURL> url_;
  std::string title_;
  std::string source_;
  bool loading_ = false;
  double progress_ = 0;

  std::map<uint64_t, std::pair<std::string, Observer>> observers_;
  uint64_t nextObserver_ = 1;
  ScriptResponder responder_;
  std::vector<std::string> scripts_;
  std::vector<PendingScript> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
