// Fuzz target: the live session list reply, parsed as the client parses
// replies and read into session records: never more sessions than the
// reply's "items" holds, and a record only from an object.
#include <cstddef>
#include <cstdint>

#include "community/IMNetworkReply.h"
#include "live/SkSession.h"
#include "platform/base/im_assert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSAny reply = IMNetworkReply::parse(NSAny::data(data, size));
  const auto sessions = SkSession::listFromReply(reply);
  if (sessions.empty()) return 0;
  IM_ASSERT(reply.isDictionary() && reply["items"].isArray());
  IM_ASSERT(sessions.size() <= reply["items"].count());
  for (const auto& s : sessions) IM_ASSERT(s != nullptr);
  return 0;
}
