// The slot registers itself as the provided object; the preview reads the
// thumbnail each time it is asked (nil when there is none, never an error).
#include "gallery/SkSlotItemProvider.h"

#include "documents/Slot.h"
#include "platform/uikit/UIImage.h"

SkSlotItemProvider::SkSlotItemProvider(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {
  registerObject(slot_, NSItemProviderRepresentationVisibilityAll);
  const auto title = slot_->title();
  setSuggestedName(title.isString() ? title.string() : "");
  std::weak_ptr<Slot> weak = slot_;
  setPreviewImageHandler([weak](ImageCompletion completion) {
    auto slot = weak.lock();
    auto data = slot ? slot->loadThumbnail() : NSAny();
    completion(data.isData() ? UIImage::imageWithData(data) : nullptr, nullptr);
  });
}
