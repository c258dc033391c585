#pragma once
// Gzip additions to the platform's data (NSDataExtension): compress as a
// gzip stream, and expand a gzip or zlib stream.
#include <cstddef>

#include "platform/foundation/ns_any.h"

// The data compressed as gzip (default level); empty data comes back as
// the same object; nil when the compressor cannot start.
NSData gzipDeflate(const NSData& data);
// The most gzipInflate produces unless its caller says otherwise.
inline constexpr size_t kGzipInflateDefaultMaxLength = size_t(256) << 20;
// The cap for readers of documents and thumbnails, whose members are small.
inline constexpr size_t kGzipInflateSmallMaxLength = size_t(32) << 20;

// The data expanded from gzip or zlib form (detected from the header);
// empty data comes back as the same object; nil unless the input holds a
// complete, valid stream that expands to at most maxLength bytes (a stream
// that would expand further is refused without allocating past the cap).
NSData gzipInflate(const NSData& data, size_t maxLength = kGzipInflateDefaultMaxLength);
