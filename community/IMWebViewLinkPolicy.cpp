// The link policy: what a community page's links may make the application
// do. The browser's own rules (device authentication, image saves, the
// picture viewer, store links) come first; the shared rules (mail, the
// system browser, downloads, sign-out) serve every web view. A document a
// page offers is imported at once only from the community's own hosts;
// from any other host the user is asked first, with the host named.
#include <algorithm>

#include "community/IMNetwork.h"
#include "community/IMNetworkRequest.h"
#include "community/IMWebDownload.h"
#include "community/IMWebScript.h"
#include "community/IMWebViewController.h"
#include "community/OnlinePhotoViewController.h"
#include "documents/SketchSaveSlots.h"
#include "panels/ActivityView.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/uikit/SKStoreProductViewController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/WKWebView.h"
#include "toolsettings/ToolPresets.h"
#include "util/UIColorAdditions.h"
#include "util/community_address.h"

namespace {

constexpr const char* kStoreAffiliateToken = "Wq7Rtz";

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold. The lowered text is what makes a link ending in ".INKMOOR" match "inkmoor"
// in the comparisons below.
std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Title and message are both localization keys, so callers pass fixed English texts. A text that
// is already localized, such as the error description in savedToPhotos, goes to IMAlertController
// directly.
void linkAlert(const std::string& title, const std::string& message) {
  IMAlertController::alertWithTitle(NSLocalizedString(title, ""), NSLocalizedString(message, ""));
}

void showDownloadError() { linkAlert("Download error", "There was an error downloading the file."); }

// The address after the scheme, under another scheme ("safaris://h/p" ->
// "https://h/p").
std::string withScheme(const NSURL& url, const std::string& scheme) {
  const std::string& text = url.absoluteString();
  return scheme + text.substr(text.find(':'));
}

// The activity display's host: the view's window, else the view.
std::shared_ptr<UIView> activityHost(const std::shared_ptr<UIView>& view) {
  if (!view) return nullptr;
  auto window = view->window();
  return window ? std::static_pointer_cast<UIView>(window) : view;
}

bool isCommunityHost(const std::shared_ptr<NSURL>& url) {
  return url->host() == community_app_host() || IMNetwork::isInkmoorUrl(url);
}

// The comparison is case-sensitive, so the extension must arrive in lower case. The last branch
// takes whatever is left; shouldLoadURL offers three extensions, so here that means
// "inkmoorpreset".
void importDownloaded(const std::string& extension, const std::string& path) {
  if (extension == "inkmoor") IMWebViewController::importSketch(path);
  else if (extension == "inkmoorbrush") IMWebViewController::importBrush(path);
  else IMWebViewController::importPreset(path);
}

void downloadDocument(const NSURLRequest& request, const std::shared_ptr<UIView>& view) {
  // The extension is read from the link before the download starts and copied into the block,
  // because the block is given just the local path and the kind of import depends on the link.
  const std::string extension = lowerCased(request.URL()->pathExtension());
  ActivityView::showActivityForView(activityHost(view), NSLocalizedString("Downloading...", ""), true);
  IMWebDownload::start(request, "", [extension](const std::string& path) {
    // The activity display is taken down before the result is looked at, so a failed download
    // clears it as well as a good one.
    ActivityView::removeViewAnimated(true);
    // An empty path is how a failed download arrives here; there is then no file to import or
    // remove.
    if (path.empty()) return showDownloadError();
    importDownloaded(extension, path);
    // The file goes after the import call has returned, because the importer is handed its path
    // and not its contents.
    IMWebDownload::removeDownload(path);
  });
}

// A download from a host outside the community waits for the user's yes.
void offerDocument(const NSURLRequest& request, const std::shared_ptr<UIView>& view) {
  auto url = request.URL();
  if (isCommunityHost(url)) return downloadDocument(request, view);
  // The view is held weakly so that an unanswered question does not keep a closed page's view
  // alive. If it is gone by the time the user says yes, the download still starts, with a null
  // view that activityHost passes on as null.
  std::weak_ptr<UIView> weakView = view;
  IMAlertController::confirmWithTitle(
      NSLocalizedString("Download", ""),
      ns_format(NSLocalizedString("Download and import a file from %s?", "").c_str(), url->host().c_str()),
      NSLocalizedString("Download", ""), NSLocalizedString("Cancel", ""), [request, weakView](bool yes) {
        if (yes) downloadDocument(request, weakView.lock());
      });
}

void savedToPhotos(const std::string& path, const NSErrorPtr& error) {
  if (error) {
    IMAlertController::alertWithTitle(NSLocalizedString("Download error", ""), error->localizedDescription());
  } else {
    linkAlert("Downloaded", "PNG has been downloaded and saved to your Photos Library");
  }
  // Success and failure both end here, so the downloaded file is removed once Photos has answered,
  // whatever the answer was.
  IMWebDownload::removeDownload(path);
}

// "im-save:" links: the same address over https, saved to Photos when it
// is an image. A file that is no image is removed without a word.
void saveWebImage(const std::shared_ptr<NSURL>& url, const std::shared_ptr<UIView>& view) {
  auto address = NSURL::URLWithString(withScheme(*url, "https"));
  if (!address) return showDownloadError();
  ActivityView::showActivityForView(activityHost(view), NSLocalizedString("Downloading...", ""), true);
  // A fresh UUID in the name gives each save its own file, so two saves running at once cannot
  // overwrite or remove each other's.
  const std::string name = "web_dl_" + NSUUID::UUID()->UUIDString() + ".png";
  IMWebDownload::start(NSURLRequest(address), name, [](const std::string& path) {
    ActivityView::removeViewAnimated(true);
    if (path.empty()) return showDownloadError();
    auto image = UIImage::imageWithContentsOfFile(path);
    if (!image) return IMWebDownload::removeDownload(path);
    // The save finishes later, so the file is not removed here: the block carries the path to
    // savedToPhotos, which removes it.
    UIPhotoLibrary::sharedPhotoLibrary()->saveImage(image,
                                                    [path](const NSErrorPtr& error) { savedToPhotos(path, error); });
  });
}

// A link counts as a store link by its scheme alone, or as a web address in which "/us/app/"
// directly follows the store's web host.
bool isStoreLink(const NSURL& url) {
  if (url.scheme() == "itms" || url.scheme() == "itms-apps") return true;
  return url.absoluteString().find(community_hosts().storeWebHost + "/us/app/") != std::string::npos;
}

// Dismisses the product sheet when the user is done with it.
class IMWebStoreSheetCloser : public SKStoreProductViewControllerDelegate {
 public:
  void productViewControllerDidFinish(SKStoreProductViewController& sheet) override {
    // The sheet is dismissed through whoever presented it, and the sheet arrives as an argument.
    // The class therefore needs no state, and one object can serve every sheet.
    if (auto presenting = sheet.presentingViewController()) presenting->dismissViewControllerAnimated(true);
  }
};

}  // namespace

