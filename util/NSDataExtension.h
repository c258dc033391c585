#pragma once
// Gzip additions to the platform's data (NSDataExtension): compress as a
// gzip stream, and expand a gzip or zlib stream.
#include "platform/foundation/ns_any.h"

// The data compressed as gzip (default level); empty data comes back as
// the same object; nil when the compressor cannot start.
NSData gzipDeflate(const NSData& data);
// The data expanded from gzip or zlib form (detected from the header);
// empty data comes back as the same object; nil unless the input holds a
// complete, valid stream.
NSData gzipInflate(const NSData& data);
