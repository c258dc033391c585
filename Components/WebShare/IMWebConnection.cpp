// Route choice runs on the connection's queue; the three bodies are built
// by IMWebAsyncResponse blocks, which hop to the main queue (synchronously)
// only to read the library, never holding the main queue while they read
// or write files.
#include "Components/WebShare/IMWebConnection.h"

#include <fstream>
#include <iterator>

#include "Components/WebShare/IMWebAsyncResponse.h"
#include "Components/WebShare/IMWebShare.h"
#include "util/IMTemporaryFiles.h"
#include "documents/SketchSaveSlots.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/net/HTTPDataResponse.h"
#include "platform/net/http_path.h"
#include "util/community_address.h"
#include "util/html_text.h"

namespace {

// A file that can't be opened yields no bytes, so a missing thumbnail gives an empty body rather
// than an error.
NSBytes readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return NSBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folder of the sketch with that uuid, read on the main queue; "" when
// there is none.
std::string sketchFolder(const std::string& uuid) {
  // The result is captured by reference, which works because dispatch_sync returns only after the
  // lambda has run. The same wait would deadlock if this were called on the main queue, so it
  // belongs in the background blocks.
  std::string folder;
  dispatch_sync(dispatch_get_main_queue(), [&] {
    auto slot = SketchSaveSlots::sharedSlots()->slotWithId(uuid);
    // An unknown uuid, a slot whose folder() is set or one without a valid uuid leaves the result
    // empty, which both fill functions take as nothing to serve.
    if (slot && !slot->folder() && slot->hasValidUuid()) folder = slot->path();
  });
  return folder;
}

std::vector<std::pair<std::string, std::string>> listSketches() {
  std::vector<std::pair<std::string, std::string>> sketches;
  // Only copied strings leave the main queue; the slots themselves are not touched afterwards. A
  // title that isn't a string becomes empty, and indexPage() then shows its placeholder.
  dispatch_sync(dispatch_get_main_queue(), [&] {
    for (const auto& slot : SketchSaveSlots::queryAllSketchSlots())
      sketches.emplace_back(slot->uuid(), slot->title().isString() ? slot->title().string() : std::string());
  });
  return sketches;
}

dispatch_semaphore_t exportSlots() {
  // One semaphore serves every connection in the process, so the limit covers all browsers
  // together and not each one separately.
  static const dispatch_semaphore_t slots = dispatch_semaphore_create(IMWebConnection::kConcurrentExports);
  return slots;
}

void fillThumbnail(const std::string& uuid, NSBytes& data) {
  const std::string folder = sketchFolder(uuid);
  if (!folder.empty()) data = readWholeFile(folder + "/thumbnail.jpg");
}

// Writes the sketch to its temporary file and reads that back as the body. The file is not deleted
// here: the response knows the same path and removes it on close. If the lookup or the export
// fails, the body stays empty.
void fillDocument(const std::string& uuid, const std::string& file, NSBytes& data) {
  const std::string folder = sketchFolder(uuid);
  if (folder.empty()) return;
  // The hold is taken before the wait and lasts to the end of the function, so it spans the
  // queueing, the export and the read.
  IMTemporaryFileHold hold(file);
  // The lookup comes first, so an unknown sketch never takes a place. With three exports under
  // way, a fourth background thread blocks here until one of them signals, which happens only
  // after its file has been read back.
  dispatch_semaphore_wait(exportSlots(), DISPATCH_TIME_FOREVER);
  if (Slot::exportInkmoorFolder(folder, file, nullptr) > 0) data = readWholeFile(file);
  dispatch_semaphore_signal(exportSlots());
}

}  // namespace

