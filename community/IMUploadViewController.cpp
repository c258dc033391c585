// The upload sheet: the form page, its app links, and the upload's states
// (form -> preparing -> uploading -> closed, or back to the form after a
// failure, ready to submit again). Texts handed to the form's scripts go
// in as JavaScript literals, so a draft holding quotes restores whole.
#include "community/IMUploadViewController.h"

#include <algorithm>
#include <cctype>

#include "community/IMDeviceIdentity.h"
#include "community/IMNetwork.h"
#include "community/IMNetworkRequest.h"
#include "community/IMUploadTags.h"
#include "community/IMWebScript.h"
#include "community/IMWebViewController.h"
#include "community/URLParser.h"
#include "panels/IMAlertController.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_base64.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/web/WKWebView.h"
#include "util/UIColorAdditions.h"
#include "util/community_address.h"

namespace {

constexpr unsigned kUploadCentred = UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin |
                                    UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
constexpr const char* kUploadDraftKey = "upload-data";
constexpr double kUploadFade = 0.25;

std::string bundleString(const char* key) { return NSBundle::mainBundle()->objectForInfoDictionaryKey(key).stringValue(); }

// File name and type of one part of the upload, by its name.
std::pair<std::string, std::string> uploadPart(const std::string& name, const std::string& uuid) {
  // Parts of one upload share the uuid and differ by extension: with uuid "A1", jpgfile becomes
  // "A1.jpg" and sketchfile "A1.inkmoor". A name not listed here still goes out, as plain "A1"
  // with the generic type.
  if (name == "brushfile") return {uuid + ".inkmoorBrush", "application/octet-stream"};
  if (name == "jpgfile") return {uuid + ".jpg", "image/jpeg"};
  if (name == "pngfile") return {uuid + ".png", "image/png"};
  if (name == "sketchfile") return {uuid + ".inkmoor", "application/octet-stream"};
  if (name == "statsfile") return {uuid + ".stats", "application/octet-stream"};
  return {uuid, "application/octet-stream"};
}

// Only the community's app host receives uploads.
bool isUploadAddress(const NSAny& address) {
  auto url = address.isString() ? NSURL::URLWithString(address.string()) : nullptr;
  // The host must match in full, so a longer name that merely contains it fails. A value that is
  // not a string, or does not parse as a URL, leaves url null and is refused too.
  return url && (url->scheme() == "https" || url->scheme() == "http") && url->host() == community_app_host();
}

// "title" -> "title64": the Base64 text of its UTF-8 bytes.
void encodeField(NSAny& fields, const std::string& key) {
  NSAny value = fields.objectForKey(key);
  if (value.isNil()) return;
  const std::string text = value.stringValue();
  // "Hi" under title becomes "SGk=" under title64, and the plain key goes away. A missing key has
  // already returned, so no empty title64 is made up for it.
  fields.setObject(NSAny::string(ns_base64_encode(NSBytes(text.begin(), text.end()))), key + "64");
  fields.removeObjectForKey(key);
}

}  // namespace

IMUploadViewController::IMUploadViewController() = default;

// The web view can outlive the sheet, since the fade animations hold it as well, so its delegates
// are detached here. Both members may be null: no upload running, or a view that never loaded.
IMUploadViewController::~IMUploadViewController() {
  if (upload_) upload_->cancel();
  if (webView_) {
    webView_->setNavigationDelegate({});
    webView_->setUIDelegate({});
  }
}

// Asynchronous callbacks take a weak reference from this handle, so a pending answer does not keep
// a closed sheet alive.
std::shared_ptr<IMUploadViewController> IMUploadViewController::self() {
  return std::static_pointer_cast<IMUploadViewController>(sharedController());
}

// Title and description are free text and so are encoded: a bare "&" in a title would start a new
// parameter. Any mode but kModeSketch asks for the brush form. viewDidLoad loads this address
// once, so mode and texts must be set before the view loads.
std::string IMUploadViewController::formAddress() const {
  return IMNetwork::urlStringWithPath("/upload") +
         ns_format("?version=%s&build=%s&mode=%s&action=sheet&title=%s&description=%s",
                   bundleString("CFBundleShortVersionString").c_str(), bundleString("CFBundleVersion").c_str(),
                   mode_ == kModeSketch ? "sketch" : "brush", IMNetwork::urlEncode(dataTitle_).c_str(),
                   IMNetwork::urlEncode(dataDescription_).c_str());
}

