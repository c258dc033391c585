// Web view loads: a navigation is asked of the delegate's policy, fetched
// through the view's own URL session (whose redirects go through the policy
// again), then committed: history, address, title, finish. One navigation
// runs at a time; a newer one supersedes it, and every report of an older
// one is dropped.
#include "platform/web/WKWebView.h"

#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"
#include "platform/net/NSURLSession.h"
#include "platform/net/url_error.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/web/html_title.h"
#include "platform/web/web_once.h"
#include "platform/web/wk_error.h"

struct WKWebView::Load {
  std::shared_ptr<WKNavigation> navigation;
  HistoryItem item;
  WKNavigationType type;
  long historyIndex;  // the history entry it goes to, or -1 for a new one
  std::shared_ptr<NSURLSessionTask> task;
  bool started = false;  // the policy allowed it
};

// The session's redirects are navigations of the view's current load.
class WKWebViewSessionDelegate : public NSURLSessionDelegate {
 public:
  explicit WKWebViewSessionDelegate(std::weak_ptr<WKWebView> view) : view_(std::move(view)) {}
  void willPerformHTTPRedirection(NSURLSession&, NSURLSessionTask& task, const std::shared_ptr<NSHTTPURLResponse>&,
                                  const NSURLRequest& newRequest,
                                  std::function<void(std::optional<NSURLRequest>)> completionHandler) override {
    auto view = view_.lock();
    if (!view || !view->load_ || view->load_->task.get() != &task) return completionHandler(std::nullopt);
    view->redirecting(view->load_, newRequest, std::move(completionHandler));
  }

 private:
  std::weak_ptr<WKWebView> view_;
};

namespace {

bool isNetworkScheme(const std::shared_ptr<NSURL>& url) {
  return url && (url->scheme() == "http" || url->scheme() == "https");
}

bool isBlank(const std::shared_ptr<NSURL>& url) { return url && url->absoluteString() == "about:blank"; }

}  // namespace

WKWebView::WKWebView(CGRect frame, WKWebViewConfiguration configuration)
    : UIView(frame), configuration_(std::move(configuration)) {}

std::shared_ptr<WKWebView> WKWebView::make(CGRect frame, WKWebViewConfiguration configuration) {
  auto view = std::make_shared<WKWebView>(frame, std::move(configuration));
  view->buildSubviews();
  return view;
}

WKWebView::~WKWebView() {
  *alive_ = false;
  if (load_ && load_->task) load_->task->cancel();
  if (session_) session_->invalidateAndCancel();
  failPendingScripts(wk_error(WKErrorWebViewInvalidated, "The web view was invalidated"));
}

void WKWebView::buildSubviews() {
  scrollView_ = UIScrollView::make(bounds());
  placeholder_ = UILabel::make(bounds());
  placeholder_->setTextAlignment(NSTextAlignmentCenter);
  placeholder_->setNumberOfLines(0);
  placeholder_->setTextColor(UIColor::colorWithWhite(0.4, 1));
  scrollView_->addSubview(placeholder_);
  addSubview(scrollView_);
}

void WKWebView::layoutSubviews() {
  UIView::layoutSubviews();
  if (!scrollView_) return;
  scrollView_->setFrame(bounds());
  scrollView_->setContentSize(bounds().size);
  placeholder_->setFrame(CGRectMake(8, 0, std::max<CGFloat>(0, bounds().size.width - 16), bounds().size.height));
}

std::shared_ptr<WKWebView> WKWebView::self() { return std::static_pointer_cast<WKWebView>(shared_from_this()); }

void WKWebView::deliver(std::function<void()> block) {
  std::weak_ptr<WKWebView> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, block = std::move(block)] {
    if (weak.lock()) block();
  });
}

// --- Loading ---

std::shared_ptr<WKNavigation> WKWebView::loadRequest(const NSURLRequest& request) {
  if (!request.URL()) return nullptr;
  return navigate({request, std::nullopt}, WKNavigationTypeOther, -1);
}

std::shared_ptr<WKNavigation> WKWebView::loadHTMLString(const std::string& html,
                                                        const std::shared_ptr<NSURL>& baseURL) {
  auto url = baseURL ? baseURL : NSURL::URLWithString("about:blank");
  return navigate({NSURLRequest(url), html}, WKNavigationTypeOther, -1);
}

std::shared_ptr<WKNavigation> WKWebView::reload() {
  if (current_ < 0) return nullptr;
  return navigate(history_[current_], WKNavigationTypeReload, current_);
}

std::shared_ptr<WKNavigation> WKWebView::goBack() {
  if (!canGoBack()) return nullptr;
  return navigate(history_[current_ - 1], WKNavigationTypeBackForward, current_ - 1);
}

