#pragma once
// The file browser's thumbnails of drawings: the picture every document
// stores, scaled to fit the size asked for and never enlarged. Nothing but
// that stored picture is read (never the layers) and nothing is written.
//
// A stored picture whose header declares more than kMaxThumbnailPixels
// pixels gives no thumbnail, without being decoded: a thumbnail is small,
// and a hostile document must not make the browser's helper allocate
// gigabytes.
#include <cstdint>

#include "platform/uikit/QLThumbnailProvider.h"

class ThumbnailProvider : public QLThumbnailProvider {
 public:
  static constexpr uint64_t kMaxThumbnailPixels = uint64_t(4096) * 4096;

  // Answers on the calling thread, exactly once, with a reply or none;
  // the error is always nil.
  void provideThumbnailForFileRequest(const QLFileThumbnailRequest& request, CompletionHandler handler) override;
};