// --- The view ---

void IMUploadViewController::loadView() {
  auto view = UIView::make(CGRectMake(0, 0, 540, 620));
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
}

void IMUploadViewController::viewDidLoad() {
  std::weak_ptr<IMUploadViewController> weak = self();
  // The item hangs on the sheet's own navigation item, so a strong reference in its handler would
  // form a cycle.
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto me = weak.lock()) me->cancel();
      }));
  auto paper = color_from_rgb_hex(0xF5F6F7);
  view()->setBackgroundColor(paper);
  WKWebViewConfiguration config;
  config.setMediaTypesRequiringUserActionForPlayback(WKAudiovisualMediaTypeNone);
  config.setSelectionGranularity(WKSelectionGranularityCharacter);
  config.setApplicationNameForUserAgent(IMNetwork::getUserAgent());
  webView_ = WKWebView::make(view()->bounds(), config);
  webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  webView_->setBackgroundColor(paper);
  webView_->setNavigationDelegate(std::static_pointer_cast<WKNavigationDelegate>(self()));
  webView_->setUIDelegate(std::static_pointer_cast<WKUIDelegate>(self()));
  view()->addSubview(webView_);
  buildProgressViews();
  // The load starts last, when the delegates are in place to answer the form's links and
  // didFinishNavigation has an indicator to stop.
  webView_->loadRequest(NSURLRequest(NSURL::URLWithString(formAddress())));
}

// Added after the web view, these three lie above it and stay visible while it is faded out. With
// loadView's 540 by 620 the label spans y 250 to 310 and the bar starts at 310, right under it.
void IMUploadViewController::buildProgressViews() {
  const CGRect b = view()->bounds();
  indicator_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  indicator_->setColor(color_from_rgb_hex(0x333333));
  indicator_->setCenter(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)));
  indicator_->setAutoresizingMask(kUploadCentred);
  view()->addSubview(indicator_);
  indicator_->startAnimating();
  progressLabel_ = UILabel::make();
  progressLabel_->setFrame(CGRectMake(20, CGRectGetMidY(b) - 60, b.size.width - 40, 60));
  progressLabel_->setTextColor(UIColor::blackColor());
  progressLabel_->setTextAlignment(NSTextAlignmentCenter);
  progressLabel_->setBackgroundColor(UIColor::clearColor());
  progressLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | kUploadCentred);
  progressLabel_->setHidden(true);
  view()->addSubview(progressLabel_);
  progressView_ = std::make_shared<UIProgressView>(UIProgressViewStyleDefault);
  progressView_->setFrame(CGRectMake(20, CGRectGetMidY(b), b.size.width - 40, 2));
  progressView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | kUploadCentred);
  // Must start hidden: prepareUploadWithParams takes a visible bar for a running upload and would
  // ignore the first submission.
  progressView_->setHidden(true);
  view()->addSubview(progressView_);
}

// Runs after each finished load, the reload after a failure included, so preview, info and draft
// are handed over afresh to a page that starts without them.
void IMUploadViewController::didFinishNavigation(WKWebView& webView, const std::shared_ptr<WKNavigation>&) {
  IMWebViewController::finishNavigationHandler(webView);
  setTitle(webView.title());
  if (previewData_.isData()) {
    webView.evaluateJavaScript(
        web_script_call("setPreview", {"data:image/png;base64," + ns_base64_encode(previewData_.bytes())}));
  }
  if (!infoData_.empty()) webView.evaluateJavaScript(web_script_call("setData", {infoData_}));
  NSAny draft = NSUserDefaults::standardUserDefaults()->stringForKey(kUploadDraftKey);
  if (draft.isString()) webView.evaluateJavaScript(web_script_call("restore", {draft.string()}));
  indicator_->stopAnimating();
}

// When the page's process dies the web view goes blank. Reloading brings the form back, and
// didFinishNavigation hands it the last saved draft.
void IMUploadViewController::webViewWebContentProcessDidTerminate(WKWebView& webView) { webView.reload(); }

