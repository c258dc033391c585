#pragma once
// The community's form session: form-encoded POSTs, GETs, multipart
// uploads and downloads, each to an absolute address of the older
// endpoints. Like the JSON session it refuses a redirect to a
// device-authentication address and keeps the address in `authUrl`; the
// refused task's description becomes that address's text.
#include <memory>

#include "community/IMApiSession.h"

class IMApiLegacy : public IMApiSession {
 public:
  // The one shared session, made on first use and kept.
  static std::shared_ptr<IMApiLegacy> api();
  // Lets the next api() make a new one (tests).
  static void reset();

 protected:
  using IMApiSession::IMApiSession;
  bool shouldFollowRedirect(NSURLSessionTask& task, const NSURLRequest& newRequest) override;
};
