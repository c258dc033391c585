#pragma once
// One download a community page asked for: its own session of the default
// configuration, progress shown in the activity display, and the file
// moved into a folder of its own under the temporary folder. The server
// may suggest the file's name (the slot import reads title and parent id
// from it), but only its last component is used, without separators or
// leading dots: no server-chosen name leaves that folder. The folder is
// held (clearing the temporary folder spares it) until removeDownload.
//
//   IMWebDownload::start(request, "", [](const std::string& path) { ... });   // "" on failure
#include <functional>
#include <memory>
#include <string>

#include "platform/net/NSURLRequest.h"
#include "platform/net/NSURLSessionDelegate.h"

class NSURLSession;

class IMWebDownload : public NSURLSessionDelegate, public std::enable_shared_from_this<IMWebDownload> {
 public:
  // The downloaded file's path, or "" after a failure (no connection, a
  // status that is not 2xx, a file that could not be moved).
  using Done = std::function<void(const std::string& path)>;

  // `fileName` "": the server's suggested name, else the address's last
  // component. `done` runs on the main queue. The activity display shows
  // progress while the total is known.
  static void start(const NSURLRequest& request, const std::string& fileName, Done done);

  // A name that stays inside one folder: the last component after any "/"
  // or "\", control characters dropped, leading dots and spaces removed,
  // at most 200 bytes (never cutting a character); `fallback` when nothing is left.
  static std::string safeFileName(const std::string& suggested, const std::string& fallback);
  // Removes the file (when it is not a folder) and its folder when empty,
  // and releases the folder's hold.
  static void removeDownload(const std::string& path);

  void didWriteData(NSURLSession&, NSURLSessionDownloadTask&, int64_t bytesWritten, int64_t totalBytesWritten,
                    int64_t totalBytesExpectedToWrite) override;

 private:
  void finished(const std::shared_ptr<NSURL>& location, const std::shared_ptr<NSURLResponse>& response,
                const NSErrorPtr& error);

  std::string fileName_;
  Done done_;
  std::shared_ptr<NSURLSession> session_;
};