// --- The form's links ---

void IMUploadViewController::decidePolicyForNavigationAction(
    WKWebView&, const WKNavigationAction& action, std::function<void(WKNavigationActionPolicy)> decisionHandler) {
  auto url = action.request().URL();
  // The decision handler has to be called exactly once per navigation, hence a return with each
  // answer. An im link that handleAppLink declines falls through to the checks below.
  if (url && url->scheme() == "im" && handleAppLink(url)) return decisionHandler(WKNavigationActionPolicyCancel);
  if (url && IMNetworkRequest::isAuthenticationUrl(url)) {
    answerAuthentication(url);
    return decisionHandler(WKNavigationActionPolicyCancel);
  }
  decisionHandler(WKNavigationActionPolicyAllow);
}

// True when the link was the sheet's to answer.
bool IMUploadViewController::handleAppLink(const std::shared_ptr<NSURL>& url) {
  const URLParser query(url->absoluteString());
  if (url->host() == "upload") {
    prepareUploadWithParams(query.parameters());
    return true;
  }
  if (url->host() == "tags") {
    showTags(query.valueForVariable("set"));
    return true;
  }
  // Hosts other than upload and tags belong to the creator's drilldown block; without one the link
  // counts as not handled.
  if (!drilldownBlock_) return false;
  drilldownBlock_(url->host());
  return true;
}

