// The capture manager: one per process. The record grows in memory while
// the capture runs and becomes the document at stop, written next to its
// final path and renamed into place.
#include "platform/metal/MTLCaptureManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/base/im_log.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLCommandBuffer.h"
#include "platform/metal/MTLDevice.h"
#include "platform/metal/MTLTexture.h"

namespace {

bool captureSomethingAt(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the folder of `path` exists and takes new files.
bool captureFolderTakesFiles(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

MTLCaptureManager& MTLCaptureManager::sharedCaptureManager() {
  static MTLCaptureManager manager;
  return manager;
}

bool MTLCaptureManager::startCaptureWithDescriptor(const MTLCaptureDescriptor& descriptor, MTLError* error) {
  auto fail = [error](const char* why) {
    if (error) error->description = why;
    return false;
  };
  std::lock_guard<std::mutex> lock(mutex_);
  if (capturing_.load()) return fail("a capture is already in progress");
  if (!descriptor.captureObject) return fail("the capture descriptor names no device");
  if (!supportsDestination(descriptor.destination)) return fail("the capture destination is not supported");
  if (descriptor.outputURL.empty()) return fail("the GPU trace document has no output path");
  if (captureSomethingAt(descriptor.outputURL)) return fail("a file already exists at the GPU trace document's path");
  if (!captureFolderTakesFiles(descriptor.outputURL)) return fail("the GPU trace document cannot be written there");
  device_ = descriptor.captureObject;
  path_ = descriptor.outputURL;
  body_.clear();
  commandBuffers_ = passes_ = draws_ = dispatches_ = copies_ = presents_ = 0;
  if (error) error->description.clear();
  capturing_.store(true, std::memory_order_release);
  return true;
}

void MTLCaptureManager::recordCommandBuffer(const MTLCommandBuffer& commandBuffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!capturing_.load() || commandBuffer.commandQueue()->device() != device_) return;
  ++commandBuffers_;
  char head[512];
  std::snprintf(head, sizeof head, "\ncommand buffer %zu \"%s\" on queue \"%s\"\n", commandBuffers_,
                commandBuffer.label().empty() ? "unlabelled" : commandBuffer.label().c_str(),
                commandBuffer.commandQueue()->label().empty() ? "unlabelled"
                                                              : commandBuffer.commandQueue()->label().c_str());
  body_ += head;
  for (const std::string& group : commandBuffer.debugGroups()) body_ += "  debug group \"" + group + "\"\n";
  const MTLCapturedWork& work = commandBuffer.capturedWork();
  body_ += work.lines;
  passes_ += work.passes;
  draws_ += work.draws;
  dispatches_ += work.dispatches;
  copies_ += work.copies;
  for (const auto& drawable : commandBuffer.drawables()) {
    ++presents_;
    const auto& t = drawable->texture();
    body_ += "  present drawable " + std::to_string(drawable->drawableID()) + ": " + std::to_string(t->width()) +
             " x " + std::to_string(t->height()) + "\n";
  }
}

void MTLCaptureManager::stopCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!capturing_.load()) return;
  capturing_.store(false, std::memory_order_release);
  char head[512];
  std::snprintf(head, sizeof head,
                "GPU trace of %s\n%zu command buffers, %zu passes, %zu draws, %zu dispatches, %zu copies, "
                "%zu presents\n",
                device_->name().c_str(), commandBuffers_, passes_, draws_, dispatches_, copies_, presents_);
  const std::string scratch = path_ + ".part";
  std::FILE* f = std::fopen(scratch.c_str(), "wb");
  bool written = f && std::fputs(head, f) >= 0 && std::fwrite(body_.data(), 1, body_.size(), f) == body_.size();
  if (f && std::fclose(f) != 0) written = false;
  if (!written || std::rename(scratch.c_str(), path_.c_str()) != 0) {
    im_log("Failed to write the GPU trace document %s", path_.c_str());
    std::remove(scratch.c_str());
  }
  device_.reset();
  body_.clear();
  body_.shrink_to_fit();
}
