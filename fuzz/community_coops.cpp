// Fuzz target: the co-ops list reply, parsed as the client parses replies
// and read into sections and items: never more sections than the reply
// lists.
#include <cstddef>
#include <cstdint>

#include "community/CoOpInfo.h"
#include "community/IMNetworkReply.h"
#include "platform/base/im_assert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSAny reply = IMNetworkReply::parse(NSAny::data(data, size));
  auto sections = co_op_sections_from_reply(reply);
  if (sections) IM_ASSERT(reply.isDictionary() && reply["sections"].isArray());
  if (!sections) return 0;
  IM_ASSERT(sections->size() <= reply["sections"].count());
  for (const auto& section : *sections) IM_ASSERT(section != nullptr);
  return 0;
}
