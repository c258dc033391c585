// Every request goes through one engine: send, and on a failure while the
// session holds a captured device-authentication address, answer it once
// and send the same request again. A request answers at most one
// challenge: when the re-sent attempt is redirected again it fails to its
// caller, and the address it left is dropped, so no request cycles.
#include <memory>

#include "community/IMApiLegacy.h"
#include "community/IMApiV2.h"
#include "community/IMNetwork.h"
#include "community/IMNetworkReply.h"
#include "community/IMNetworkRequest.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/net/url_error.h"
#include "util/IMTemporaryFiles.h"

namespace {

// Starts one attempt; its outcome goes to the completion.
using StartAttempt = std::function<std::shared_ptr<NSURLSessionTask>(IMApiSession::RawCompletion)>;
// How the request ends, on the main thread.
using Finish = std::function<void(const IMApiSession::Outcome&)>;

void sendAnswering(const std::shared_ptr<IMApiSession>& session, StartAttempt start, Finish finish,
                   std::shared_ptr<IMNetworkUpload> handle, bool answered);

void onOutcome(const std::shared_ptr<IMApiSession>& session, const StartAttempt& start, const Finish& finish,
               const std::shared_ptr<IMNetworkUpload>& handle, bool answered, const IMApiSession::Outcome& outcome) {
  if (!outcome.error || (handle && handle->isCancelled())) return finish(outcome);
  std::shared_ptr<NSURL> captured;
  if (!answered) {
    captured = session->takeAuthUrl();
  } else if (outcome.refusedForAuthentication) {
    session->takeAuthUrl();  // this request's own capture: answered once already
  }
  if (!captured) return finish(outcome);
  IMNetworkRequest::authenticate(captured, [=](const NSAny&) {
    if (handle && handle->isCancelled()) {
      IMApiSession::Outcome cancelled;
      cancelled.error = url_error(NSURLErrorCancelled, captured->absoluteString());
      return finish(cancelled);
    }
    sendAnswering(session, start, finish, handle, true);
  });
}

void sendAnswering(const std::shared_ptr<IMApiSession>& session, StartAttempt start, Finish finish,
                   std::shared_ptr<IMNetworkUpload> handle, bool answered) {
  auto task = start([=](const IMApiSession::Outcome& outcome) {
    onOutcome(session, start, finish, handle, answered, outcome);
  });
  if (handle) handle->setTask(task);
}

// A request of `session` whose completion gets the parsed reply or nil.
void sendJson(const std::shared_ptr<IMApiSession>& session, const std::string& method, const std::string& address,
              const NSAny& params, IMNetwork::JsonBlock block) {
  std::optional<NSURLRequest> request = session->requestWithMethod(method, address, params);
  if (!request) {
    dispatch_async(dispatch_get_main_queue(), [block] { if (block) block(NSAny()); });
    return;
  }
  StartAttempt start = [session, request = *request](IMApiSession::RawCompletion done) {
    return session->dataTaskWithRequest(request, std::move(done));
  };
  sendAnswering(session, start, [block](const IMApiSession::Outcome& outcome) {
    if (block) block(IMNetworkReply::parse(outcome.data));
  }, nullptr, false);
}

}  // namespace

void IMNetwork::serverApiV2(const std::string& path, const NSAny& params, JsonBlock block) {
  sendJson(IMApiV2::api(), "POST", path, params, std::move(block));
}

void IMNetwork::postTo(const std::string& address, const NSAny& params, JsonBlock block) {
  sendJson(IMApiLegacy::api(), "POST", address, params, std::move(block));
}

void IMNetwork::fetchJson(const std::string& address, JsonBlock block) {
  sendJson(IMApiLegacy::api(), "GET", address, NSAny(), std::move(block));
}

std::shared_ptr<IMNetworkUpload> IMNetwork::postTo(const std::string& address, const NSAny& params, BodyBlock body,
                                                   ProgressBlock progress, JsonBlock block) {
  auto session = IMApiLegacy::api();
  auto handle = std::make_shared<IMNetworkUpload>();
  Finish finish = [block](const IMApiSession::Outcome& outcome) {
    if (!block) return;
    if (outcome.error) return block(NSAny::dictionary({{"message", outcome.error->localizedDescription()}}));
    block(IMNetworkReply::parse(outcome.data));
  };
  std::optional<NSURLRequest> request = session->multipartRequest(address, params, body);
  if (!request) {
    IMApiSession::Outcome bad;
    bad.error = url_error(NSURLErrorBadURL, address);
    dispatch_async(dispatch_get_main_queue(), [finish, bad] { finish(bad); });
    return handle;
  }
  // Large documents: this request alone may wait 600 s without progress.
  request->setTimeoutInterval(600);
  StartAttempt start = [session, request = *request, progress](IMApiSession::RawCompletion done) {
    auto task = session->uploadTaskWithRequest(request, progress, std::move(done));
    task->setPriority(NSURLSessionTaskPriorityHigh);
    return std::shared_ptr<NSURLSessionTask>(task);
  };
  sendAnswering(session, start, finish, handle, false);
  return handle;
}

std::shared_ptr<NSURLSessionDownloadTask> IMNetwork::download(const std::string& address, ProgressBlock progress,
                                                              JsonBlock complete) {
  auto session = IMApiLegacy::api();
  const std::string destination = NSTemporaryDirectory() + "imn_dl_" + NSUUID().UUIDString();
  std::optional<NSURLRequest> request = session->requestWithMethod("GET", address, NSAny());
  if (!request) {
    dispatch_async(dispatch_get_main_queue(), [complete] { if (complete) complete(NSAny()); });
    return nullptr;
  }
  // The file is held while it downloads and while `complete` reads it.
  auto hold = std::make_shared<IMTemporaryFileHold>(destination);
  return session->downloadTaskWithRequest(*request, destination, std::move(progress),
                                          [complete, hold](const NSAny& path, const NSErrorPtr&) {
                                            if (complete) complete(path);
                                          });
}
