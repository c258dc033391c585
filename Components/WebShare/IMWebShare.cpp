// The web share screen. The view is built in code (the interface file's
// layout); the server is made in viewDidLoad and stopped when the screen
// goes. Status texts come back to the main queue as notifications.
#include "Components/WebShare/IMWebShare.h"

#include <mutex>

#include "documents/Util.h"
#include "panels/FieldView.h"
#include "panels/IMAlertController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/NSTimer.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/net/HTTPLog.h"
#include "platform/net/HTTPServer.h"
#include "platform/net/net_interfaces.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UITextView.h"

namespace {

// The layout constants work together: the text view starts at 164 and is 400 - 184 = 216 high, so
// it ends at 380 and leaves the same 20-point margin below as at the sides.
constexpr CGFloat kWidth = 540, kHeight = 400, kMargin = 20;
constexpr double kFirstStatusDelay = 1.0, kStatusDelay = 2.5;

// Guards both template strings, which are written by the screen's own code and read by response
// blocks on the background queue.
std::mutex g_template_mutex;
std::string g_page_template, g_slot_template;

// Without an installed lookup, or when it gives something other than a string, the text is empty,
// and a page built from it is empty too.
std::string resourceText(const std::string& name) {
  const auto& lookup = IMPanelHost::resourceString();
  const NSAny text = lookup ? lookup(name) : NSAny();
  return text.isString() ? text.string() : std::string();
}

}  // namespace

IMWebShare::ServerOptions& IMWebShare::serverOptions() {
  // One instance for the process, handed out by reference. startServer() reads it when a view
  // loads, so a later change affects the next screen and not a server already running.
  static ServerOptions options;
  return options;
}

std::shared_ptr<IMWebShare> IMWebShare::initWithNibName(const std::string&, const std::string&) {
  // Observing and scheduling happen here and not in a constructor, because both need a shared_ptr
  // that already owns the screen.
  auto share = std::make_shared<IMWebShare>();
  std::weak_ptr<IMWebShare> weak = share;
  NSNotificationCenter::defaultCenter()->addObserver(share, IMWifiStatusNotification, NSAny(),
                                                     [weak](const NSNotification& note) {
                                                       // The observer holds the screen weakly, so its
                                                       // closure doesn't keep the screen alive, and a
                                                       // notification arriving late does nothing.
                                                       if (auto self = weak.lock()) self->wifiNotification(note);
                                                     });
  share->scheduleStatusUpdate(kFirstStatusDelay);
  return share;
}

IMWebShare::~IMWebShare() {
  cancelStatusUpdates();
  // The server is absent when the view never loaded, hence the check.
  if (httpServer_) httpServer_->stop();
  std::lock_guard lock(g_template_mutex);
  g_page_template.clear();
  g_slot_template.clear();
}

std::string IMWebShare::pageTemplate() {
  std::lock_guard lock(g_template_mutex);
  // The copy is made while the lock is still held, so a background block can go on using its text
  // after loadTemplates() or the destructor has changed the shared string.
  return g_page_template;
}

std::string IMWebShare::slotTemplate() {
  std::lock_guard lock(g_template_mutex);
  return g_slot_template;
}

void IMWebShare::loadView() {
  auto root = UIView::make(CGRectMake(0, 0, kWidth, kHeight));
  navBar_ = UINavigationBar::make(CGRectMake(0, 0, kWidth, UINavigationBar::kHeight));
  navBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  addressField_ = UITextField::make(CGRectMake(kMargin, 64, kWidth - 2 * kMargin, 48));
  addressField_->setTextAlignment(NSTextAlignmentCenter);
  addressField_->setFont(UIFont::fontWithName(IMStyle::defaultFontFace(), 26));
  addressField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  statusLabel_ = UILabel::make(CGRectMake(kMargin, 124, kWidth - 2 * kMargin, 24));
  statusLabel_->setTextAlignment(NSTextAlignmentCenter);
  statusLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  textView_ = std::make_shared<UITextView>(CGRectMake(kMargin, 164, kWidth - 2 * kMargin, kHeight - 184));
  textView_->setEditable(false);
  textView_->setText(NSLocalizedString(
      "Open the address above in a web browser on a computer connected to the same network. The page lists "
      "your sketches: click a thumbnail to download the sketch as a document. Keep this screen open while "
      "you share; nothing can be changed from the browser.",
      ""));
  textView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  // The subviews are added in this order, and viewDidLoad() later slips a backing view in just
  // below the address field.
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{navBar_, addressField_, statusLabel_, textView_})
    root->addSubview(v);
  setView(root);
}

