#pragma once
// Command messages: one flatbuffers root table sk::Message carrying one member
// of the union sk::MessageData (generated from sk/sk_message.fbs).
//
// Undo ids: bits 63..32 the issuing device's server frame number, 31..16 the
// participant id, 15..0 the device's per-frame command counter.
#include <cstddef>
#include <cstdint>

#include "sk/sk_message_generated.h"

// Participant id; 0 is the host, (sk_client_id_t)-1 a device still joining.
using sk_client_id_t = uint16_t;

// Whether commands of this member type are undoable (types 5 to 16 and 18).
// Asking about type 0 or an unknown type is a programming error.
bool sk__msg_is_undoable(int type);

uint64_t sk__msg_make_undo_id(uint32_t frame, sk_client_id_t client, uint16_t counter);

// Name of a member type for logs: "NONE", "welcome" ... "clientStrokeMove";
// the empty string for any other value.
const char* sk__msg_type_name(int type);

// Verifies received bytes as one sk::Message: the flatbuffers verifier (depth
// 64, at most 1,000,000 tables, alignment checked) plus the union tags, which
// must name known members (data type up to 32, texture up to 3, shape up to
// 4). Type 0 and absent members pass. The bytes may lie anywhere in memory;
// readers must hold them 8-byte aligned (as a std::vector does).
bool sk__msg_verify(const uint8_t* bytes, size_t length);

// Finishes a message in the builder around a member table already built in it.
void sk__msg_finish(flatbuffers::FlatBufferBuilder& builder, sk_client_id_t client_id,
                    sk::MessageData type, flatbuffers::Offset<void> data, double time,
                    uint64_t undo_id);
