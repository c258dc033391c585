// The block runs inside the pool's background priority; both its finish
// and the close are serialised on the connection's queue, so whichever
// comes last deletes the temporary file.
#include "Components/WebShare/IMWebAsyncResponse.h"

#include <sys/stat.h>
#include <unistd.h>

// The block starts here rather than in the constructor because start() calls shared_from_this(),
// which needs a shared_ptr to own the object already.
std::shared_ptr<IMWebAsyncResponse> IMWebAsyncResponse::initWithConnection(
    const std::shared_ptr<HTTPConnection>& connection, Block block) {
  auto response = std::make_shared<IMWebAsyncResponse>(connection);
  response->start(std::move(block));
  return response;
}

// The queue is copied out at construction, so finished() and connectionDidClose() can still be
// queued after the weak connection has expired.
IMWebAsyncResponse::IMWebAsyncResponse(const std::shared_ptr<HTTPConnection>& connection)
    : connection_(connection),
      connectionQueue_(connection ? connection->connectionQueue() : dispatch_get_global_queue(0, 0)) {}

void IMWebAsyncResponse::start(Block block) {
  auto self = shared_from_this();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [self, block = std::move(block)] {
    if (block) block(self->data_);
    // The finish is queued only after the block has returned, so the body is complete before the
    // headers are marked ready. The captured self keeps the response alive until then.
    dispatch_async(self->connectionQueue_, [self] { self->finished(); });
  });
}

void IMWebAsyncResponse::finished() {
  readyToSendResponseHeaders_ = true;
  // The close has already tried to delete the file, but the block may have written it since, so it
  // is removed again and nobody is notified.
  if (closed_) return removeTempFile();
  if (auto connection = connection_.lock()) connection->responseHasAvailableData(shared_from_this());
}

NSBytes IMWebAsyncResponse::readDataOfLength(uint64_t) { return data_; }

void IMWebAsyncResponse::connectionDidClose() {
  auto self = shared_from_this();
  dispatch_async(connectionQueue_, [self] {
    self->closed_ = true;
    self->connection_.reset();
    self->removeTempFile();
  });
}

void IMWebAsyncResponse::removeTempFile() const {
  struct stat info{};
  // A missing file is passed over, so a second call does no harm, and a directory under that name
  // is left alone.
  if (!tempFilename_.empty() && ::stat(tempFilename_.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    ::unlink(tempFilename_.c_str());
}

std::vector<std::pair<std::string, std::string>> IMWebAsyncResponse::httpHeaders() const {
  if (contentType_.empty()) return {};
  return {{"Content-Type", contentType_}};
}
