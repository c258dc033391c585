// The live drawing screen's life: making it, the set-up, the document's
// opening, hosting or joining, the sheets and the document's notifications.
#include "live/SkDocumentViewController.h"

#include <cmath>

#include "brushes/settings/BrushSettingsBase.h"
#include "live/SkCanvasRender.h"
#include "live/SkChatOverlay.h"
#include "live/SkDocument.h"
#include "live/SkNetModalViewController.h"
#include "live/SkStrokeGesture.h"
#include "panels/IMAlertController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "panels/SizeFloater.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/metal/MTLDevice.h"
#include "platform/uikit/MTKView.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "sk/sk_client.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"
#include "util/UIColorAdditions.h"

namespace {

// Drives one drawing screen from loading to leaving. viewDidLoad builds the fixed parts and opens
// the document; when that succeeds, documentOpened adds the canvas, renderer and overlays and then
// hosts or joins, depending on whether a room key was given. From there the document's
// notifications move the joining sheets along, with modalConnecting_ and modalSyncing_ recording
// which stage is on show. Those two pointers also decide whether a lost connection is reported, so
// code that closes a sheet must clear its pointer too.
std::string new_session_path() {
  return NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0] + "/" +
         NSUUID::UUID()->UUIDString() + ".inkmoorSession";
}

// The user default "theme-desktop" ("starring.png" when unset).
std::string theme_desktop() {
  const NSAny value = NSUserDefaults::standardUserDefaults()->stringForKey("theme-desktop");
  return value.isString() ? value.string() : std::string("starring.png");
}

// Returns a reference to a function-local static, which lets setDefaultHostingPort assign through
// it. Each screen copies the value when it is constructed, so a later change does not reach
// screens already made.
uint16_t& default_hosting_port() {
  static uint16_t port = SkDocument::kSessionPort;
  return port;
}

const char* const kErrorConnecting = "Error connecting";
const char* const kCouldNotConnect =
    "Could not connect to the live session, it may no longer be active or there is a networking error.";

}  // namespace

SkDocumentViewController::SkDocumentViewController() : SkDocumentViewController(new_session_path()) {}

// Setting the room key is what makes this a joining screen: documentOpened tests only whether the
// key is present, so even an empty string joins. The port stays 64 bits wide until startJoining
// has checked its range.
SkDocumentViewController::SkDocumentViewController(std::string roomKey, std::string ip, int64_t port)
    : SkDocumentViewController(new_session_path()) {
  sessionRoomKey_ = std::move(roomKey);
  sessionIp_ = std::move(ip);
  sessionPort_ = port;
}

SkDocumentViewController::SkDocumentViewController(std::string fileUrl)
    : fileUrl_(std::move(fileUrl)), hostingPort_(default_hosting_port()) {}

void SkDocumentViewController::setDefaultHostingPort(uint16_t port) { default_hosting_port() = port; }

SkDocumentViewController::~SkDocumentViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  // The overlay and the floater may still sit in a view that outlives the
  // screen; the renderer goes before the document it reads.
  render_.reset();
  // The canvas exists only once the document has opened, so a screen closed earlier has none.
  // Clearing the delegate detaches the canvas from the renderer in case the canvas lives on.
  if (canvas_) canvas_->setDelegate(std::shared_ptr<MTKViewDelegate>());
}

std::shared_ptr<SkDocumentViewController> SkDocumentViewController::self() {
  return std::static_pointer_cast<SkDocumentViewController>(sharedController());
}

// Null until the document exists and has a state. Toolbar and notification handlers can run before
// that, so they test the result.
sk_client_s* SkDocumentViewController::localClient() const {
  return document_ && document_->state() ? sk_state_get_client(document_->state()) : nullptr;
}

void SkDocumentViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  navigationItem().setLargeTitleDisplayMode(UINavigationItemLargeTitleDisplayModeNever);
  // The toolbar comes before the document because documentOpened shows the client's colour in the
  // preview that is made here.
  buildToolbar();
  setBackground();
  addRecognizers();
  // Observers are in place before the document is made, so a notification sent while it opens is
  // not missed.
  observe();
  document_ = SkDocument::make(fileUrl_);
  std::weak_ptr<SkDocumentViewController> weak = self();
  // The weak pointer lets the screen be popped while the document is still opening. On failure
  // nothing further is built and neither hosting nor joining begins.
  document_->openWithCompletionHandler([weak](bool success) {
    auto screen = weak.lock();
    if (success && screen) screen->documentOpened();
  });
}

// A "#" value is a CSS colour; any other names a pattern image. An image
// that cannot be found leaves the plain page colour.
void SkDocumentViewController::setBackground() {
  const std::string theme = theme_desktop();
  if (!theme.empty() && theme[0] == '#') {
    view()->setBackgroundColor(colorWithCSSString(theme));
    return;
  }
  if (auto image = UIImage::imageNamed(theme)) {
    view()->setBackgroundColor(UIColor::colorWithPatternImage(image));
    return;
  }
  auto page = IMStyle::color(kIMStyleBodyBg);
  view()->setBackgroundColor(page ? page : UIColor::whiteColor());
}