// --- The browser's policy ---

bool IMWebViewController::shouldLoadURL(const NSURLRequest& request) {
  // The cases are tried in order and the first match wins. Returning false keeps the page where it
  // is, because the link has been answered in another way; true lets the web view load it. What no
  // browser rule claims falls to the shared overload, with this controller's own view.
  auto url = request.URL();
  if (!url) return false;
  if (IMNetworkRequest::isAuthenticationUrl(url)) {
    answerAuthentication(url);
    return false;
  }
  if (url->scheme() == "im-save") {
    saveWebImage(url, view());
    return false;
  }
  if (IMNetwork::isImageUrl(url->absoluteString())) {
    showImage(url->absoluteString());
    return false;
  }
  if (isStoreLink(*url)) {
    openStoreLink(url);
    return false;
  }
  return shouldLoadURL(request, view());
}

void IMWebViewController::answerAuthentication(const std::shared_ptr<NSURL>& url) {
  std::weak_ptr<IMWebViewController> weak = self();
  IMNetworkRequest::authenticate(url, [weak, url](const NSAny& address) {
    auto me = weak.lock();
    if (!me) return;
    // The continuation may be a path of the host that asked.
    auto next = address.isString() ? NSURL::URLWithString(address.string(), url) : nullptr;
    if (next) return me->navigateToUrl(next);
    linkAlert("Error", "There was an error connecting to the Inkmoor servers, please try again in a bit.");
  });
}

void IMWebViewController::showImage(const std::string& address) {
  auto url = NSURL::URLWithString(address);
  if (!url) return;
  auto viewer = OnlinePhotoViewController::make();
  viewer->setUrl(url);
  viewer->setTitle(webView_ ? webView_->title() : "");
  // This has to be set before the push, since UIKit reads it when the controller is pushed.
  viewer->setHidesBottomBarWhenPushed(true);
  // Inside a navigation stack the viewer is pushed and gets the usual back button. Without one it
  // is wrapped in its own navigation controller and presented, and the Done button added below is
  // the way out.
  if (auto nav = navigationController()) return nav->pushViewController(viewer, true);
  auto nav = UINavigationController::make(viewer);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  // The navigation controller owns the viewer, whose bar button owns the block; a strong reference
  // in the block would close that circle and none of them would be freed.
  std::weak_ptr<UINavigationController> weakNav = nav;
  viewer->navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone, [weakNav](UIBarButtonItem&) {
        if (auto n = weakNav.lock()) n->dismissViewControllerAnimated(true);
      }));
  nav->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  presentViewController(nav, true);
}

