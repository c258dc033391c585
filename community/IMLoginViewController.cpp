// The sign-in screen. It closes the way it was shown: popped from a
// navigation stack (the web app screen shows it that way when it has
// one), else dismissed, so Cancel and a reply always take it away.
#include "community/IMLoginViewController.h"

#include "community/IMNetwork.h"
#include "panels/IMAlertController.h"
#include "panels/IMStyle.h"
#include "platform/authservices/ASAuthorizationAppleIDButton.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

// Runs the sign-in screen from button press to closing alert. A press starts a platform
// authorization with this controller as delegate; the credential then goes to IMNetwork, and the
// reply comes back through finishWithMessage and close. The linking flag is read twice, for the
// title when the view loads and for the request when the credential arrives, so it has to be set
// before the view loads. A pop parks its completion in popped_ until the view has disappeared,
// while a dismissal hands it to the platform.
std::shared_ptr<IMLoginViewController> IMLoginViewController::self() {
  return std::static_pointer_cast<IMLoginViewController>(sharedController());
}

void IMLoginViewController::viewDidLoad() {
  navigationItem().setTitle(linking_ ? "Link to Apple ID" : "Sign in");
  // The handlers below are held by objects this controller owns, so a strong capture would form a
  // cycle and keep the screen alive for good.
  std::weak_ptr<IMLoginViewController> weak = self();
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithTitle(NSLocalizedString("Cancel", ""), UIBarButtonItemStylePlain, [weak](UIBarButtonItem&) {
        if (auto s = weak.lock()) s->handleCancel();
      }));
  auto root = view();
  root->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  // Cancel and the title are already in place here, so a system without the button still shows a
  // screen that can be closed.
  if (!ASAuthorizationAppleIDButton::isAvailable()) return;
  button_ = ASAuthorizationAppleIDButton::make();
  button_->addTarget(self(), [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
    if (auto s = weak.lock()) s->handleAuthorizationAppleIDButtonPress();
  }, UIControlEventTouchUpInside);
  // Otherwise the autoresizing mask would be turned into constraints that conflict with the ones
  // activated below.
  button_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(button_);
  // Offsets are added to the anchor, hence the negative one on the right: in a view 320 points
  // wide the button runs from 10 to 310. The top follows the safe area, which keeps the button
  // clear of the bars.
  NSLayoutConstraint::activateConstraints({
      button_->leftAnchor()->constraintEqualToAnchor(root->leftAnchor(), 10),
      button_->rightAnchor()->constraintEqualToAnchor(root->rightAnchor(), -10),
      button_->topAnchor()->constraintEqualToAnchor(root->safeAreaLayoutGuide()->topAnchor(), 10),
      button_->heightAnchor()->constraintEqualToConstant(44),
  });
}

void IMLoginViewController::handleAuthorizationAppleIDButtonPress() {
  auto request = ASAuthorizationAppleIDProvider::make()->createRequest();
  request->setRequestedScopes({ASAuthorizationScopeFullName, ASAuthorizationScopeEmail});
  auto controller = ASAuthorizationController::make({request});
  // Delegate and anchor provider are set before the requests start, because the outcome and the
  // window for the sheet are obtained through them.
  controller->setDelegate(self());
  controller->setPresentationContextProvider(self());
  controller->performRequests();
}

void IMLoginViewController::handleCancel() { close(nullptr); }

void IMLoginViewController::close(std::function<void()> closed) {
  auto nav = navigationController();
  // A stack's root cannot be popped. With two controllers and this one on top the screen is
  // popped; as the only controller in its stack it is dismissed instead.
  if (nav && nav->viewControllers().size() > 1 && nav->topViewController() == self()) {
    // The pop takes no completion, so the callback waits here for viewDidDisappear. It is stored
    // before the pop starts; Cancel stores an empty one.
    popped_ = std::move(closed);
    nav->popViewControllerAnimated(true);
    return;
  }
  dismissViewControllerAnimated(true, std::move(closed));
}

void IMLoginViewController::viewDidDisappear(bool) {
  // The view also disappears on a dismissal or when another screen covers it; popped_ is empty
  // then and nothing runs.
  if (auto closed = std::move(popped_)) {
    // A moved-from std::function has an unspecified value. Clearing it before the call makes sure
    // the callback runs only once, even if the callback leads back here.
    popped_ = nullptr;
    closed();
  }
}

ASPresentationAnchor IMLoginViewController::presentationAnchorForAuthorizationController(ASAuthorizationController&) {
  // Asking for the view only if it is loaded avoids building it just to find a window.
  auto v = viewIfLoaded();
  return v ? v->window() : nullptr;
}

void IMLoginViewController::authorizationControllerDidCompleteWithAuthorization(
    ASAuthorizationController&, const std::shared_ptr<ASAuthorization>& authorization) {
  auto credential = std::dynamic_pointer_cast<ASAuthorizationAppleIDCredential>(authorization->credential());
  if (!credential) return;  // a saved password or anything else: nothing to do
  // Apple gives the e-mail only on the first authorization for an app, so a missing one is normal.
  // As nil it is left out of the request body.
  const NSAny email = credential->email() ? NSAny(*credential->email()) : NSAny();
  // The strong reference keeps the controller alive until the service replies, even if the screen
  // has gone by then.
  auto me = self();
  if (!linking_) {
    IMNetwork::signInWithAppleId(credential->user(), email, [me](bool success, bool isNew) {
      me->finishWithMessage(!success ? "There was an error, please try again later"
                            : isNew  ? "Created new account"
                                     : "Signed in to existing account");
    });
  } else {
    IMNetwork::linkToAppleId(credential->user(), email,
                             [me](const NSAny& message) { me->finishWithMessage(message.stringValue()); });
  }
}

void IMLoginViewController::authorizationControllerDidCompleteWithError(ASAuthorizationController&,
                                                                        const NSErrorPtr& error) {
  // Cancelling the sheet is an error too; neither is reported.
  if (error) im_log("Sign in with Apple ended: %s", error->description().c_str());
}

void IMLoginViewController::finishWithMessage(const std::string& message) {
  // The alert waits for the screen to go: shown over a screen that is
  // being dismissed, it would leave with it.
  auto done = doneBlock_;
  close([done, message] {
    IMAlertController::alertWithTitle("", message);
    if (done) done();
  });
}