void SkDocumentViewController::observe() {
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<SkDocumentViewController> weak = self();
  using Handler = void (SkDocumentViewController::*)(const NSNotification&);
  // Pairs each notification with a member function so that one loop can register them all. The
  // stored blocks hold the screen weakly; otherwise the notification centre would keep a popped
  // screen alive and its destructor, which removes the observers, would never run.
  const std::pair<NSNotificationName, Handler> table[] = {
      {DocConnected, &SkDocumentViewController::notifConnected},
      {DocDisconnected, &SkDocumentViewController::notifDisconnected},
      {IMBrushOpacityChangedNotification, &SkDocumentViewController::notifOpacityChanged},
      {IMBrushSizeChangedNotification, &SkDocumentViewController::notifSizeChanged},
      {DocSyncBegin, &SkDocumentViewController::notifSyncBegin},
      {DocSyncEnd, &SkDocumentViewController::notifSyncEnd},
      {DocSyncProgress, &SkDocumentViewController::notifSyncProgress}};
  for (const auto& entry : table)
    center->addObserver(sharedController(), entry.first, NSAny(), [weak, handler = entry.second](const NSNotification& note) {
      if (auto screen = weak.lock()) (screen.get()->*handler)(note);
    });
}

// Runs once the document is open, so the state is used without a null test. The network step comes
// last, when the canvas, the renderer and the stroke gesture are already attached to that state.
void SkDocumentViewController::documentOpened() {
  const sk_color_t c = sk_client_get_color(localClient());
  setPreviewColor(UIColor::colorWithRed(c.r, c.g, c.b, c.a));
  const CGFloat w = document_->width(), h = document_->height();
  const CGFloat s = UIScreen::mainScreen()->scale();
  // The document's size is in pixels and the frame in points, centred on the parent's origin. A
  // 2048 x 1536 canvas at scale 2 becomes 1024 x 768 points with its origin at (-512, -384).
  canvas_ = std::make_shared<MTKView>(CGRectMake(-w / s / 2, -h / s / 2, w / s, h / s), MTLCreateSystemDefaultDevice());
  view()->addSubview(canvas_);
  resetCanvasTransform(view()->bounds().size);  // the open may complete after the view appeared
  render_ = SkCanvasRender::make(canvas_, document_->state());
  canvas_->setDelegate(render_);
  view()->addGestureRecognizer(strokeGesture_);
  strokeGesture_->setDelegate(self());
  strokeGesture_->setCoordinateSpaceView(canvas_);
  strokeGesture_->setSkState(document_->state());
  sizeFloater_ = SizeFloater::make();
  view()->addSubview(sizeFloater_);
  const CGSize size = view()->bounds().size;
  // Starts as the lower half of the view, at full width. It is added after the size floater and so
  // lies above it.
  chatOverlay_ = SkChatOverlay::make(document_, CGRectMake(0, size.height - size.height / 2, size.width, size.height / 2));
  view()->addSubview(chatOverlay_);
  view()->setNeedsLayout();  // the floater and the overlay take their places
  // A screen without a room key hosts and is finished here; a failed start pops the screen with an
  // alert.
  if (!sessionRoomKey_) {
    if (!document_->startHosting(hostingPort_))
      leaveWithError("Error", "Could not start the live session: the network is not available.");
    return;
  }
  startJoining();
}

// A port the service reported outside 1–65535 would be cut to another
// port: such a join is refused as a failed connection.
void SkDocumentViewController::startJoining() {
  // A missing port becomes 0 and is refused by the same range test. Without the test, the cast to
  // 16 bits would turn 65537 into port 1.
  const int64_t port = sessionPort_.value_or(0);
  const std::string ip = sessionIp_.value_or("");
  if (port < 1 || port > 65535) {
    im_log("Refusing to join %s: port %lld is out of range", ip.c_str(), static_cast<long long>(port));
    leaveWithError(kErrorConnecting, kCouldNotConnect);
    return;
  }
  modalConnecting_ = makeSheet(NSLocalizedString("Connecting...", ""));
  // The sheet is stored and presented before connecting because notifDisconnected ignores a loss
  // when no sheet is recorded; a quick failure would otherwise go unreported.
  presentViewController(modalConnecting_, true);
  im_log("Connecting to %s:%lld", ip.c_str(), static_cast<long long>(port));
  sk_state_net_connect(document_->state(), ip.c_str(), static_cast<uint16_t>(port));
}

