// The animated GIF export entry point: the writer runs on a global queue
// of default priority; progress and the one completion go to the main queue
// in order, the completion told whether a file was written.
#include "documents/AnimatedGifWriter.h"
#include "documents/Util.h"
#include "platform/dispatch/dispatch.h"

void Util::writeAnimateGif(std::vector<std::shared_ptr<UIImage>> frames, int fps, bool looping,
                           const std::string& path, std::function<void(float)> progress,
                           std::function<void(bool written)> completion) {
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [frames = std::move(frames), fps, looping, path,
                                                   progress = std::move(progress),
                                                   completion = std::move(completion)] {
    auto report = [&progress](float share) {
      if (progress) dispatch_async(dispatch_get_main_queue(), [progress, share] { progress(share); });
    };
    const bool written = AnimatedGifWriter::write(frames, {fps, looping, -1}, path, report);
    dispatch_async(dispatch_get_main_queue(), [completion, written] {
      if (completion) completion(written);
    });
  });
}