IMWebConnection::Route IMWebConnection::routeForPath(const std::string& path) const {
  const auto file = filePathForURI(path);
  // The default Route is the index, so a path that can't be resolved, lies outside the root or is
  // the root itself ends there.
  if (!file || !http_path_is_inside(*file, documentRoot()) || *file == documentRoot()) return {};
  // From here on the answer is kNotFound unless a rule below matches. With root "/docs", the file
  // "/docs/thumb/AB.jpg" gives the relative path "/thumb/AB.jpg".
  Route route{Route::kNotFound, "", file->substr(documentRoot().size())};
  if (route.relative == "/favicon.ico") {
    route.kind = Route::kFavicon;
    return route;
  }
  // The order matters: a path holding both markers counts as a thumbnail.
  for (const auto& [marker, kind] : {std::pair{"/thumb/", Route::kThumbnail}, std::pair{"/slot/", Route::kSlot}}) {
    const size_t at = route.relative.find(marker);
    if (at == std::string::npos) continue;
    route.kind = kind;
    // For "/thumb/AB.jpg" the marker is found at 0 and is 7 characters long, so "AB.jpg" is cut
    // out and the uuid becomes "AB". The text serves only as a lookup key; the folder that is read
    // comes from the slot found.
    route.uuid = NSString::stringByDeletingPathExtension(route.relative.substr(at + std::string(marker).size()));
    return route;
  }
  return route;
}

std::shared_ptr<HTTPResponse> IMWebConnection::httpResponseForMethod(const std::string&, const std::string& path) {
  const Route route = routeForPath(path);
  const std::string name = NSString::lastPathComponent(route.relative.empty() ? "/" : route.relative);
  // Posted before the route is acted on, so the status line also names requests that end in 404.
  // The index has an empty relative path and is shown as "/".
  NSNotificationCenter::defaultCenter()->postNotificationNameOnMainQueue(IMWifiStatusNotification,
                                                                         NSAny("Serving " + name + "..."));
  auto self = std::static_pointer_cast<HTTPConnection>(shared_from_this());
  switch (route.kind) {
    case Route::kFavicon:
      return redirectResponse(community_base_address() + "/favicon.ico");
    case Route::kThumbnail: {
      auto response = IMWebAsyncResponse::initWithConnection(
          self, [uuid = route.uuid](NSBytes& data) { fillThumbnail(uuid, data); });
      response->setContentType("image/jpeg");
      return response;
    }
    case Route::kSlot: {
      // A file of its own for every download, so that two downloads of one
      // sketch never share (or delete) each other's.
      const std::string file = NSTemporaryDirectory() + "webshare-" + NSUUID::UUID()->UUIDString() + ".inkmoor";
      // The block gets its own copies of the uuid and path because it runs after this method has
      // returned.
      auto response = IMWebAsyncResponse::initWithConnection(
          self, [uuid = route.uuid, file](NSBytes& data) { fillDocument(uuid, file, data); });
      // The block may already be running, but its finish must wait its turn on the connection's
      // queue, so the name is set before finished() can look at it.
      response->setTempFilename(file);
      response->setContentType("application/octet-stream");
      return response;
    }
    case Route::kNotFound:
      return HTTPDataResponse::errorWithStatus(404);
    case Route::kIndex:
      break;
  }
  // The library is listed inside the block and not here, so the connection's queue never waits for
  // the main queue.
  auto response = IMWebAsyncResponse::initWithConnection(self, [](NSBytes& data) {
    const std::string page = indexPage(listSketches());
    data.assign(page.begin(), page.end());
  });
  response->setContentType("text/html; charset=utf-8");
  return response;
}

std::string IMWebConnection::indexPage(const std::vector<std::pair<std::string, std::string>>& sketches) {
  const std::string slotTemplate = IMWebShare::slotTemplate();
  std::string slots;
  for (const auto& [uuid, title] : sketches) {
    std::string slot = slotTemplate;
    html_template_fill(slot, NSAny::dictionary({{"id", html_escape(uuid)},
                                                {"title", html_escape(title.empty() ? "Untitled" : title)}}));
    slots += slot;
  }
  std::string page = IMWebShare::pageTemplate();
  // The rows go in as finished HTML. Their values were escaped one by one above, and escaping here
  // would turn the markup into visible text.
  html_template_fill(page, NSAny::dictionary({{"slots", slots}}));
  return page;
}
