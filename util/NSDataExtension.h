#pragma once
// Gzip additions to the platform's data (NSDataExtension): compress as a
// gzip stream, and expand a gzip or zlib stream.
#include <cstdint>

#include "platform/foundation/ns_any.h"

// The data compressed as gzip (default level); empty data comes back as
// the same object; nil when the compressor cannot start.
NSData gzipDeflate(const NSData& data);
// The data expanded from gzip or zlib form (detected from the header);
// empty data comes back as the same object; nil unless the input holds a
// complete, valid stream.
NSData gzipInflate(const NSData& data);
// The same, but nil as soon as the output would pass `limit` bytes: memory
// grows with the bytes produced (by half again at a time), never ahead of
// the limit, so a small hostile stream cannot claim more than that.
NSData gzipInflate(const NSData& data, uint64_t limit);
