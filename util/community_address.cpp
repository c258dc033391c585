// The settings are held behind one lock; the environment is read on
// every call, so a test that sets it in its own process is heard too.
#include "util/community_address.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/ns_url.h"

namespace {

std::mutex g_address_mutex;
std::string g_address;
std::string g_storage_folder;
CommunityHosts g_hosts;

// The address set, else the environment's, else the default; no trailing "/".
std::string setting(const std::string& set, const char* variable, const char* fallback) {
  std::string address;
  {
    std::lock_guard lock(g_address_mutex);
    address = set;
  }
  if (address.empty()) {
    const char* env = std::getenv(variable);
    address = env && *env ? env : fallback;
  }
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

std::string community_base_address() {
  return setting(g_address, "INKMOOR_COMMUNITY_URL", kCommunityDefaultBaseAddress);
}

void community_set_base_address(std::string address) {
  std::lock_guard lock(g_address_mutex);
  g_address = std::move(address);
}

std::string community_storage_folder() {
  return setting(g_storage_folder, "INKMOOR_STORAGE_URL", kCommunityDefaultStorageFolder);
}

void community_set_storage_folder(std::string folder) {
  std::lock_guard lock(g_address_mutex);
  g_storage_folder = std::move(folder);
}

std::string community_app_host() {
  auto url = NSURL::URLWithString(community_base_address());
  return url ? url->host() : std::string();
}

CommunityHosts community_hosts() {
  std::lock_guard lock(g_address_mutex);
  return g_hosts;
}

void community_set_hosts(CommunityHosts hosts) {
  std::lock_guard lock(g_address_mutex);
  g_hosts = std::move(hosts);
}

namespace {
std::string g_www_address;
}  // namespace

std::string community_www_address() {
  std::string address;
  {
    std::lock_guard lock(g_address_mutex);
    address = g_www_address;
  }
  if (address.empty()) {
    const char* env = std::getenv("INKMOOR_COMMUNITY_WWW_URL");
    address = env && *env ? env : kCommunityDefaultWwwAddress;
  }
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

void community_set_www_address(std::string address) {
  std::lock_guard lock(g_address_mutex);
  g_www_address = std::move(address);
}
