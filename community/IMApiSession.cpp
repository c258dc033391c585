// Every task's handler runs on the session's own serial delegate queue,
// where the redirect hook ran before it; the handler then hops to the main
// queue. So by the time a failure is seen on the main thread, the address
// its redirect left in `authUrl` is there.
#include "community/IMApiSession.h"

#include <algorithm>
#include <unistd.h>

#include "community/IMNetworkRequest.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_json.h"
#include "platform/net/url_error.h"

// Forwards the session's questions to its manager while the manager lives.
class IMApiSession::Delegate : public NSURLSessionDelegate {
 public:
  explicit Delegate(std::weak_ptr<IMApiSession> owner) : owner_(std::move(owner)) {}

  void willPerformHTTPRedirection(NSURLSession&, NSURLSessionTask& task, const std::shared_ptr<NSHTTPURLResponse>&,
                                  const NSURLRequest& newRequest,
                                  std::function<void(std::optional<NSURLRequest>)> completionHandler) override {
    auto owner = owner_.lock();
    // Handing back no request ends the task with the redirect reply itself, which failureOf then
    // counts as a failure and isAuthenticationRedirect recognises. Once the manager is gone,
    // redirects are simply followed.
    if (owner && !owner->shouldFollowRedirect(task, newRequest)) return completionHandler(std::nullopt);
    completionHandler(newRequest);
  }
  void didSendBodyData(NSURLSession&, NSURLSessionTask& task, int64_t, int64_t sent, int64_t expected) override {
    report(task, sent, expected);
  }
  void didWriteData(NSURLSession&, NSURLSessionDownloadTask& task, int64_t, int64_t written,
                    int64_t expected) override {
    report(task, written, expected);
  }

 private:
  void report(NSURLSessionTask& task, int64_t done, int64_t expected) {
    auto owner = owner_.lock();
    // A copy of the callback is taken under the lock and run outside it, so the callback may use
    // the manager without deadlock.
    Progress progress = owner ? owner->progressFor(task.taskIdentifier()) : nullptr;
    // A total that is unknown arrives as zero or less and gives no report. Otherwise 50 of 200
    // bytes reports 0.25, and a count beyond the total is held at 1.
    if (progress && expected > 0) progress(static_cast<float>(std::min<double>(1, double(done) / double(expected))));
  }
  // Weak, because the manager owns the session and a session retains its delegate: a strong
  // pointer here would keep all three alive for good.
  std::weak_ptr<IMApiSession> owner_;
};

namespace {

// "a b" -> "a%20b": everything but letters, digits and "-._~" escaped.
std::string formEscape(const std::string& text) { return ns_percent_encode(text, "-._~"); }

// Strings and numbers as text; arrays as repeated "key[]" entries.
void appendFormPairs(std::string& out, const std::string& key, const NSAny& value) {
  // Each element comes back through this function with "[]" added to the key, so an array inside
  // an array gets "[][]", and an empty array adds nothing.
  if (value.isArray()) {
    for (size_t i = 0; i < value.count(); ++i) appendFormPairs(out, key + "[]", value.objectAtIndex(i));
    return;
  }
  // Nil, dictionaries and other kinds are left out before the separator is written, so they leave
  // no stray "&".
  if (!value.isString() && !value.isNumber()) return;
  if (!out.empty()) out += '&';
  out += formEscape(key) + "=" + formEscape(value.isString() ? value.string() : value.stringValue());
}

// Keys in sorted order, so one dictionary always gives one body.
std::string formEncode(const NSAny& parameters) {
  if (!parameters.isDictionary()) return {};
  std::vector<std::string> keys = parameters.allKeys();
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (const std::string& key : keys) appendFormPairs(out, key, parameters[key]);
  return out;
}

void onMain(std::function<void()> block) { dispatch_async(dispatch_get_main_queue(), std::move(block)); }

}  // namespace

IMApiSession::IMApiSession(std::shared_ptr<NSURL> baseURL, Serializer serializer)
    : baseURL_(std::move(baseURL)), serializer_(serializer) {}

// Separate from the constructor because weak_from_this() gives an empty pointer until a shared
// pointer owns the object. It must run before a task is made, as session_ is null until then. The
// null queue makes the session create its own serial one.
void IMApiSession::startSession() {
  session_ = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration(),
                                                    std::make_shared<Delegate>(weak_from_this()), nullptr);
}

IMApiSession::~IMApiSession() {
  // Tasks already running may finish, and their handlers still deliver because they hold the
  // manager only weakly. Invalidating also makes the session let go of its delegate.
  if (session_) session_->finishTasksAndInvalidate();
}

