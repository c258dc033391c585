// Fuzz target: reply bodies of the community service as the client reads
// them — parsed once, then read as an identity, as the continuation of a
// device-authentication answer (whose text is parsed as an address), and
// as user information, which is written back the way the client caches it.
#include <cstddef>
#include <cstdint>

#include "community/IMNetworkReply.h"
#include "community/URLParser.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSAny reply = IMNetworkReply::parse(NSAny::data(data, size));
  IM_ASSERT(reply.isNil() || reply.isDictionary() || reply.isArray());
  if (IMNetworkReply::identity(reply)) IM_ASSERT(reply.isDictionary());
  (void)IMNetworkReply::mirrorsToICloud(reply);
  const NSAny next = IMNetworkReply::continuation(reply, NSAny("/x"));
  if (next.isString()) URLParser parser(next.string());
  const NSAny info = IMNetworkReply::userInfo(reply);
  IM_ASSERT(info.isDictionary() && info["canLogin"].isNumber() && info["canLogout"].isNumber());
  (void)NSJSONSerialization::dataWithJSONObject(info);
  return 0;
}