void IMUploadViewController::showTags(const NSAny& list) {
  std::vector<std::string> tags;
  const std::string text = list.isString() ? list.string() : "";
  // "ink,wash" gives start 0 and comma 3, then start 4 and comma 8, the end of the text; start
  // becomes 9, past the size of 8, and the loop ends. Without the min, npos + 1 would wrap to 0
  // and the loop would begin again.
  for (size_t start = 0; start <= text.size();) {
    size_t comma = std::min(text.find(',', start), text.size());
    tags.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  auto picker = IMUploadTags::make();
  picker->setTags(std::move(tags));
  // The sheet owns the set and the picker refers to it weakly. No result is handed back:
  // uploadFields reads the same set at submission.
  picker->setTagSet(tagSet_);
  if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

void IMUploadViewController::answerAuthentication(const std::shared_ptr<NSURL>& url) {
  std::weak_ptr<IMUploadViewController> weak = self();
  IMNetworkRequest::authenticate(url, [weak, url](const NSAny& address) {
    auto me = weak.lock();
    if (!me) return;
    // The link serves as base, so a relative address resolves against it. Without a usable address
    // the page stays as it is and the alert appears.
    auto next = address.isString() ? NSURL::URLWithString(address.string(), url) : nullptr;
    if (next) return static_cast<void>(me->webView_->loadRequest(NSURLRequest(next)));
    IMAlertController::alertWithTitle(
        NSLocalizedString("Error", ""),
        NSLocalizedString("There was an error connecting to the Inkmoor servers, please try again in a bit.", ""));
  });
}

// --- The upload ---

void IMUploadViewController::showProgress(const std::string& label) {
  progressLabel_->setText(NSLocalizedString(label, ""));
  indicator_->setHidden(true);
  progressLabel_->setHidden(false);
  // errorFromServer fades label and bar to 0, so a later attempt has to restore the alpha as well
  // as the hidden flag.
  progressLabel_->setAlpha(1);
  progressView_->setHidden(false);
  progressView_->setAlpha(1);
}

// Works on a copy of the form's fields, or on a fresh dictionary when they are none. Values set
// here replace form fields of the same name.
NSAny IMUploadViewController::uploadFields(const NSAny& formFields) const {
  NSAny fields = formFields.isDictionary() ? formFields.mutableCopy() : NSAny::dictionary();
  fields.setObject(NSAny::string(bundleString("CFBundleShortVersionString")), "appVersion");
  fields.setObject(NSAny::string(bundleString("CFBundleVersion")), "build");
  IMDeviceIdentity::addDeviceFields(fields);
  fields.removeObjectForKey("data");  // the device identifier is not the form's business
  std::vector<std::string> tags(tagSet_->begin(), tagSet_->end());  // a set: sorted by character code
  std::string joined;
  // The order is settled before lowercasing: "ink" and "Wash" sort with the capital first and come
  // out as "wash, ink". An empty set still sends an empty tags field.
  for (const auto& t : tags) joined += (joined.empty() ? "" : ", ") + t;
  // The unsigned char matters: tolower is undefined for the negative values that bytes of
  // non-ASCII text can have as plain char.
  std::transform(joined.begin(), joined.end(), joined.begin(), [](unsigned char c) { return std::tolower(c); });
  fields.setObject(NSAny::string(joined), "tags");
  // 0 and an empty uuid mean "not set"; a value the form itself sent under that name then stays.
  if (dataVersion_ != 0) fields.setObject(NSAny::integer(dataVersion_), "dataVersion");
  if (!uuid_.empty()) fields.setObject(NSAny::string(uuid_), "uuid");
  encodeField(fields, "title");
  encodeField(fields, "description");
  return fields;
}

void IMUploadViewController::prepareUploadWithParams(const NSAny& formFields) {
  // The bar is made in viewDidLoad, so the view must be loaded before an upload can start.
  if (!progressView_->isHidden()) return;
  showProgress("Preparing upload...");
  // The script's answer arrives later, on its own. A nil or null answer leaves the former draft in
  // place, and one that is not a string is stored as JSON text.
  webView_->evaluateJavaScript("save();", [](const NSAny& value, const NSErrorPtr&) {
    if (value.isNilOrNull()) return;
    NSUserDefaults::standardUserDefaults()->setObject(
        NSAny::string(value.isString() ? value.string() : NSJSONSerialization::stringWithJSONObject(value)),
        kUploadDraftKey);
  });
  auto web = webView_;
  UIView::animateWithDuration(kUploadFade, [web] { web->setAlpha(0); });
  NSAny fields = uploadFields(formFields);
  // Checked before the data block runs, so a refused address costs no file preparation.
  // performUploadWithParams checks again, because the block may change the fields.
  if (!isUploadAddress(fields.objectForKey("url"))) {
    return errorFromServer(NSAny::string(NSLocalizedString("The upload address is not one of the community's.", "")));
  }
  std::weak_ptr<IMUploadViewController> weak = self();
  DataBlock block = dataBlock_;
  NSAny forBlock = fields.mutableCopy();
  // The block works on its own copy of the fields, away from the main thread; files_ and the views
  // are touched only after the hop back. The lambda is mutable because the block takes the fields
  // by reference, and what it adds is sent along.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, block, forBlock]() mutable {
    NSAny files = block ? block(forBlock) : NSAny::dictionary();
    dispatch_async(dispatch_get_main_queue(), [weak, forBlock, files] {
      auto me = weak.lock();
      if (!me || me->progressView_->isHidden()) return;  // cancelled or failed meanwhile
      me->files_ = files;
      me->performUploadWithParams(forBlock);
    });
  });
}

void IMUploadViewController::performUploadWithParams(const NSAny& fields) {
  showProgress("Uploading...");
  if (!isUploadAddress(fields.objectForKey("url"))) {
    return errorFromServer(NSAny::string(NSLocalizedString("The upload address is not one of the community's.", "")));
  }
  // A fresh id for each attempt, used only to name the files; the "uuid" field from uploadFields
  // is a separate value.
  const std::string uuid = NSUUID::UUID()->UUIDString();
  NSAny files = files_;
  std::weak_ptr<IMUploadViewController> weak = self();
  std::weak_ptr<UIProgressView> bar = progressView_;
  upload_ = IMNetwork::postTo(
      fields.objectForKey("url").string(), fields,
      [files, uuid](MultipartFormData& form) {
        // With no dictionary of files the fields go out alone. Below, an entry that is not data is
        // left out and the others are still sent.
        if (!files.isDictionary()) return;
        for (const auto& [name, data] : files.dictionaryItems()) {
          if (!data.isData()) continue;
          auto [fileName, type] = uploadPart(name, uuid);
          form.appendPartWithFileData(data.bytes(), name, fileName, type);
        }
      },
      [bar](float fraction) {
        // The hop keeps view work on the main thread whichever thread reports progress, and the
        // weak bar drops reports that come after the sheet is gone.
        dispatch_async(dispatch_get_main_queue(), [bar, fraction] {
          if (auto b = bar.lock()) b->setProgress(fraction, true);
        });
      },
      [weak](const NSAny& reply) {
        if (auto me = weak.lock()) me->uploadFinished(reply);
      });
}

