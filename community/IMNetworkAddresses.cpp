// Addresses of the community service. Every host comes from the settings
// (util/community_address.h), read on each call, so a test that points the
// client at a fake service is heard at once.
#include "community/IMNetwork.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_string.h"
#include "platform/net/NetworkReachability.h"
#include "platform/net/net_interfaces.h"
#include "platform/uikit/UIDevice.h"
#include "util/community_address.h"

std::string IMNetwork::urlStringWithPath(const std::string& path) { return community_base_address() + path; }

std::shared_ptr<NSURL> IMNetwork::urlWithPath(const std::string& path) {
  return NSURL::URLWithString(urlStringWithPath(path));
}

std::string IMNetwork::urlEncode(const std::string& text) { return ns_percent_encode(text, "-._~"); }

bool IMNetwork::isInkmoorUrl(const std::shared_ptr<NSURL>& url) {
  if (!url) return false;
  const std::string domain = community_hosts().webDomain;
  if (!domain.empty() && url->host().find(domain) != std::string::npos) return true;
  return isImageUrl(url->absoluteString());
}

std::string IMNetwork::getUserAgent() {
  auto device = UIDevice::currentDevice();
  const std::string version = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString").string();
  return "IM" + version + "(" + device->model() + ";" + device->systemName() + ";" + device->systemVersion() + ")";
}

std::string IMNetwork::ipAddress() {
  const std::string name = net_wifi_interface();
  return name.empty() ? "0.0.0.0" : net_interface_ipv4_address(name);
}

bool IMNetwork::networkAvailable() { return NetworkReachability::reachabilityForInternetConnection()->isReachable(); }
