#pragma once
// The community's JSON session: POSTs of JSON bodies to paths under the
// service's version-2 API ("auth" -> <app base>/api/v2/auth). A redirect to
// a device-authentication address is refused and the address kept in
// `authUrl` for the failing request to answer.
#include <memory>

#include "community/IMApiSession.h"

class IMApiV2 : public IMApiSession {
 public:
  // The one shared session, made on first use and kept. Its base is the
  // app base address of that moment followed by "/api/v2/".
  static std::shared_ptr<IMApiV2> api();
  // Lets the next api() start again from the current base address (tests
  // that point the client at another service).
  static void reset();

 protected:
  using IMApiSession::IMApiSession;
  bool shouldFollowRedirect(NSURLSessionTask& task, const NSURLRequest& newRequest) override;
};
