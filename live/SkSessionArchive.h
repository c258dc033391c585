#pragma once
// The bytes of a live session's file: the regular-file entries of a directory
// container as a zip archive of stored (uncompressed) members, in name order,
// so that unzip and any zip reader list and read them. The tiles it holds are
// raw pixels that deflate hardly shrinks, and a stored member is a plain copy.
#include <cstdint>

#include "platform/foundation/ns_any.h"

class NSFileWrapper;

// Nil when the container is not a directory or does not fit a plain zip
// (65,535 members, 4 GiB).
NSAny sk_session_archive(const NSFileWrapper& directory);