// Cancel dismisses the sheet and leaves. The callback holds both weakly:
// the screen keeps its sheet, so a strong hold would keep the screen (and
// its document and network) alive after it was popped.
std::shared_ptr<SkNetModalViewController> SkDocumentViewController::makeSheet(const std::string& text) {
  auto sheet = std::make_shared<SkNetModalViewController>(text);
  sheet->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  // This style leaves the drawing screen's view in place behind the sheet.
  sheet->setModalPresentationStyle(UIModalPresentationOverFullScreen);
  std::weak_ptr<SkNetModalViewController> weakSheet = sheet;
  std::weak_ptr<SkDocumentViewController> weak = self();
  sheet->setCancelCallback([weakSheet, weak] {
    if (auto shown = weakSheet.lock()) shown->dismissViewControllerAnimated(true);
    auto screen = weak.lock();
    if (!screen) return;
    // Both pointers are cleared before the pop, so a disconnect caused by leaving finds no sheet
    // and does not raise the connection error after the user cancelled.
    screen->modalConnecting_.reset();
    screen->modalSyncing_.reset();
    if (auto nav = screen->navigationController()) nav->popViewControllerAnimated(true);
  });
  return sheet;
}

void SkDocumentViewController::notifConnected(const NSNotification&) {
  // If syncing has already begun, the sheet has moved to modalSyncing_ and this does nothing, so a
  // connected notification that comes late does not close the syncing sheet.
  if (modalConnecting_) modalConnecting_->dismissViewControllerAnimated(true);
  modalConnecting_.reset();
}

void SkDocumentViewController::notifSyncBegin(const NSNotification&) {
  if (modalConnecting_) {
    modalConnecting_->setText(NSLocalizedString("Syncing...", ""));
    // The sheet on screen is relabelled and handed over rather than closed and replaced. When
    // notifConnected has already closed it, a new one is made below.
    modalSyncing_ = std::move(modalConnecting_);
    modalConnecting_.reset();
    return;
  }
  modalSyncing_ = makeSheet(NSLocalizedString("Syncing...", ""));
  presentViewController(modalSyncing_, true);
}

void SkDocumentViewController::notifSyncEnd(const NSNotification&) {
  if (modalSyncing_) modalSyncing_->dismissViewControllerAnimated(true);
  // With this pointer cleared, a later disconnect no longer leaves the screen, and drawing can go
  // on.
  modalSyncing_.reset();
}

// Only while a sheet is up: a link lost after the history arrived, or
// while hosting, changes nothing here.
void SkDocumentViewController::notifDisconnected(const NSNotification&) {
  if (!modalConnecting_ && !modalSyncing_) return;
  // The sheets are dismissed before the screen under them is popped, and clearing them means a
  // second disconnect notification does not show a second alert.
  dismissSheets();
  leaveWithError(kErrorConnecting, kCouldNotConnect);
}

void SkDocumentViewController::dismissSheets() {
  if (modalConnecting_) modalConnecting_->dismissViewControllerAnimated(true);
  if (modalSyncing_) modalSyncing_->dismissViewControllerAnimated(true);
  modalConnecting_.reset();
  modalSyncing_.reset();
}

void SkDocumentViewController::leaveWithError(const std::string& title, const std::string& message) {
  // Without a navigation controller there is nothing to pop, but the alert is still shown.
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  IMAlertController::alertWithTitle(title, message);
}

void SkDocumentViewController::notifOpacityChanged(const NSNotification& note) {
  // The brush value travels as the notification's object. Anything but a number is ignored, as is
  // a change that comes before the document has opened.
  if (auto me = localClient(); me && note.object().isNumber())
    sk_client_set_opacity(me, static_cast<float>(note.object().doubleValue()));
}

void SkDocumentViewController::notifSizeChanged(const NSNotification& note) {
  if (auto me = localClient(); me && note.object().isNumber())
    sk_client_set_size(me, static_cast<float>(note.object().doubleValue()));
}

void SkDocumentViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  resetCanvasTransform(view()->bounds().size);
}

void SkDocumentViewController::viewWillTransitionToSize(CGSize size) {
  UIViewController::viewWillTransitionToSize(size);
  // Uses the size passed in, because during the transition call the view's bounds still have the
  // old value.
  resetCanvasTransform(size);
}

void SkDocumentViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  // Layout can run before the document opens, when neither the floater nor the overlay exists.
  if (sizeFloater_) sizeFloater_->resize();
  if (!chatOverlay_) return;
  const CGSize size = view()->bounds().size;
  const CGSize own = chatOverlay_->frame().size;
  const auto& insets = IMPanelHost::desktopInsets();
  const CGFloat bottom = insets ? insets().bottom : 0;
  // Keeps the overlay's own size and pins it to the bottom right corner, above the bottom inset.
  // In a 1024 x 768 view with an inset of 50, an overlay of 1024 x 384 goes to x = 0, y = 334.
  chatOverlay_->setFrame(CGRectMake(size.width - own.width, size.height - bottom - own.height, own.width, own.height));
}