std::shared_ptr<WKNavigation> WKWebView::goForward() {
  if (!canGoForward()) return nullptr;
  return navigate(history_[current_ + 1], WKNavigationTypeBackForward, current_ + 1);
}

std::shared_ptr<WKNavigation> WKWebView::pageNavigates(const std::shared_ptr<NSURL>& url, WKNavigationType type) {
  if (!url) return nullptr;
  return navigate({NSURLRequest(url), std::nullopt}, type, -1);
}

void WKWebView::abandonLoad() {
  if (!load_) return;
  if (load_->task) load_->task->cancel();
  load_.reset();
}

void WKWebView::stopLoading() {
  if (!load_) return;
  auto load = std::move(load_);
  if (load->task) load->task->cancel();
  if (load->started) fail(load, url_error(NSURLErrorCancelled, load->item.request.URL()->absoluteString()));
}

std::shared_ptr<WKNavigation> WKWebView::navigate(HistoryItem item, WKNavigationType type, long historyIndex) {
  stopLoading();
  auto load = std::make_shared<Load>();
  load->navigation = std::make_shared<WKNavigation>(nextNavigation_++);
  load->item = std::move(item);
  load->type = type;
  load->historyIndex = historyIndex;
  load_ = load;
  deliver([this, load] {
    if (load_ != load) return;
    auto decide = web_once<WKNavigationActionPolicy>(
        [weak = std::weak_ptr<WKWebView>(self()), load](WKNavigationActionPolicy policy) {
          auto view = weak.lock();
          if (view) view->deliver([raw = view.get(), load, policy] { raw->decided(load, policy); });
        },
        WKNavigationActionPolicyCancel);
    if (auto delegate = navigationDelegate()) {
      delegate->decidePolicyForNavigationAction(*this, WKNavigationAction(load->item.request, load->type), decide);
    } else {
      decide(WKNavigationActionPolicyAllow);
    }
  });
  return load->navigation;
}

void WKWebView::decided(const std::shared_ptr<Load>& load, WKNavigationActionPolicy policy) {
  if (load_ != load) return;
  if (policy != WKNavigationActionPolicyAllow) {
    load_.reset();
    return;
  }
  load->started = true;
  loading_ = true;
  progress_ = 0.1;
  changed({"loading", "estimatedProgress"});
  if (auto delegate = navigationDelegate()) delegate->didStartProvisionalNavigation(*this, load->navigation);
  if (load_ != load) return;
  const auto& url = load->item.request.URL();
  if (load->item.html || isBlank(url)) {
    const std::string body = load->item.html.value_or("");
    deliver([this, load, url, body] {
      if (load_ == load) commit(load, url, body);
    });
  } else if (isNetworkScheme(url)) {
    fetch(load);
  } else {
    deliver([this, load, url] {
      if (load_ == load) fail(load, url_error(NSURLErrorUnsupportedURL, url->absoluteString()));
    });
  }
}

std::shared_ptr<NSURLSession> WKWebView::session() {
  if (session_) return session_;
  auto store = configuration_.websiteDataStore();
  auto config = store->isPersistent() ? NSURLSessionConfiguration::defaultSessionConfiguration()
                                      : NSURLSessionConfiguration::ephemeralSessionConfiguration();
  config.setHTTPCookieStorage(store->httpCookieStore()->storage());
  session_ = NSURLSession::sessionWithConfiguration(config, std::make_shared<WKWebViewSessionDelegate>(self()),
                                                    NSOperationQueue::mainQueue());
  return session_;
}

NSURLRequest WKWebView::prepared(NSURLRequest request) const {
  if (!request.valueForHTTPHeaderField("User-Agent").empty()) return request;
  std::string agent = customUserAgent_;
  if (agent.empty()) {
    agent = NSURLSession::defaultUserAgent();
    const std::string& name = configuration_.applicationNameForUserAgent();
    if (!name.empty()) agent += " " + name;
  }
  request.setValue(agent, "User-Agent");
  return request;
}

void WKWebView::fetch(const std::shared_ptr<Load>& load) {
  std::weak_ptr<WKWebView> weak = self();
  load->task = session()->dataTaskWithRequest(
      prepared(load->item.request),
      [weak, load](const NSAny& data, const std::shared_ptr<NSURLResponse>& response, const NSErrorPtr& error) {
        if (auto view = weak.lock()) view->fetched(load, data, response, error);
      });
  load->task->resume();
}

