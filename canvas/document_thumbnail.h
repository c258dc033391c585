#pragma once
// The thumbnail member of a single-file document, read without opening the
// document: the serialized directory wrapper (plain, or gzip or zlib
// compressed) is streamed, every member but the thumbnails is skipped
// unread, and memory stays bounded by the thumbnail's own size whatever the
// file declares or inflates to. "thumbnail.png" is preferred when it is
// not empty, else "thumbnail.jpg".
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/ns_any.h"

// Most bytes a document may inflate to (or hold) before reading stops.
inline constexpr uint64_t kDocumentThumbnailMaxStream = uint64_t(1) << 31;
// Largest thumbnail member read.
inline constexpr uint32_t kDocumentThumbnailMaxMember = uint32_t(64) << 20;

// The thumbnail's encoded bytes; empty when there is none or the file is
// not a single-file document. `maxStream` 0 means kDocumentThumbnailMaxStream.
NSBytes document_thumbnail_read_file(const std::string& path, uint64_t maxStream = 0);
NSBytes document_thumbnail_read_bytes(const uint8_t* data, size_t size, uint64_t maxStream = 0);
