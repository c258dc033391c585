// Page downloads: session, progress, and the move into tmp/<UUID>/<name>.
// The session's delegate queue is the main queue, so progress and the end
// reach the activity display on the main thread.
#include "community/IMWebDownload.h"

#include <filesystem>
#include <system_error>

#include "panels/ActivityView.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/net/NSURLResponse.h"
#include "platform/net/NSURLSession.h"
#include "util/IMTemporaryFiles.h"

namespace fs = std::filesystem;

// Runs a download on a session of its own and hands the caller a path. The object made in start is
// kept alive by the task's completion closure and by the session, which holds its delegate until
// invalidated; finished moves the file, then ends the session to break that ring, and calls done
// last. The caller owns the resulting file and gives it back through removeDownload.
void IMWebDownload::start(const NSURLRequest& request, const std::string& fileName, Done done) {
  auto download = std::make_shared<IMWebDownload>();
  download->fileName_ = fileName;
  download->done_ = std::move(done);
  download->session_ = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration(),
                                                              download, NSOperationQueue::mainQueue());
  auto task = download->session_->downloadTaskWithRequest(
      request, [download](const std::shared_ptr<NSURL>& location, const std::shared_ptr<NSURLResponse>& response,
                          const NSErrorPtr& error) { download->finished(location, response, error); });
  task->resume();
}

void IMWebDownload::didWriteData(NSURLSession&, NSURLSessionDownloadTask&, int64_t, int64_t written,
                                 int64_t expected) {
  // The total is negative when the server does not tell it. 512 of 2048 bytes gives 0.25; dividing
  // as integers would give 0.
  if (expected > 0) ActivityView::setProgress(static_cast<float>(double(written) / double(expected)));
}

std::string IMWebDownload::safeFileName(const std::string& suggested, const std::string& fallback) {
  std::string name = suggested;
  if (size_t cut = name.find_last_of("/\\"); cut != std::string::npos) name = name.substr(cut + 1);
  std::string clean;
  for (char c : name) {
    // Without the cast, UTF-8 bytes from 0x80 up could count as negative and be dropped.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
  }
  // Comes after the control characters are gone, as one could stand before a dot. ".." leaves
  // nothing and yields the fallback.
  size_t start = clean.find_first_not_of(". ");
  clean = start == std::string::npos ? "" : clean.substr(start);
  if (clean.size() > 200) {
    // If a three-byte character fills bytes 199 to 201, byte 200 is a continuation, so end steps
    // back to 199 and the whole character goes.
    size_t end = 200;
    while (end > 0 && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80) --end;
    clean.resize(end);
  }
  return clean.empty() ? fallback : clean;
}

void IMWebDownload::removeDownload(const std::string& path) {
  if (path.empty()) return;
  IMTemporaryFiles::release(fs::path(path).parent_path().string());
  std::error_code ec;
  if (!fs::is_directory(path, ec)) fs::remove(path, ec);
  fs::remove(fs::path(path).parent_path(), ec);  // only when empty
}

void IMWebDownload::finished(const std::shared_ptr<NSURL>& location, const std::shared_ptr<NSURLResponse>& response,
                             const NSErrorPtr& error) {
  std::string path;
  auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  // An HTTP error page also arrives as a file without an error, so the status decides.
  const bool ok = !error && location && (!http || (http->statusCode() >= 200 && http->statusCode() < 300));
  if (ok) {
    std::string suggested = fileName_.empty() && response ? response->suggestedFilename() : fileName_;
    const fs::path folder = fs::path(NSTemporaryDirectory()) / NSUUID::UUID()->UUIDString();
    const fs::path target = folder / safeFileName(suggested, "download");
    IMTemporaryFiles::hold(folder.string());  // until removeDownload
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The session deletes its file once this handler returns, so the move happens here. Renaming
    // fails across file systems; the copy then takes over and resets ec.
    if (!ec) fs::rename(location->path(), target, ec);
    if (ec) fs::copy_file(location->path(), target, fs::copy_options::overwrite_existing, ec);
    if (!ec) path = target.string();
    else removeDownload(target.string());
  }
  session_->finishTasksAndInvalidate();
  session_.reset();
  if (done_) done_(path);
}
