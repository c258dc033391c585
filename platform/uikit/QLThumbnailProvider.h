#pragma once
// The thumbnail extension point's classes: the request (a file and the
// largest size wanted, in points), the reply (a context size and a block
// that draws into the current context) and the provider base, whose
// completion must be called exactly once, with a reply or with none.
// `ql_thumbnail_main` (QLThumbnailHost.h) plays the system's side.
#include <functional>
#include <memory>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIGeometry.h"

class QLFileThumbnailRequest {
 public:
  QLFileThumbnailRequest(std::shared_ptr<NSURL> fileURL, CGSize maximumSize, CGSize minimumSize = CGSizeZero,
                         CGFloat scale = 1)
      : url_(std::move(fileURL)), maximum_(maximumSize), minimum_(minimumSize), scale_(scale) {}

  const std::shared_ptr<NSURL>& fileURL() const { return url_; }
  CGSize maximumSize() const { return maximum_; }
  CGSize minimumSize() const { return minimum_; }
  CGFloat scale() const { return scale_; }

 private:
  std::shared_ptr<NSURL> url_;
  CGSize maximum_, minimum_;
  CGFloat scale_;
};

class QLThumbnailReply {
 public:
  // Draws into the current context, whose size is the context size;
  // returns whether it drew.
  using DrawingBlock = std::function<bool()>;

  static std::shared_ptr<QLThumbnailReply> replyWithContextSize(CGSize contextSize, DrawingBlock drawingBlock) {
    return std::make_shared<QLThumbnailReply>(contextSize, std::move(drawingBlock));
  }
  QLThumbnailReply(CGSize contextSize, DrawingBlock drawingBlock)
      : size_(contextSize), block_(std::move(drawingBlock)) {}

  CGSize contextSize() const { return size_; }
  const DrawingBlock& drawingBlock() const { return block_; }

 private:
  CGSize size_;
  DrawingBlock block_;
};

class QLThumbnailProvider {
 public:
  using CompletionHandler =
      std::function<void(const std::shared_ptr<QLThumbnailReply>& reply, const NSErrorPtr& error)>;
  virtual ~QLThumbnailProvider() = default;
  // The base answers with no thumbnail.
  virtual void provideThumbnailForFileRequest(const QLFileThumbnailRequest&, CompletionHandler handler) {
    handler(nullptr, nullptr);
  }
};