void IMWebViewController::openStoreLink(const std::shared_ptr<NSURL>& url) {
  const std::string last = url->lastPathComponent();
  const std::string address = url->absoluteString();
  // rfind with position 0 tests the start of the text only. A last part such as "id123456" gives
  // the product number "123456" through substr(2); a link without the "id" prefix has no number to
  // load and is opened by the system instead.
  if (last.rfind("id", 0) != 0) {
    UIApplication::sharedApplication()->openURL(address);
    return;
  }
  // One closer lives until the program ends, so it outlasts the sheets it is set on.
  static auto closer = std::make_shared<IMWebStoreSheetCloser>();
  auto sheet = SKStoreProductViewController::make();
  sheet->setDelegate(closer);
  std::weak_ptr<IMWebViewController> weak = self();
  sheet->loadProductWithParameters(
      NSAny::dictionary({{SKStoreProductParameterITunesItemIdentifier, NSAny::string(last.substr(2))},
                         {SKStoreProductParameterAffiliateToken, NSAny::string(kStoreAffiliateToken)}}),
      [weak, sheet, address](bool loaded, const NSErrorPtr&) {
        auto me = weak.lock();
        if (loaded && me) return me->presentViewController(sheet, true);
        UIApplication::sharedApplication()->openURL(address);
      });
}

// --- The shared policy ---

bool IMWebViewController::shouldLoadURL(const NSURLRequest& request, const std::shared_ptr<UIView>& view) {
  auto url = request.URL();
  if (!url) return false;
  const std::string& scheme = url->scheme();
  if (scheme == "mailto") {
    UIApplication::sharedApplication()->openURL(url->absoluteString());
    return false;
  }
  if (scheme == "safari" || scheme == "safaris") {
    // The two schemes are a page's way to ask for the system browser: "safari" stands for http and
    // "safaris" for https. They are handled before the extension is looked at, so a "safaris" link
    // to an ".inkmoor" file goes to the browser and is not imported.
    UIApplication::sharedApplication()->openURL(withScheme(*url, scheme == "safari" ? "http" : "https"));
    return false;
  }
  const std::string extension = lowerCased(url->pathExtension());
  if (extension == "inkmoor" || extension == "inkmoorbrush" || extension == "inkmoorpreset") {
    offerDocument(request, view);
  }
  // The sign-out address is still loaded, as true is returned below, so the application and the
  // page sign out together. Nothing waits for the result, hence the empty block.
  if (IMNetworkRequest::isLogoutUrl(url)) IMNetwork::logout([] {});
  return true;
}

void IMWebViewController::finishNavigationHandler(WKWebView& webView) {
  auto hex = [](const char* key) {
    // The first character of the CSS string is dropped, so the script receives the value in the
    // same bare form as the "000000" used when the style has no color for the key.
    auto color = IMStyle::color(key);
    return color ? cssStringFromColor(*color).substr(1) : std::string("000000");
  };
  // The defaults are sent after each finished navigation, because a newly loaded document starts
  // with fresh script state and knows nothing of the earlier call.
  webView.evaluateJavaScript(
      web_script_call("window.im_theme_set_defaults", {hex(kIMStyleBodyBg), hex(kIMStyleAccent)}));
  auto url = webView.URL();
  if (url && url->absoluteString().find("/activity") != std::string::npos) {
    UIApplication::sharedApplication()->setApplicationIconBadgeNumber(0);
  }
}

// --- Imports ---

void IMWebViewController::importSketch(const std::string& path) {
  NSAny uuid = SketchSaveSlots::importToSlotFromFile(path, NSData(), NSAny(), true, nullptr);
  // A nil or null slot id is the sign of a failed import; any other value counts as success. The
  // download block calls this without a controller, so the outcome is told by an alert and not on
  // a particular screen.
  if (uuid.isNilOrNull()) {
    linkAlert("Import error", "There was an error importing the sketch.");
  } else {
    linkAlert("Sketch downloaded!", "A new sketch has been downloaded and imported.");
  }
}

// Brushes and presets share one importer, and unlike importSketch neither shows an alert here.
void IMWebViewController::importBrush(const std::string& path) { ToolPresets::importPreset(path, std::nullopt); }

void IMWebViewController::importPreset(const std::string& path) { ToolPresets::importPreset(path, std::nullopt); }