void WKWebView::redirecting(const std::shared_ptr<Load>& load, const NSURLRequest& next,
                            std::function<void(std::optional<NSURLRequest>)> answer) {
  auto decide = web_once<WKNavigationActionPolicy>(
      [weak = std::weak_ptr<WKWebView>(self()), load, next, answer](WKNavigationActionPolicy policy) {
        auto view = weak.lock();
        if (!view || view->load_ != load) return answer(std::nullopt);
        if (policy == WKNavigationActionPolicyAllow && isNetworkScheme(next.URL())) {
          view->load_->item.request = next;
          return answer(next);
        }
        // Refused, or an address the session cannot load: this load ends here.
        load->task.reset();
        answer(std::nullopt);
        if (policy != WKNavigationActionPolicyAllow) {
          view->load_.reset();
          view->endLoad();
        } else {
          view->fail(load, url_error(NSURLErrorUnsupportedURL, next.URL()->absoluteString()));
        }
      },
      WKNavigationActionPolicyCancel);
  auto delegate = navigationDelegate();
  if (!delegate) return decide(WKNavigationActionPolicyAllow);
  delegate->decidePolicyForNavigationAction(*this, WKNavigationAction(next, WKNavigationTypeOther), decide);
}

void WKWebView::fetched(const std::shared_ptr<Load>& load, const NSAny& data,
                        const std::shared_ptr<NSURLResponse>& response, const NSErrorPtr& error) {
  if (load_ != load || !load->task) return;
  load->task.reset();
  if (error || !response) return fail(load, error ? error : url_error(NSURLErrorBadServerResponse, ""));
  const auto& bytes = data.bytes();
  std::string body(bytes.begin(), bytes.end());
  auto decide = web_once<WKNavigationResponsePolicy>(
      [weak = std::weak_ptr<WKWebView>(self()), load, url = response->URL(), body](WKNavigationResponsePolicy p) {
        auto view = weak.lock();
        if (!view || view->load_ != load) return;
        if (p != WKNavigationResponsePolicyAllow) {
          return view->fail(load, NSError::errorWithDomain("WebKitErrorDomain", 102, "Frame load interrupted"));
        }
        view->deliver([raw = view.get(), load, url, body] {
          if (raw->load_ == load) raw->commit(load, url, body);
        });
      },
      WKNavigationResponsePolicyCancel);
  auto delegate = navigationDelegate();
  if (!delegate) return decide(WKNavigationResponsePolicyAllow);
  delegate->decidePolicyForNavigationResponse(*this, WKNavigationResponse(response), decide);
}

void WKWebView::commit(const std::shared_ptr<Load>& load, const std::shared_ptr<NSURL>& url,
                       const std::string& body) {
  HistoryItem item = load->item;
  if (!item.html) item.request.setURL(url);
  if (load->historyIndex >= 0 && load->historyIndex < static_cast<long>(history_.size())) {
    current_ = load->historyIndex;
    history_[current_] = std::move(item);
  } else {
    history_.resize(static_cast<size_t>(current_ + 1));
    history_.push_back(std::move(item));
    current_ = static_cast<long>(history_.size()) - 1;
  }
  url_ = url;
  source_ = body;
  placeholder_->setHidden(false);
  setTitle(html_title(body));
  load_.reset();
  progress_ = 1;
  loading_ = false;
  changed({"URL", "title", "canGoBack", "canGoForward", "estimatedProgress", "loading"});
  auto delegate = navigationDelegate();
  if (delegate) delegate->didCommitNavigation(*this, load->navigation);
  if (delegate && !load_) delegate->didFinishNavigation(*this, load->navigation);
}

void WKWebView::fail(const std::shared_ptr<Load>& load, const NSErrorPtr& error) {
  if (load_ == load) load_.reset();
  endLoad();
  deliver([this, navigation = load->navigation, error] {
    if (auto delegate = navigationDelegate()) delegate->didFailProvisionalNavigation(*this, navigation, error);
  });
}

void WKWebView::endLoad() {
  if (!loading_) return;
  loading_ = false;
  progress_ = 0;
  changed({"loading", "estimatedProgress"});
}

void WKWebView::setTitle(std::string title) {
  title_ = std::move(title);
  placeholder_->setText(title_);
}

// --- Observers ---

uint64_t WKWebView::addObserver(const std::string& keyPath, Observer observer) {
  const uint64_t token = nextObserver_++;
  observers_[token] = {keyPath, std::move(observer)};
  return token;
}

void WKWebView::removeObserver(uint64_t token) { observers_.erase(token); }

void WKWebView::changed(std::initializer_list<const char*> keyPaths) {
  for (const char* keyPath : keyPaths) {
    std::vector<Observer> calls;  // an observer may remove itself
    for (const auto& [token, entry] : observers_) {
      if (entry.first == keyPath) calls.push_back(entry.second);
    }
    for (const auto& call : calls) call(*this);
  }
}
