// Fuzz target: the stream service's create reply as the live stream reads
// it — the server, ports and token — and the header map and "init" chunk
// built from it, whose MessagePack must unpack whole.
#include <msgpack.h>

#include <cstddef>
#include <cstdint>

#include "live/LiveStreamChunks.h"
#include "live/LiveStreamOutput.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSAny reply = NSJSONSerialization::JSONObjectWithData(NSAny::data(data, size), 0, nullptr);
  const StreamServerReply r = StreamServerReply::read(reply);
  IM_ASSERT(r.host.size() <= r.server.size() && r.host.find(':') == std::string::npos);
  const std::vector<uint8_t> map = stream_msgpack(reply);
  msgpack_unpacked u;
  msgpack_unpacked_init(&u);
  size_t offset = 0;
  IM_ASSERT(msgpack_unpack_next(&u, reinterpret_cast<const char*>(map.data()), map.size(), &offset) ==
                MSGPACK_UNPACK_SUCCESS &&
            offset == map.size());
  msgpack_unpacked_destroy(&u);
  const NSAny json = NSJSONSerialization::dataWithJSONObject(reply, 0);
  std::vector<uint8_t> chunk;
  stream_chunk_append(chunk, kStreamChunkInit, json.bytes().data(), json.bytes().size());
  IM_ASSERT(chunk.size() == 8 + json.bytes().size());
  return 0;
}