void IMWebShare::viewDidLoad() {
  auto self = std::static_pointer_cast<IMWebShare>(shared_from_this());
  // The Done button's closure would otherwise form a cycle, since the screen owns the navigation
  // item that owns the button.
  std::weak_ptr<IMWebShare> weak = self;
  navigationItem().setTitle(NSLocalizedString("Web Sharing", ""));
  navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone, [weak](UIBarButtonItem&) {
        if (auto s = weak.lock()) s->doneTapped();
      }));
  navBar_->showItem(&navigationItem(), "", nullptr);
  IMStyle::styleNavigationBar(*navBar_);
  IMStyle::styleAllLabelsInView(view());
  IMStyle::styleTextView(*textView_);
  textView_->setBackgroundColor(UIColor::clearColor());
  textView_->setFont(UIFont::fontWithName(IMStyle::defaultFontFace(), 17));
  IMStyle::styleTextField(*addressField_);
  addressField_->setDelegate(self);
  view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  // The backing view copies both the frame and the resizing mask of the address field, so the two
  // stay aligned when the screen changes width.
  auto field = std::make_shared<FieldView>(addressField_->frame());
  field->setAutoresizingMask(addressField_->autoresizingMask());
  view()->insertSubviewBelow(field, addressField_);
  HTTPLog::addConsoleLogger();

  // On failure the address and status stay unset and no templates are loaded; startServer() has
  // already queued the dismissal and the alert.
  if (!startServer()) return;
  loadTemplates();
  const std::string interface = net_wifi_interface();
  const std::string ip = interface.empty() ? "0.0.0.0" : net_interface_ipv4_address(interface);
  // The port is asked of the running server and not taken from the options, because startServer()
  // may have fallen back to another one.
  addressField_->setText(ip + ":" + std::to_string(httpServer_->listeningPort()));
  statusLabel_->setText(NSLocalizedString("Waiting for connections...", ""));
}

bool IMWebShare::startServer() {
  httpServer_ = HTTPServer::make();
  httpServer_->setConnectionClass<IMWebConnection>();
  httpServer_->setType("_http._tcp.");
  const std::string root = Util::getPrivateDocsDir();
  HTTPLog::log("Setting document root: %s", root.c_str());
  // This root is what IMWebConnection::routeForPath() measures request paths against.
  httpServer_->setDocumentRoot(root);
  httpServer_->setInterface(serverOptions().interface);
  httpServer_->setPort(serverOptions().port);
  NSErrorPtr error;
  if (httpServer_->start(&error)) return true;
  // Any failure of the first start leads here, not just a port in use. Port 0 asks the system to
  // pick a free one, and the same configured server is tried again.
  httpServer_->setPort(0);
  if (httpServer_->start(&error)) return true;
  // The text is copied out now because the alert is shown later from closures that outlive this
  // call; without an error object it is empty.
  const std::string reason = error ? error->localizedDescription() : std::string();
  HTTPLog::log("Error starting HTTP Server: %s", reason.c_str());
  // The view loads while the screen is being presented: it closes once that
  // is done, and the alert shows over what is left.
  std::weak_ptr<IMWebShare> weak = std::static_pointer_cast<IMWebShare>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak, reason] {
    // The screen may be gone by the time the main queue gets here, and then neither the dismissal
    // nor the alert takes place.
    auto self = weak.lock();
    if (!self) return;
    self->dismissViewControllerAnimated(true, [reason] {
      IMAlertController::alertWithTitle(NSLocalizedString("Error starting server", ""), reason);
    });
  });
  return false;
}

void IMWebShare::loadTemplates() {
  // Both resources are read before the lock is taken, so a reader never waits for the lookup, only
  // for two moves.
  std::string page = resourceText("WebShare.html"), slot = resourceText("WebShareSlot.html");
  std::lock_guard lock(g_template_mutex);
  g_page_template = std::move(page);
  g_slot_template = std::move(slot);
}

void IMWebShare::updateStatus() {
  // The first timer starts when the screen is created and may fire before loadView() has made the
  // label.
  if (!statusLabel_) return;
  const bool running = httpServer_ && httpServer_->isRunning();
  statusLabel_->setText(NSLocalizedString(running ? "Waiting for connections..." : "Inactive", ""));
}

void IMWebShare::wifiNotification(const NSNotification& notification) {
  if (statusLabel_ && notification.object().isString()) statusLabel_->setText(notification.object().string());
  // Each request restarts the countdown. With requests at 0 s and 2 s, the second name stays until
  // 4.5 s, because the timer due at 2.5 s has been cancelled.
  cancelStatusUpdates();
  scheduleStatusUpdate(kStatusDelay);
}

void IMWebShare::doneTapped() {
  // The owner's block runs before the dismissal begins, so it still finds the screen presented.
  if (doneBlock_) doneBlock_();
  dismissViewControllerAnimated(true);
  cancelStatusUpdates();
}

bool IMWebShare::shouldAutorotateToInterfaceOrientation(int orientation) const {
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ||
         orientation == UIInterfaceOrientationPortrait;
}

// Starts a one-shot timer and does not cancel an earlier one, so a caller with a timer pending
// must call cancelStatusUpdates() first, as wifiNotification() does.
void IMWebShare::scheduleStatusUpdate(double seconds) {
  std::weak_ptr<IMWebShare> weak = std::static_pointer_cast<IMWebShare>(shared_from_this());
  statusTimer_ = NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weak](NSTimer&) {
    if (auto self = weak.lock()) self->updateStatus();
  });
}

void IMWebShare::cancelStatusUpdates() {
  // Invalidating comes before the reset, since dropping this pointer alone need not stop a timer
  // that is already scheduled. Calling this with no timer is harmless.
  if (statusTimer_) statusTimer_->invalidate();
  statusTimer_.reset();
}
