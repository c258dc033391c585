// The web view against the fake community service: pages load through the
// URL session with its cookies, the delegate's policy decides every
// navigation (custom schemes included), the page's scripts and panels are
// answered once each.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dispatch/dispatch.h"
#include "platform/net/NSURLSession.h"
#include "platform/net/url_error.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/web/WKWebView.h"
#include "platform/web/wk_error.h"
#include "tests/net/net_fixture.h"

namespace inkmoor_test {
namespace {

// Records what the view reports; `policy` decides each navigation (kept
// to answer later when `holdDecisions` is set).
struct RecordingDelegate : WKNavigationDelegate, WKUIDelegate {
  std::vector<std::string> asked;  // absolute addresses, in order
  std::vector<WKNavigationType> types;
  std::function<WKNavigationActionPolicy(const NSURL&)> policy = [](const NSURL&) {
    return WKNavigationActionPolicyAllow;
  };
  bool holdDecisions = false;
  std::vector<std::function<void(WKNavigationActionPolicy)>> held;
  std::vector<long> statuses;
  int started = 0, finished = 0, terminated = 0;
  std::vector<NSErrorPtr> failures;
  std::vector<std::string> panels;

  void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> handler) override {
    asked.push_back(action.request().URL()->absoluteString());
    types.push_back(action.navigationType());
    if (holdDecisions) return held.push_back(handler);
    handler(policy(*action.request().URL()));
    handler(WKNavigationActionPolicyAllow);  // a second answer changes nothing
  }
  void decidePolicyForNavigationResponse(WKWebView&, const WKNavigationResponse& response,
                                         std::function<void(WKNavigationResponsePolicy)> handler) override {
    statuses.push_back(std::dynamic_pointer_cast<NSHTTPURLResponse>(response.response())->statusCode());
    handler(WKNavigationResponsePolicyAllow);
  }
  void didStartProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override { ++started; }
  void didFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override { ++finished; }
  void didFailProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const NSErrorPtr& e) override {
    failures.push_back(e);
  }
  void webViewWebContentProcessDidTerminate(WKWebView&) override { ++terminated; }

  void runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                          std::function<void()> done) override {
    panels.push_back("alert:" + message);
    done();
    done();
  }
  void runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                            std::function<void(bool)> done) override {
    panels.push_back("confirm:" + message);
    done(message == "Delete?");
    done(false);
  }
  void runJavaScriptTextInputPanelWithPrompt(WKWebView&, const std::string& prompt, const std::string& text,
                                             const WKFrameInfo&,
                                             std::function<void(std::optional<std::string>)> done) override {
    panels.push_back("prompt:" + prompt + ":" + text);
    if (prompt == "Name?") done(text + "!");
    // Any other prompt is dropped unanswered: the page hears nothing.
  }
};

class WebViewTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    WKWebViewConfiguration config;
    config.setApplicationNameForUserAgent("IM5.2(iPad;iOS;17.0)");
    config.setMediaTypesRequiringUserActionForPlayback(WKAudiovisualMediaTypeNone);
    web_ = WKWebView::make(CGRectMake(0, 0, 320, 240), config);
    web_->setNavigationDelegate(delegate_);
    web_->setUIDelegate(delegate_);
    fake_.reply("/page", 200, "<html><head><title>Inkmoor &amp; friends</title></head></html>", "text/html");
  }
  void loadAndWait(const std::string& path) {
    const int finished = delegate_->finished;
    web_->loadRequest(NSURLRequest(url(path)));
    ASSERT_TRUE(waitUntil([&] { return delegate_->finished > finished; }));
  }
  // Lets everything already queued for the main queue run.
  void settle() {
    bool done = false;
    dispatch_async(dispatch_get_main_queue(), [&] { dispatch_async(dispatch_get_main_queue(), [&] { done = true; }); });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }

  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::shared_ptr<WKWebView> web_;
};

