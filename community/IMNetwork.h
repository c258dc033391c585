#pragma once
// The community client: every exchange with the community service
// (IMNetworkRequests.cpp, over the JSON session IMApiV2 and the form
// session IMApiLegacy), the addresses of the service
// (IMNetworkAddresses.cpp; every host is a setting,
// util/community_address.h), the image-host address rules pictures are
// sized with (IMNetwork.cpp), the lookup of resources by file name
// (IMNetworkResources.cpp), the identity exchanges (IMNetworkIdentity.cpp)
// and the signed-in user's information (IMNetworkUser.cpp).
//
// Completions run on the main thread and receive the parsed JSON reply (a
// dictionary or an array) or nil on any failure; the upload alone gets
// {"message": error text}. A request the service redirects to its
// device-authentication address is answered once and sent again; the
// caller hears only the last attempt.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "community/IMNetworkUpload.h"
#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_url.h"
#include "platform/net/MultipartFormData.h"
#include "platform/net/NSURLSessionTask.h"

// Posted (no object) when a layouts sync emptied the resource cache, then
// when the new synced layouts file is in place.
inline constexpr const char* IMAppResourcesChangedNotification = "IMAppResourcesChangedNotification";
inline constexpr const char* IMNetworkSyncedLayouts = "IMNetworkSyncedLayouts";

class IMNetwork {
 public:
  using JsonBlock = std::function<void(const NSAny& reply)>;
  using ProgressBlock = std::function<void(float fraction)>;
  using BodyBlock = std::function<void(MultipartFormData& form)>;

  // --- Requests (IMNetworkRequests.cpp) ---
  // POST of `params` as JSON to `path` under the API base ("auth").
  static void serverApiV2(const std::string& path, const NSAny& params, JsonBlock block);
  // Form-encoded POST to an absolute address.
  static void postTo(const std::string& address, const NSAny& params, JsonBlock block);
  // GET of an absolute address.
  static void fetchJson(const std::string& address, JsonBlock block);
  // Multipart POST: `params` as fields, then the parts `body` appends;
  // `progress` (fraction of the upload sent) runs off the main thread.
  // The reply, or {"message": error text} on failure. The request alone
  // has a 600-second time-out. The handle follows re-sent attempts.
  static std::shared_ptr<IMNetworkUpload> postTo(const std::string& address, const NSAny& params, BodyBlock body,
                                                 ProgressBlock progress, JsonBlock block);
  // GET into "imn_dl_<UUID>" in the temporary folder: its path, or nil
  // (no file is left then). Progress runs on the main thread. No
  // device-authentication answer: a redirected download fails.
  static std::shared_ptr<NSURLSessionDownloadTask> download(const std::string& address, ProgressBlock progress,
                                                            JsonBlock complete);

  // --- Addresses (IMNetworkAddresses.cpp) ---
  // The app base address followed by `path` ("/me?format=json").
  static std::string urlStringWithPath(const std::string& path);
  // The same as an address; null when the text is none.
  static std::shared_ptr<NSURL> urlWithPath(const std::string& path);
  // Percent-escaped UTF-8: only letters, digits and "-._~" stay.
  static std::string urlEncode(const std::string& text);
  // The host contains the community web domain, or the address is an
  // image-host address.
  static bool isInkmoorUrl(const std::shared_ptr<NSURL>& url);
  // "IM<short version>(<model>;<system name>;<system version>)".
  static std::string getUserAgent();
  // The dotted IPv4 address of the Wi-Fi interface, "0.0.0.0" without one.
  static std::string ipAddress();
  // Whether the internet is reachable now.
  static bool networkAvailable();

  // True when the address's host contains the name of either image host.
  static bool isImageUrl(std::string_view url);
  // An image-host address without its size suffix ("=s<n>" or "=s<n>-c" at
  // the end), "http" made "https"; nothing for other addresses.
  static std::optional<std::string> baseImageUrlFrom(std::string_view url);
  // The base address sized to `points` times the main screen's scale; other
  // addresses unchanged.
  static std::string imageUrlSizedTo(std::string_view url, int points);
  // The same, cropped square ("-c").
  static std::string imageUrlCroppedTo(std::string_view url, int points);
  // Lets card expressions' "size" and "crop" filters use these rules.
  static void installCardExpressionResizer();

