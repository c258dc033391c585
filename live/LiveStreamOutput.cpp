// The output's roads: the PUSH socket (items queued in order, load shed in
// blocks of 25), the TCP side connection ("init", fallback audio) and the
// HTTPS fallback uploads. The pending-send list and the time of the last
// buffering message are shared by the main and capture threads and kept
// under one lock.
#include "live/LiveStreamOutput.h"

#include <nanomsg/nn.h>
#include <nanomsg/pipeline.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "live/LiveStreamChunks.h"
#include "canvas/SketchView.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"
#include "platform/net/MultipartFormData.h"
#include "platform/net/NSURLSession.h"
#include "util/json_get.h"

namespace {
// Read once when a PUSH socket is opened, so a later change does not reach a socket already in
// use.
std::atomic<int> sendTimeoutMs{5000};
constexpr size_t kMaxQueued = 50, kShed = 25;
constexpr double kBufferingQuiet = 30;
}  // namespace

std::shared_ptr<LiveStreamOutput> LiveStreamOutput::create() {
  return std::shared_ptr<LiveStreamOutput>(new LiveStreamOutput());
}

LiveStreamOutput::LiveStreamOutput()
    : manager_(NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration())) {}

void LiveStreamOutput::setSendTimeout(int milliseconds) { sendTimeoutMs = milliseconds; }

// The order matters: queued sends hold the socket's number, so the queue must be empty before
// nn_close. queue_ exists whenever nanoSocket_ is not negative, because connectPush resets the
// number on each failure.
LiveStreamOutput::~LiveStreamOutput() {
  if (nanoSocket_ >= 0) {
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();  // the running send ends within its time-out
    nn_close(nanoSocket_);
  }
  if (socket_) socket_->disconnect();
}

StreamServerReply StreamServerReply::read(const NSDictionary& reply) {
  StreamServerReply r;
  r.streamId = json_get_int(reply, "streamId", 0);
  r.token = json_get_string(reply, "token", "");
  r.server = json_get_string(reply, "server", "");
  // "host:8443" gives "host"; without a colon, find returns npos and substr keeps the whole
  // string.
  r.host = r.server.substr(0, r.server.find(':'));
  r.nanoPort = json_get_int(reply, "nanoPort", 9099);
  r.socketPort = json_get_int(reply, "socketPort", 82);
  return r;
}

// Both sockets use the bare host with their own ports, while server_ keeps any port of its own for
// the HTTPS addresses in postForm.
void LiveStreamOutput::connect(const NSDictionary& reply) {
  const StreamServerReply r = StreamServerReply::read(reply);
  streamId_ = r.streamId;
  authToken_ = r.token;
  server_ = r.server;
  connectPush(r.host, r.nanoPort);
  connectSide(r.host, r.socketPort, reply);
}

// A failure leaves nanoSocket_ at -1 and queue_ null. The output methods test that number to
// choose the fallback road.
void LiveStreamOutput::connectPush(const std::string& host, int port) {
  nanoSocket_ = nn_socket(AF_SP, NN_PUSH);
  if (nanoSocket_ < 0) {
    im_log("Failed to open socket on port %d", port);
    nanoSocket_ = -1;
    return;
  }
  const int timeout = sendTimeoutMs;
  nn_setsockopt(nanoSocket_, NN_SOL_SOCKET, NN_SNDTIMEO, &timeout, sizeof timeout);
  const std::string address = "tcp://" + host + ":" + std::to_string(port);
  // nn_connect only registers the address and connects in the background, so success here does not
  // mean the server has answered.
  if (nn_connect(nanoSocket_, address.c_str()) < 0) {
    im_log("Socket failed to connect.");
    nn_close(nanoSocket_);
    nanoSocket_ = -1;
    return;
  }
  usleep(10000);  // lets the connection start before the first send
  queue_ = std::make_shared<NSOperationQueue>();
  // Width 1 makes the sends run one after another in the order they were queued.
  queue_->setMaxConcurrentOperationCount(1);
  queue_->setName("livestream");
}

// Uses shared_from_this, so the output must already be owned by a shared_ptr; create() sees to
// that, and the constructor could not call this.
void LiveStreamOutput::connectSide(const std::string& host, int port, const NSDictionary& reply) {
  socket_ = std::make_unique<AsyncTcpSocket>(std::static_pointer_cast<AsyncTcpSocketDelegate>(shared_from_this()),
                                             dispatch_get_main_queue());
  socket_->connectToHost(host, static_cast<uint16_t>(port), 30);
  const NSAny json = NSJSONSerialization::dataWithJSONObject(reply, 0);
  std::vector<uint8_t> chunk;
  // The create reply goes back to the server as JSON, as the first chunk written to this socket.
  stream_chunk_append(chunk, kStreamChunkInit, json.bytes().data(), json.bytes().size());
  socket_->writeData(std::move(chunk), 0, 0);
}

bool LiveStreamOutput::isReady() const { return *uploads_ < 5; }

// Works on a copy, so the caller's params stay as they were. Existing "streamId" and "token"
// entries are replaced, and a value that is not a dictionary starts an empty one.
NSAny LiveStreamOutput::supplementHeader(const NSDictionary& params) const {
  NSAny header = params.isDictionary() ? params.mutableCopy() : NSAny::dictionary();
  header.setObject(NSAny(streamId_), "streamId");
  header.setObject(NSAny(authToken_), "token");
  return header;
}