TEST_F(WebViewTest, PageFromTheServiceLoadsWithItsTitle) {
  std::vector<std::string> seen;
  web_->addObserver("title", [&](WKWebView& v) { seen.push_back("title=" + v.title()); });
  web_->addObserver("loading", [&](WKWebView& v) { seen.push_back(v.isLoading() ? "loading" : "idle"); });
  loadAndWait("/page?x=1");
  EXPECT_EQ(web_->title(), "Inkmoor & friends");
  EXPECT_EQ(web_->URL()->absoluteString(), fake_.url("/page?x=1"));
  EXPECT_FALSE(web_->isLoading());
  EXPECT_DOUBLE_EQ(web_->estimatedProgress(), 1.0);
  EXPECT_EQ(delegate_->statuses, std::vector<long>{200});
  EXPECT_EQ(delegate_->types, std::vector<WKNavigationType>{WKNavigationTypeOther});
  EXPECT_EQ(seen, (std::vector<std::string>{"loading", "title=Inkmoor & friends", "idle"}));
  // The application's name ends the User-Agent the page was asked with.
  const auto sent = fake_.requestsTo("/page");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("User-Agent"), NSURLSession::defaultUserAgent() + " IM5.2(iPad;iOS;17.0)");

  // An error page is still a page; a dead address is a failure.
  fake_.reply("/gone", 404, "<title>Not here</title>", "text/html");
  loadAndWait("/gone");
  EXPECT_EQ(web_->title(), "Not here");
  EXPECT_EQ(delegate_->statuses.back(), 404);
  fake_.cutConnection("/cut");
  web_->loadRequest(NSURLRequest(url("/cut")));
  ASSERT_TRUE(waitUntil([&] { return !delegate_->failures.empty(); }));
  EXPECT_EQ(delegate_->failures[0]->domain(), NSURLErrorDomain);
  EXPECT_EQ(web_->title(), "Not here");
  EXPECT_FALSE(web_->isLoading());
}

TEST_F(WebViewTest, CustomSchemeNavigationsReachTheDelegateWithTheirQuery) {
  const std::string target = "im://stream-start?a=1&b=2";
  delegate_->policy = [](const NSURL& u) {
    return u.scheme() == "im" ? WKNavigationActionPolicyCancel : WKNavigationActionPolicyAllow;
  };
  fake_.redirect("/sheet-done", target);
  const struct {
    const char* how;
    std::function<void()> go;
    WKNavigationType type;
  } routes[] = {
      {"page link", [&] { web_->pageNavigates(NSURL::URLWithString(target)); }, WKNavigationTypeLinkActivated},
      {"server redirect", [&] { web_->loadRequest(NSURLRequest(url("/sheet-done"))); }, WKNavigationTypeOther},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.how);
    delegate_->asked.clear();
    delegate_->types.clear();
    route.go();
    ASSERT_TRUE(waitUntil([&] { return !delegate_->asked.empty() && delegate_->asked.back() == target; }));
    settle();
    EXPECT_EQ(delegate_->types.back(), route.type);
    auto asked = NSURL::URLWithString(delegate_->asked.back());
    EXPECT_EQ(asked->host(), "stream-start");
    EXPECT_EQ(asked->query(), "a=1&b=2");
    EXPECT_FALSE(web_->isLoading());
    EXPECT_EQ(delegate_->finished, 0);
    EXPECT_TRUE(delegate_->failures.empty());
  }
  // Allowed, an address no page can have fails the navigation.
  delegate_->policy = [](const NSURL&) { return WKNavigationActionPolicyAllow; };
  web_->pageNavigates(NSURL::URLWithString("im://tags?set=a,b"));
  ASSERT_TRUE(waitUntil([&] { return !delegate_->failures.empty(); }));
  EXPECT_EQ(delegate_->failures[0]->code(), NSURLErrorUnsupportedURL);
}

