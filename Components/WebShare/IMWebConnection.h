#pragma once
// The web share's connection class: it answers only its own routes. The
// request path is decoded and resolved first; a path that would leave the
// private documents folder (and "/" itself) is the index page, never a
// file. Under the folder, "/favicon.ico" is a redirect to the community's
// icon, a path holding "/thumb/<uuid>.<any>" a sketch's thumbnail and one
// holding "/slot/<uuid>.<any>" the sketch as a single-file document;
// everything else is 404: the library's own files are never served.
//
// Library reads (the index list, slot lookups) run on the main queue; the
// rest of a body is made on the background queue, and at most
// kConcurrentExports documents are written at once (the rest wait).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HTTPConnection.h"

// Posted on the main queue for every request, with "Serving <name>..." as
// its object.
inline constexpr const char* IMWifiStatusNotification = "IMWifiStatusNotification";

class IMWebConnection : public HTTPConnection {
 public:
  static constexpr long kConcurrentExports = 3;

  struct Route {
    enum Kind { kIndex, kFavicon, kThumbnail, kSlot, kNotFound };
    Kind kind = kIndex;
    std::string uuid;      // thumbnails and slots: the text after the marker, without its extension
    std::string relative;  // the path under the document root ("" for the index)
  };

  // The method is not looked at.
  std::shared_ptr<HTTPResponse> httpResponseForMethod(const std::string& method, const std::string& path) override;
  // Which route the request path takes under this connection's root.
  Route routeForPath(const std::string& path) const;

  // The page template filled with one slot template per (id, title), both
  // HTML-escaped; an empty title shows "Untitled".
  static std::string indexPage(const std::vector<std::pair<std::string, std::string>>& sketches);
};