std::shared_ptr<NSURL> IMApiSession::authUrl() const {
  std::lock_guard lock(mutex_);
  return authUrl_;
}

void IMApiSession::setAuthUrl(std::shared_ptr<NSURL> url) {
  std::lock_guard lock(mutex_);
  authUrl_ = std::move(url);
}

std::shared_ptr<NSURL> IMApiSession::takeAuthUrl() {
  std::lock_guard lock(mutex_);
  // Read and cleared under one lock, so two callers cannot both get the same address.
  return std::exchange(authUrl_, nullptr);
}

NSBytes IMApiSession::serialize(const NSAny& parameters) const {
  if (serializer_ == Serializer::JSON) {
    const NSAny data = NSJSONSerialization::dataWithJSONObject(parameters.isNil() ? NSAny::dictionary() : parameters);
    // Nil parameters, and ones that cannot be written as JSON, both give the body "{}".
    return data.isData() ? data.bytes() : NSBytes{'{', '}'};
  }
  const std::string text = formEncode(parameters);
  return NSBytes(text.begin(), text.end());
}

std::optional<NSURLRequest> IMApiSession::requestWithMethod(const std::string& method, const std::string& address,
                                                            const NSAny& parameters) const {
  // The usual rules for relative addresses apply: under a base ending in "/api/v2/", "auth"
  // becomes "/api/v2/auth", while "/auth" would replace the whole path.
  std::shared_ptr<NSURL> url = baseURL_ ? NSURL::URLWithString(address, baseURL_) : NSURL::URLWithString(address);
  if (!url) return std::nullopt;
  if (method == "GET" || method == "HEAD") {
    // A query is form-encoded in a JSON session too. With the parameter a = 1, an address ending
    // in "?b=2" gets "&a=1" and one without a query gets "?a=1".
    const std::string query = formEncode(parameters);
    if (!query.empty()) url = NSURL::URLWithString(url->absoluteString() + (url->hasQuery() ? "&" : "?") + query);
    if (!url) return std::nullopt;
  }
  NSURLRequest request(url);
  request.setHTTPMethod(method);
  if (method != "GET" && method != "HEAD") {
    request.setValue(serializer_ == Serializer::JSON ? "application/json"
                                                     : "application/x-www-form-urlencoded; charset=utf-8",
                     "Content-Type");
    request.setHTTPBody(serialize(parameters));
  }
  return request;
}

std::optional<NSURLRequest> IMApiSession::multipartRequest(const std::string& address, const NSAny& parameters,
                                                           const BodyBlock& body) const {
  std::shared_ptr<NSURL> url = baseURL_ ? NSURL::URLWithString(address, baseURL_) : NSURL::URLWithString(address);
  if (!url) return std::nullopt;
  MultipartFormData form;
  form.appendFormFields(parameters);
  // The block runs before this method returns, and its parts follow the parameter fields. The
  // session's serializer plays no part in a multipart body.
  if (body) body(form);
  NSURLRequest request(url);
  form.applyToRequest(request);
  return request;
}

NSErrorPtr IMApiSession::failureOf(const std::shared_ptr<NSURLResponse>& response, const NSErrorPtr& error) {
  // A transport error is passed on unchanged, ahead of any status. Without one, a reply that is
  // not HTTP counts as status 0 and so fails, as does a 304.
  if (error) return error;
  auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  const long status = http ? http->statusCode() : 0;
  if (status >= 200 && status < 300) return nullptr;
  const std::string url = response && response->URL() ? response->URL()->absoluteString() : std::string();
  return NSError::errorWithDomain(
      NSURLErrorDomain, NSURLErrorBadServerResponse,
      "Request failed: " + NSHTTPURLResponse::localizedStringForStatusCode(status) + " (" + std::to_string(status) +
          ")" + (url.empty() ? "" : " " + url));
}

// The handler must be given when the task is made, but the task's identifier exists only
// afterwards. The shared progressId bridges that: the caller fills it in before starting the task,
// and it is null when there is no progress to remove.
NSURLSessionTask::DataCompletion IMApiSession::deliverTo(RawCompletion completion,
                                                        std::shared_ptr<uint64_t> progressId) {
  std::weak_ptr<IMApiSession> weak = weak_from_this();
  return [weak, completion, progressId](const NSAny& data, const std::shared_ptr<NSURLResponse>& response,
                                        const NSErrorPtr& error) {
    // The entry is dropped here whether the task succeeded or failed, so progress_ holds no
    // finished tasks. The weak pointer lets the manager go while a task is still running.
    if (auto self = weak.lock(); self && progressId) self->setProgress(*progressId, nullptr);
    Outcome outcome;
    outcome.error = failureOf(response, error);
    outcome.data = outcome.error ? NSAny() : data;
    // After a transport error this stays false, whatever the reply said.
    outcome.refusedForAuthentication = !error && isAuthenticationRedirect(response);
    onMain([completion, outcome] { completion(outcome); });
  };
}