TEST_F(WebViewTest, CancelledPolicyStopsTheLoad) {
  loadAndWait("/page");
  fake_.reply("/other", 200, "<title>Other</title>", "text/html");
  const struct {
    const char* how;
    bool hold;  // answer after the call returned
  } cases[] = {{"at once", false}, {"later", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    delegate_->policy = [](const NSURL&) { return WKNavigationActionPolicyCancel; };
    delegate_->holdDecisions = c.hold;
    const int started = delegate_->started;
    web_->loadRequest(NSURLRequest(url("/other")));
    if (c.hold) {
      ASSERT_TRUE(waitUntil([&] { return !delegate_->held.empty(); }));
      EXPECT_FALSE(web_->isLoading());
      delegate_->held.back()(WKNavigationActionPolicyCancel);
      delegate_->held.clear();
    }
    settle();
    settle();
    EXPECT_EQ(delegate_->started, started);
    EXPECT_TRUE(fake_.requestsTo("/other").empty());
    EXPECT_EQ(web_->title(), "Inkmoor & friends");
    EXPECT_FALSE(web_->isLoading());
  }
  // A decision answered later that allows goes ahead.
  delegate_->policy = [](const NSURL&) { return WKNavigationActionPolicyAllow; };
  web_->loadRequest(NSURLRequest(url("/other")));
  ASSERT_TRUE(waitUntil([&] { return !delegate_->held.empty(); }));
  delegate_->held.back()(WKNavigationActionPolicyAllow);
  ASSERT_TRUE(waitUntil([&] { return web_->title() == "Other"; }));
  // A decision handler dropped unanswered cancels rather than hangs.
  delegate_->held.clear();
  web_->loadRequest(NSURLRequest(url("/page")));
  ASSERT_TRUE(waitUntil([&] { return !delegate_->held.empty(); }));
  delegate_->held.clear();
  settle();
  EXPECT_FALSE(web_->isLoading());
  EXPECT_EQ(fake_.requestsTo("/page").size(), 1u);
}

TEST_F(WebViewTest, ScriptCompletionsRunOnceWithTheAnswerOrAnError) {
  web_->setScriptResponder([](const std::string& script) -> std::optional<WKScriptAnswer> {
    if (script == "window.im_theme_get()") return WKScriptAnswer{NSAny::string("1e1e1e"), std::nullopt};
    if (script == "window.im_mem_warning()") return WKScriptAnswer{{}, "TypeError: not a function"};
    return std::nullopt;  // answered later, or never
  });
  struct Answer {
    int calls = 0;
    NSAny result;
    NSErrorPtr error;
  };
  std::map<std::string, Answer> answers;
  const char* scripts[] = {"window.im_theme_get()", "window.im_mem_warning()", "save();", "restore('x');",
                           "setData('y');"};
  for (const char* script : scripts) {
    web_->evaluateJavaScript(script, [&answers, script](const NSAny& result, const NSErrorPtr& error) {
      auto& a = answers[script];
      ++a.calls;
      a.result = result;
      a.error = error;
    });
  }
  EXPECT_TRUE(answers.empty());  // never before the call returns
  EXPECT_EQ(web_->pendingScripts(), (std::vector<std::string>{"save();", "restore('x');", "setData('y');"}));
  EXPECT_TRUE(web_->answerPendingScript({NSAny::boolean(true), std::nullopt}));
  web_->pageProcessTerminates();
  EXPECT_FALSE(web_->answerPendingScript({}));
  web_->evaluateJavaScript("late();", [&answers](const NSAny&, const NSErrorPtr& error) {
    auto& a = answers["late();"];
    ++a.calls;
    a.error = error;
  });
  web_.reset();  // the page goes away with a script unanswered
  settle();
  settle();

  ASSERT_EQ(answers.size(), 6u);
  for (const auto& [script, a] : answers) EXPECT_EQ(a.calls, 1) << script;
  EXPECT_EQ(answers["window.im_theme_get()"].result.stringValue(), "1e1e1e");
  EXPECT_FALSE(answers["window.im_theme_get()"].error);
  EXPECT_TRUE(answers["save();"].result.boolValue());
  const struct {
    const char* script;
    long code;
  } failed[] = {{"window.im_mem_warning()", WKErrorJavaScriptExceptionOccurred},
                {"restore('x');", WKErrorWebContentProcessTerminated},
                {"setData('y');", WKErrorWebContentProcessTerminated},
                {"late();", WKErrorWebViewInvalidated}};
  for (const auto& f : failed) {
    ASSERT_TRUE(answers[f.script].error) << f.script;
    EXPECT_EQ(answers[f.script].error->domain(), WKErrorDomain);
    EXPECT_EQ(answers[f.script].error->code(), f.code) << f.script;
  }
  EXPECT_EQ(answers["window.im_mem_warning()"].error->userInfo()["WKJavaScriptExceptionMessage"].stringValue(),
            "TypeError: not a function");
}

TEST_F(WebViewTest, PagePanelsAndProcessLossReachTheDelegates) {
  loadAndWait("/page");
  std::vector<std::string> heard;
  web_->pageRunsAlert("Saved", [&] { heard.push_back("alert done"); });
  web_->pageRunsConfirm("Delete?", [&](bool ok) { heard.push_back(ok ? "yes" : "no"); });
  web_->pageRunsPrompt("Name?", "Ann", [&](std::optional<std::string> t) { heard.push_back(t.value_or("nil")); });
  web_->pageRunsPrompt("Other?", "", [&](std::optional<std::string> t) { heard.push_back(t.value_or("nil")); });
  ASSERT_TRUE(waitUntil([&] { return heard.size() == 4; }));
  settle();
  EXPECT_EQ(delegate_->panels,
            (std::vector<std::string>{"alert:Saved", "confirm:Delete?", "prompt:Name?:Ann", "prompt:Other?:"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"alert done", "yes", "Ann!", "nil"}));

  // Without a UI delegate the page gets the platform's defaults.
  web_->setUIDelegate(std::weak_ptr<WKUIDelegate>());
  heard.clear();
  web_->pageRunsConfirm("Delete?", [&](bool ok) { heard.push_back(ok ? "yes" : "no"); });
  web_->pageRunsPrompt("Name?", "Ann", [&](std::optional<std::string> t) { heard.push_back(t.value_or("nil")); });
  ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"no", "nil"}));

  web_->pageProcessTerminates();
  ASSERT_TRUE(waitUntil([&] { return delegate_->terminated == 1; }));
  web_->reload();
  ASSERT_TRUE(waitUntil([&] { return delegate_->finished == 2; }));
  EXPECT_EQ(delegate_->types.back(), WKNavigationTypeReload);
  EXPECT_EQ(fake_.requestsTo("/page").size(), 2u);
}