  // --- Resources by file name ("PanelStroke.json", "WebShare.html") ---
  // Looked up in the memory cache, then the synced layouts zip, then the
  // "layouts.zip" of the bundle, then a loose file of the bundle; each
  // result is cached under the name. JSON: a dictionary or array, or nil
  // (the cache answers only dictionaries). Text: UTF-8, or nil. The first
  // lookup of the process starts the layouts sync, whose success empties
  // the cache and posts IMAppResourcesChangedNotification.
  static NSAny resourceJsonNamed(const std::string& name);
  static NSAny resourceStringNamed(const std::string& name);
  // Library/Caches/layouts<short version>.zip: each version has its own.
  static std::string localLayoutsFilepath();
  // Fetches the storage folder's layouts zip (nothing when offline) and,
  // when it opens as a zip holding layouts, renames it over the synced
  // file in one step; anything else leaves that file as it was. After an
  // install `block` (may be null) runs, then IMNetworkSyncedLayouts is
  // posted.
  static void syncAppLayoutsWithBlock(std::function<void()> block);
  // Empties the resource cache (memory warnings, new layouts); starts no sync.
  static void clearMemory();
  // Forgets the cache and that a sync was started: the next lookup is the
  // process's first again (tests).
  static void forgetResources();
  // Lets card pages find their layouts through resourceJsonNamed, and the
  // screens below the community client their templates through
  // resourceStringNamed.
  static void installResourceLookup();

  // --- The identity (IMNetworkIdentity.cpp) ---
  // Answers a bare challenge: the stored user and code, or nil and nil.
  static void authenticateWithChallenge(const std::string& challenge,
                                        std::function<void(const NSAny& user, const NSAny& code)> block);
  // Signs in with an Apple ID (e-mail may be nil): success and whether the
  // service made a new account.
  static void signInWithAppleId(const std::string& appleId, const NSAny& email,
                                std::function<void(bool success, bool isNew)> block);
  // Links the signed-in user to an Apple ID: the reply's "msg", or nil.
  // Without a user (id 0 even after the user information was fetched)
  // nothing is sent and the answer is nil.
  static void linkToAppleId(const std::string& appleId, const NSAny& email, JsonBlock block);
  // Signs out: the service's fresh anonymous identity is kept and the
  // site's cookies removed. On failure only a log line; `block` is not called.
  static void logout(std::function<void()> block);
  // Signs in with a Facebook token. On failure only a log line.
  static void loginWithFacebookToken(const std::string& token, std::function<void()> block);
  // The identity as pretty-printed JSON, for diagnostics.
  static std::string getDebugInfo();

  // --- The signed-in user (IMNetworkUser.cpp) ---
  // The user information: the dictionary in memory, else read from the
  // "userInfo" file in the temporary folder (an empty one when missing),
  // then held. Never nil; callers may change it.
  static NSAny currentUserInfo();
  // The "id" of the user information held in memory as an unsigned 64-bit
  // number (0 when it has none); 0 while no user information is held.
  static uint64_t currentUserId();
  // GETs "/me?format=json" and makes its reply (an empty dictionary on
  // failure) the user information, with "canLogin" and "canLogout" added,
  // written to "userInfo". The flag is always false.
  static void fetchUserInfo(std::function<void(const NSAny& info, bool flag)> block);
  // The cached "home" reply at once (when there is one), then the fresh one
  // (or nil): `block` may run twice.
  static void fetchTodaysChallengeInfo(JsonBlock block);
  // Drops the user information held in memory (tests).
  static void forgetUserInfo();
  // Lets the canvas credit the signed-in user in a drawing's statistics.
  static void connectCanvas();
};