void IMUploadViewController::uploadFinished(const NSAny& reply) {
  upload_.reset();
  if (reply.isNil()) return errorFromServer(NSAny());
  const NSAny uploadId = reply.isDictionary() ? reply.objectForKey("id") : NSAny();
  const NSAny message = reply.isDictionary() ? reply.objectForKey("message") : NSAny();
  // Success needs both id and message. A reply with only a message, say "Too large", is a failure
  // that shows this text; an id without a message gets the default text.
  if (uploadId.isNilOrNull() || message.isNilOrNull()) return errorFromServer(message);
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kUploadDraftKey);
  if (doneBlock_) doneBlock_();
  // Copied out because the sheet may be released by the time the dismissal ends. The order is done
  // block, dismissal, post-upload block, so the last one runs with the sheet out of the way.
  PostUploadBlock after = postUploadBlock_;
  close([after, uploadId, message] {
    if (after) after(uploadId, message);
  });
}

void IMUploadViewController::errorFromServer(const NSAny& message) {
  const std::string text = message.isString() ? message.string()
                                              : NSLocalizedString(
                                                    "There was an error uploading to Inkmoor. Please try again in a "
                                                    "bit.",
                                                    "");
  IMAlertController::alertWithTitle(NSLocalizedString("Upload error", ""), text);
  // The closures hold the views, not the sheet, so the fade can end after the sheet has closed.
  // Until it ends the bar is still visible and a new submission is ignored.
  auto web = webView_;
  auto label = progressLabel_;
  auto bar = progressView_;
  web->setHidden(false);
  UIView::animateWithDuration(
      kUploadFade,
      [web, label, bar] {
        web->setAlpha(1);
        label->setAlpha(0);
        bar->setAlpha(0);
      },
      [label, bar](bool) {
        // Hidden, not only faded: the reloaded form may submit again.
        label->setHidden(true);
        bar->setHidden(true);
        bar->setProgress(0, false);
      });
  webView_->reload();
}

// --- Closing ---

void IMUploadViewController::cancel() {
  // Each step copes with a missing member, so cancelling works before the view has loaded and when
  // nothing is being sent. The post-upload block does not run.
  if (upload_) upload_->cancel();
  upload_.reset();
  if (progressView_) progressView_->setHidden(true);  // a preparation still running sends nothing
  if (doneBlock_) doneBlock_();
  close(nullptr);
}

// A sheet that is not presented has no dismissal to wait for, so the follow-up runs at once. It
// may be empty, as it is from cancel.
void IMUploadViewController::close(std::function<void()> then) {
  auto presenting = presentingViewController();
  if (!presenting) {
    if (then) then();
    return;
  }
  presenting->dismissViewControllerAnimated(true, std::move(then));
}

// --- The form's dialogs: as the browser's, confirmations from the sheet's navigation controller ---

void IMUploadViewController::runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message,
                                                                const WKFrameInfo&, std::function<void()> done) {
  // The page's script waits inside alert() until the handler is called, so the handler travels
  // with the dialog.
  IMAlertController::alertWithTitle(message, "", std::move(done));
}

void IMUploadViewController::runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message,
                                                                  const WKFrameInfo&,
                                                                  std::function<void(bool)> done) {
  std::shared_ptr<UIViewController> from = navigationController();
  IMAlertController::confirmFrom(from ? from : self(), message, std::move(done));
}

void IMUploadViewController::runJavaScriptTextInputPanelWithPrompt(
    WKWebView&, const std::string& prompt, const std::string& defaultText, const WKFrameInfo&,
    std::function<void(std::optional<std::string>)> done) {
  // Both outcomes answer through one handler. An empty text is still an answer, while nullopt
  // means cancelled, which the page's prompt() returns as null.
  auto shared = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
  IMAlertController::promptForTextWithTitle(
      prompt, "", defaultText, self(), [shared](const std::string& text) { (*shared)(text); },
      [shared] { (*shared)(std::nullopt); });
}