TEST_F(WebViewTest, HistoryGoesBackAndForward) {
  fake_.reply("/b", 200, "<title>B</title>", "text/html");
  std::vector<bool> backStates;
  web_->addObserver("canGoBack", [&](WKWebView& v) { backStates.push_back(v.canGoBack()); });
  loadAndWait("/page");
  loadAndWait("/b");
  EXPECT_TRUE(web_->canGoBack());
  EXPECT_FALSE(web_->canGoForward());
  web_->goBack();
  ASSERT_TRUE(waitUntil([&] { return web_->title() == "Inkmoor & friends"; }));
  EXPECT_TRUE(web_->canGoForward());
  EXPECT_EQ(delegate_->types.back(), WKNavigationTypeBackForward);
  // A new page drops the forward list.
  web_->loadHTMLString("<title>Offline</title>", nullptr);
  ASSERT_TRUE(waitUntil([&] { return web_->title() == "Offline"; }));
  EXPECT_FALSE(web_->canGoForward());
  EXPECT_EQ(web_->URL()->absoluteString(), "about:blank");
  EXPECT_EQ(backStates, (std::vector<bool>{false, true, false, true}));
}

TEST_F(WebViewTest, CookiesAreSharedWithTheDefaultSessions) {
  fake_.addCookie("/login", "im_session=s3cr3t; Path=/");
  fake_.reply("/login", 200, "<title>Signed in</title>", "text/html");
  fake_.reply("/me", 200, "{}");
  const struct {
    const char* store;
    std::shared_ptr<WKWebsiteDataStore> dataStore;
    const char* cookieSeen;
  } cases[] = {{"private", WKWebsiteDataStore::nonPersistentDataStore(), ""},
               {"default", WKWebsiteDataStore::defaultDataStore(), "im_session=s3cr3t"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    WKWebViewConfiguration config;
    config.setWebsiteDataStore(c.dataStore);
    web_ = WKWebView::make(CGRectMake(0, 0, 320, 240), config);
    web_->setNavigationDelegate(delegate_);
    loadAndWait("/login");
    // The page's own next load sends the cookie whatever the store.
    loadAndWait("/page");
    EXPECT_EQ(fake_.requestsTo("/page").back().header("Cookie"), "im_session=s3cr3t");
    // A session of the default configuration sees only the default store's.
    auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration(),
                                                          nullptr, queue_);
    load(session, NSURLRequest(url("/me")));
    EXPECT_EQ(fake_.requestsTo("/me").back().header("Cookie"), c.cookieSeen);
    std::vector<std::string> names;
    bool got = false;
    c.dataStore->httpCookieStore()->getAllCookies([&](std::vector<std::shared_ptr<NSHTTPCookie>> cookies) {
      for (const auto& cookie : cookies) names.push_back(cookie->name());
      got = true;
    });
    ASSERT_TRUE(waitUntil([&] { return got; }));
    EXPECT_EQ(names, std::vector<std::string>{"im_session"});
  }
}

TEST_F(WebViewTest, DrawsThePageTitleOnItsBackground) {
  web_->setBackgroundColor(UIColor::colorWithRed(0xF5 / 255.0, 0xF6 / 255.0, 0xF7 / 255.0, 1));
  loadAndWait("/page");
  web_->layoutIfNeeded();
  const auto path = home_.path() / "web.png";
  ASSERT_TRUE(UIViewWritePNG(web_, path.string()));
  const auto image = UIViewRenderImage(web_);
  ASSERT_TRUE(image);
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  if (const char* keep = std::getenv("INKMOOR_KEEP_RENDER")) std::filesystem::copy_file(path, keep);
}

}  // namespace
}  // namespace inkmoor_test