std::shared_ptr<NSURLSessionDataTask> IMApiSession::dataTaskWithRequest(const NSURLRequest& request,
                                                                        RawCompletion completion) {
  auto task = session()->dataTaskWithRequest(request, deliverTo(std::move(completion), nullptr));
  // Tasks are created suspended and do nothing until resumed.
  task->resume();
  return task;
}

std::shared_ptr<NSURLSessionUploadTask> IMApiSession::uploadTaskWithRequest(const NSURLRequest& request,
                                                                            Progress progress,
                                                                            RawCompletion completion) {
  auto id = progress ? std::make_shared<uint64_t>(0) : nullptr;
  auto task = session()->uploadTaskWithRequest(request, request.HTTPBody(), deliverTo(std::move(completion), id));
  if (id) {
    *id = task->taskIdentifier();
    // Identifier and callback are both stored before resume(), since the handler and the progress
    // reports run on the delegate queue and could otherwise look for them too early.
    setProgress(*id, std::move(progress));
  }
  task->resume();
  return task;
}

std::shared_ptr<NSURLSessionDownloadTask> IMApiSession::downloadTaskWithRequest(const NSURLRequest& request,
                                                                                const std::string& destination,
                                                                                Progress progress,
                                                                                DownloadCompletion completion) {
  // Stays empty when the caller gave no progress; a wrapper around an empty function would count
  // as set and throw when called.
  Progress onMainProgress;
  if (progress) {
    onMainProgress = [progress](float fraction) { onMain([progress, fraction] { progress(fraction); }); };
  }
  auto id = onMainProgress ? std::make_shared<uint64_t>(0) : nullptr;
  std::weak_ptr<IMApiSession> weak = weak_from_this();
  auto task = session()->downloadTaskWithRequest(
      request, [weak, id, destination, completion](const std::shared_ptr<NSURL>& location,
                                                   const std::shared_ptr<NSURLResponse>& response,
                                                   const NSErrorPtr& error) {
        if (auto self = weak.lock(); self && id) self->setProgress(*id, nullptr);
        NSErrorPtr failure = failureOf(response, error);
        // Only a good reply gets this far, so a failed request leaves an earlier file at the
        // destination untouched. That file is unlinked first because moveItemAtPath refuses a
        // target that exists.
        if (!failure && location) {
          // The file goes when this handler returns: move it now.
          ::unlink(destination.c_str());
          NSErrorPtr moveError;
          if (!NSFileManager::defaultManager()->moveItemAtPath(location->path(), destination, &moveError)) {
            failure = moveError ? moveError : url_error(NSURLErrorCannotCreateFile, destination);
          }
        } else if (!failure) {
          // A good reply without a file is turned into an error, so the completion gets either a
          // path or an error, not both or neither.
          failure = url_error(NSURLErrorCannotCreateFile, destination);
        }
        NSAny path = failure ? NSAny() : NSAny(destination);
        onMain([completion, path, failure] { completion(path, failure); });
      });
  if (id) {
    *id = task->taskIdentifier();
    // As for uploads, this has to come before resume().
    setProgress(*id, std::move(onMainProgress));
  }
  task->resume();
  return task;
}

bool IMApiSession::isAuthenticationRedirect(const std::shared_ptr<NSURLResponse>& response) {
  auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  // A redirect that was followed ends with the final reply, so a 3xx status here means that the
  // redirect was not taken.
  if (!http || http->statusCode() < 300 || http->statusCode() >= 400) return false;
  // Location may be relative, so it is resolved against the address that replied.
  auto url = NSURL::URLWithString(http->valueForHTTPHeaderField("Location"), http->URL());
  return url && IMNetworkRequest::isAuthenticationUrl(url);
}

void IMApiSession::setProgress(uint64_t taskIdentifier, Progress progress) {
  std::lock_guard lock(mutex_);
  // An empty function removes the entry, which is how the completion handlers clean up.
  if (progress) {
    progress_[taskIdentifier] = std::move(progress);
  } else {
    progress_.erase(taskIdentifier);
  }
}

IMApiSession::Progress IMApiSession::progressFor(uint64_t taskIdentifier) const {
  std::lock_guard lock(mutex_);
  auto it = progress_.find(taskIdentifier);
  // Returned by value, so the entry can be erased while the caller is still running its copy.
  return it == progress_.end() ? nullptr : it->second;
}
