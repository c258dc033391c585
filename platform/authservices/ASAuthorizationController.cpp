// The authorization sheet as a list of showing controllers, answered by a
// test. The list holds each showing controller, as the platform keeps a
// controller alive while its sheet is up.
#include "platform/authservices/ASAuthorizationController.h"

#include <algorithm>

#include "platform/base/im_assert.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIWindow.h"

namespace {
// Shared by all controllers. The strong pointers in the list keep a controller alive until
// answer() takes it out.
struct SheetState {
  ASAuthorizationController::Responder responder;
  std::vector<std::shared_ptr<ASAuthorizationController>> showing;
};
SheetState& sheets() {
  static SheetState s;
  return s;
}

NSErrorPtr authorizationError(long code, const std::string& text) {
  return NSError::errorWithDomain(ASAuthorizationErrorDomain, code, text);
}
}  // namespace

ASAuthorizationController::Answer ASAuthorizationController::credentialAnswer(
    std::shared_ptr<ASAuthorizationCredential> credential, size_t request) {
  return Answer{std::move(credential), nullptr, request};
}

ASAuthorizationController::Answer ASAuthorizationController::errorAnswer(long code) {
  const char* text = code == ASAuthorizationErrorCanceled ? "The operation was cancelled." : "The operation failed.";
  return Answer{nullptr, authorizationError(code, text), 0};
}

void ASAuthorizationController::setResponder(Responder responder) { sheets().responder = std::move(responder); }

std::vector<std::shared_ptr<ASAuthorizationController>> ASAuthorizationController::showingSheets() {
  return sheets().showing;
}

void ASAuthorizationController::performRequests() {
  IM_ASSERT(im_is_main_thread());
  // Counted before the checks, so ignored and failing calls count too.
  ++performed_;
  if (showing_) {
    im_log("ASAuthorizationController: a sheet already shows for this controller");
    return;
  }
  if (requests_.empty()) {
    complete(nullptr, authorizationError(ASAuthorizationErrorNotHandled, "No authorization requests."));
    return;
  }
  // The provider is held weakly; one already released leads to the same failure as having no
  // window.
  auto provider = provider_.lock();
  ASPresentationAnchor anchor = provider ? provider->presentationAnchorForAuthorizationController(*this) : nullptr;
  if (!anchor) {
    complete(nullptr, authorizationError(ASAuthorizationErrorFailed, "No window to present the sheet over."));
    return;
  }
  anchor_ = anchor;
  // The controller must be marked and listed before the responder runs, because answer() refuses
  // one that is not showing. If the responder calls answer() itself, the answer it then returns is
  // dropped.
  showing_ = true;
  sheets().showing.push_back(shared_from_this());
  if (sheets().responder)
    if (auto a = sheets().responder(*this)) answer(*a);
}

bool ASAuthorizationController::answer(const Answer& a) {
  if (!showing_) return false;
  // Cleared first, so a second answer to the same sheet returns false and completes nothing.
  showing_ = false;
  // The list may hold the last strong pointer, so this one keeps the controller alive past the
  // erase.
  auto self = shared_from_this();
  auto& list = sheets().showing;
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
  // A credential wins over an error given with it, but only with a valid request index. With one
  // request, a credential for index 1 and no error ends as an invalid response.
  if (a.credential && a.request < requests_.size()) {
    complete(std::make_shared<ASAuthorization>(requests_[a.request]->provider(), a.credential), nullptr);
  } else {
    complete(nullptr, a.error ? a.error : authorizationError(ASAuthorizationErrorInvalidResponse, "No credential."));
  }
  return true;
}

void ASAuthorizationController::complete(std::shared_ptr<ASAuthorization> authorization, NSErrorPtr error) {
  // The block's strong pointer keeps the controller alive until the main queue runs it. The
  // controller must therefore be owned by a shared pointer, as make() arranges.
  auto self = shared_from_this();
  dispatch_async(dispatch_get_main_queue(), [self, authorization, error] {
    // The delegate is looked up on delivery, not when the outcome arose; if it has gone by then,
    // the outcome is dropped.
    auto d = self->delegate();
    if (!d) return;
    if (authorization)
      d->authorizationControllerDidCompleteWithAuthorization(*self, authorization);
    else
      d->authorizationControllerDidCompleteWithError(*self, error);
  });
}
