#pragma once
// What the community's two HTTP sessions share (the session manager both
// derive from): one NSURLSession of the default configuration (the shared
// cookies and URL cache), requests built from an address resolved against
// an optional base and a parameter dictionary, raw reply bodies (only a 2xx
// reply counts as success), a redirect hook the subclass decides, and every
// completion delivered on the main queue.
//
// The device-authentication address a refused redirect leaves behind
// (`authUrl`) is written on the session's delegate queue and taken on the
// main thread, so it sits behind a lock.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/net/MultipartFormData.h"
#include "platform/net/NSURLSession.h"

class IMApiSession : public std::enable_shared_from_this<IMApiSession> {
 public:
  // How a task ended: the reply's body (nil on failure) and the failure (a
  // transport error, or an NSURLErrorBadServerResponse error naming the
  // status of a reply that was not 2xx); `refusedForAuthentication` when
  // the task ended on a redirect to a device-authentication address.
  struct Outcome {
    NSAny data;
    NSErrorPtr error;
    bool refusedForAuthentication = false;
  };
  // Runs on the main queue.
  using RawCompletion = std::function<void(const Outcome& outcome)>;
  // The downloaded file's path (nil on failure). Runs on the main queue.
  using DownloadCompletion = std::function<void(const NSAny& path, const NSErrorPtr& error)>;
  // Fraction completed, 0 to 1.
  using Progress = std::function<void(float fraction)>;
  using BodyBlock = std::function<void(MultipartFormData& form)>;

  enum class Serializer { JSON, Form };

  virtual ~IMApiSession();

  const std::shared_ptr<NSURL>& baseURL() const { return baseURL_; }
  const std::shared_ptr<NSURLSession>& session() const { return session_; }

  // The device-authentication address of the last refused redirect.
  std::shared_ptr<NSURL> authUrl() const;
  void setAuthUrl(std::shared_ptr<NSURL> url);
  // Takes it, leaving nil behind (one answer per capture).
  std::shared_ptr<NSURL> takeAuthUrl();

  // A request of `method` to `address` resolved against the base address,
  // with the parameters in the session's serialisation (a query for GET);
  // nothing when the address is not valid.
  std::optional<NSURLRequest> requestWithMethod(const std::string& method, const std::string& address,
                                                const NSAny& parameters) const;
  // A multipart POST: the parameters as fields, then what `body` appends.
  std::optional<NSURLRequest> multipartRequest(const std::string& address, const NSAny& parameters,
                                               const BodyBlock& body) const;

  // A started data task for a prepared request, without progress.
  std::shared_ptr<NSURLSessionDataTask> dataTaskWithRequest(const NSURLRequest& request, RawCompletion completion);
  // A started upload of a prepared multipart request; `progress` runs on
  // the session's delegate queue (not the main one).
  std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithRequest(const NSURLRequest& request, Progress progress,
                                                                RawCompletion completion);
  // A started GET whose body goes to `destination` (replaced); `progress`
  // runs on the main queue. A reply that is not 2xx leaves no file.
  std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithRequest(const NSURLRequest& request,
                                                                    const std::string& destination,
                                                                    Progress progress, DownloadCompletion completion);

  // Whether a reply is a redirect to a device-authentication address.
  static bool isAuthenticationRedirect(const std::shared_ptr<NSURLResponse>& response);

 protected:
  IMApiSession(std::shared_ptr<NSURL> baseURL, Serializer serializer);
  // Makes the session (once the manager is held by a shared pointer).
  void startSession();
  // Asked before a redirect is followed: true follows `newRequest`.
  virtual bool shouldFollowRedirect(NSURLSessionTask& task, const NSURLRequest& newRequest) = 0;

 private:
  class Delegate;
  NSBytes serialize(const NSAny& parameters) const;
  void setProgress(uint64_t taskIdentifier, Progress progress);
  Progress progressFor(uint64_t taskIdentifier) const;
  static NSErrorPtr failureOf(const std::shared_ptr<NSURLResponse>& response, const NSErrorPtr& error);
  // The data-task handler: the outcome, handed to the main queue.
  NSURLSessionTask::DataCompletion deliverTo(RawCompletion completion, std::shared_ptr<uint64_t> progressId);

  const std::shared_ptr<NSURL> baseURL_;
  const Serializer serializer_;
  std::shared_ptr<NSURLSession> session_;
  mutable std::mutex mutex_;
  std::shared_ptr<NSURL> authUrl_;
  std::map<uint64_t, Progress> progress_;
};
