// The service picks what it lists by the query, so it is built in one place.
#include "community/CommunityListAddress.h"

#include "community/IMNetwork.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIDevice.h"

std::string communityListAddress(const std::string& path) {
  const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  auto bundle = NSBundle::mainBundle();
  return IMNetwork::urlStringWithPath(path) + (pad ? "?device=ipad" : "?device=ipod") + "&version=" +
         bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue() +
         "&build=" + bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
}
