#pragma once
// The community service's base address, the one setting every address of
// the service is built from: "https://" and the community app host, no
// trailing "/". Tests (and programs a test starts, through
// $INKMOOR_COMMUNITY_URL) point it at a fake service on 127.0.0.1.
//
//   community_base_address() + "/me?format=json"
#include <string>

// The default: the service's own app host.
inline constexpr const char* kCommunityDefaultBaseAddress = "https://app.inkmoor.app";

// The address set by community_set_base_address, else $INKMOOR_COMMUNITY_URL,
// else the default; a trailing "/" is dropped.
std::string community_base_address();
// "" goes back to the environment and the default. Safe from any thread.
void community_set_base_address(std::string address);
// The host of the base address ("app.inkmoor.app", "127.0.0.1").
std::string community_app_host();

// The storage folder the layouts sync reads "sync/2.11.0.6/layouts.zip"
// from: the one set by community_set_storage_folder, else
// $INKMOOR_STORAGE_URL, else the default; a trailing "/" is dropped.
inline constexpr const char* kCommunityDefaultStorageFolder = "https://storage.inkmoor.app/static";
std::string community_storage_folder();
// "" goes back to the environment and the default. Safe from any thread.
void community_set_storage_folder(std::string folder);

// The service's other host names, deployment settings like the base
// address: the two hosts of the earlier deployment that device
// authentication and sign-out still answer (the first matched exactly, the
// second as the end of a host), the web domain the app and www hosts share,
// the two hosts that serve the community's pictures, and the store's web
// host (its "/us/app/…/id<number>" pages are store links).
struct CommunityHosts {
  std::string olderHost = "sketch.inkmoor.net";
  std::string olderHostSuffix = "inkmoor-legacy.com";
  std::string webDomain = "inkmoor.app";
  std::string imageHosts[2] = {"images.inkmoor-cdn.net", "img.inkmoor.app"};
  std::string storeWebHost = "apps.apple.com";
};
CommunityHosts community_hosts();
// Replaces them all (tests); CommunityHosts{} restores the defaults.
void community_set_hosts(CommunityHosts hosts);

// The community's www host with its scheme ("https://www.inkmoor.app", the
// help pages live there): the address set by community_set_www_address,
// else $INKMOOR_COMMUNITY_WWW_URL, else the default; a trailing "/" is dropped.
inline constexpr const char* kCommunityDefaultWwwAddress = "https://www.inkmoor.app";
std::string community_www_address();
// "" goes back to the environment and the default. Safe from any thread.
void community_set_www_address(std::string address);