// Puts two chunks into one message: the parameters as a MessagePack map under the given kind, then
// the raw data. One message per item keeps the two together when load is shed.
std::vector<uint8_t> LiveStreamOutput::headedMessage(uint32_t kind, const NSDictionary& params,
                                                     const NSBytes& data) const {
  const std::vector<uint8_t> map = stream_msgpack(supplementHeader(params));
  std::vector<uint8_t> message;
  message.reserve(16 + map.size() + data.size());
  stream_chunk_append(message, kind, map.data(), map.size());
  stream_chunk_append(message, kStreamChunkData, data.data(), data.size());
  return message;
}

// Finished and cancelled operations stay in the list until someone prunes it, so they are removed
// before counting.
size_t LiveStreamOutput::queuedSends() {
  std::lock_guard lock(sendMutex_);
  std::erase_if(pending_, [](const auto& op) { return op->isFinished() || op->isCancelled(); });
  return pending_.size();
}

// Needs a PUSH socket, since queue_ is null without one. The completion runs as soon as the
// message is queued, not when it is sent: the operation owns its bytes, so the source file is no
// longer needed.
void LiveStreamOutput::queueMessage(std::vector<uint8_t> message, std::function<void()> completion) {
  const int socket = nanoSocket_;
  // The block captures the socket number and the message but not this, so a waiting send does not
  // keep the output alive.
  auto op = NSBlockOperation::blockOperationWithBlock([socket, message = std::move(message)] {
    // A failed or timed-out send is logged and not repeated; the next operation carries on.
    if (nn_send(socket, message.data(), message.size(), 0) < 0) im_log("stream send: %s", nn_strerror(nn_errno()));
  });
  {
    std::lock_guard lock(sendMutex_);
    pending_.push_back(op);
  }
  queue_->addOperation(op);
  if (completion) completion();
}

// More than 50 waiting: the 25 oldest go, and (at most every 30 s) the user
// and the session hear that the network is too slow.
void LiveStreamOutput::shedLoad() {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(sendMutex_);
    std::erase_if(pending_, [](const auto& op) { return op->isFinished() || op->isCancelled(); });
    if (pending_.size() <= kMaxQueued) return;
    // With 51 waiting, 25 go and 26 stay. The oldest may already be running; cancelling does not
    // interrupt it, so that message can still go out.
    for (size_t i = 0; i < kShed; ++i) pending_[i]->cancel();
    pending_.erase(pending_.begin(), pending_.begin() + kShed);
    // Load has already been shed at this point; only the notice is held back.
    if (lastBufferNotification_ && now - *lastBufferNotification_ <= std::chrono::duration<double>(kBufferingQuiet))
      return;
    lastBufferNotification_ = now;
  }
  // Posted after the lock is released and on the main queue, since frames may come from the
  // capture thread.
  dispatch_async(dispatch_get_main_queue(), [] {
    auto* center = NSNotificationCenter::defaultCenter().get();
    center->postNotificationName(IMAppDesktopNotification,
                                 NSAny::dictionary({{"message", kStreamBufferingMessage}, {"duration", 3.0}}));
    center->postNotificationName(IMStreamBufferingNotification, NSAny::dictionary());
  });
}

// Only frames trigger shedding, but the pending list is shared, so audio messages among the oldest
// are dropped too.
void LiveStreamOutput::outputVideo(NSBytes jpeg, const NSDictionary& params) {
  if (nanoSocket_ >= 0) {
    shedLoad();
    queueMessage(headedMessage(kStreamChunkFrame, params, jpeg));
    return;
  }
  postForm("/stream/frame", params, std::move(jpeg), "frame", "frame.jpg", "image/jpeg", nullptr);
}

void LiveStreamOutput::outputAudio(NSBytes m4a, const NSDictionary& params) {
  if (nanoSocket_ >= 0) {
    queueMessage(headedMessage(kStreamChunkAudioPiece, params, m4a));
  } else if (socket_) {
    // The side connection carries only the audio bytes, without params. With neither socket the
    // piece is dropped.
    std::vector<uint8_t> chunk;
    stream_chunk_append(chunk, kStreamChunkAudio, m4a.data(), m4a.size());
    socket_->writeData(std::move(chunk), 5, 1);
  }
}

void LiveStreamOutput::outputAudioClip(const std::string& path, const NSDictionary& params,
                                       std::function<void()> completion) {
  // The clip is read into memory whole before it is sent, so neither road needs the file
  // afterwards. A file that cannot be opened gives empty bytes.
  std::ifstream in(path, std::ios::binary);
  NSBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (nanoSocket_ >= 0) {
    queueMessage(headedMessage(kStreamChunkAudioClip, params, bytes), std::move(completion));
    return;
  }
  postForm("/stream/audio", params, std::move(bytes), "audio", "recording.m4a", "audio/aac", std::move(completion));
}

void LiveStreamOutput::postForm(const std::string& path, const NSDictionary& fields, NSBytes file, const char* name,
                                const char* fileName, const char* mime, std::function<void()> completion) {
  auto url = NSURL::URLWithString("https://" + server_ + path);
  if (!url) {
    // The completion also runs when no address can be formed, so a caller waiting to clean up is
    // not left hanging.
    if (completion) completion();
    return;
  }
  MultipartFormData form;
  form.appendFormFields(fields);
  form.appendPartWithFileData(std::move(file), name, fileName, mime);
  NSURLRequest request(url);
  form.applyToRequest(request);
  ++*uploads_;
  // The task holds the shared counter rather than this, so an upload may outlive the output.
  // Success and failure both lower the count and run the completion, which keeps isReady()
  // correct.
  auto task = manager_->dataTaskWithRequest(request, [uploads = uploads_, completion](const NSAny&, auto, auto) {
    --*uploads;
    if (completion) completion();
  });
  task->resume();
}
