#pragma once
// GPU capture. While a capture of the device runs, every command buffer
// committed on it is recorded pass by pass (attachments, draws with their
// pipelines, dispatches, copies, presents); stopping writes the whole
// record as a GPU trace document, a text file a person reads (its lines
// are described in docs/metal.md). The document is written at stop, like
// the platform's, so a capture that is never stopped leaves no file.
// There are no developer tools to hand a capture to on this platform.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/metal/metal_types.h"

class MTLDevice;
class MTLCommandBuffer;

enum MTLCaptureDestination : uint32_t {
  MTLCaptureDestinationDeveloperTools = 1,
  MTLCaptureDestinationGPUTraceDocument = 2,
};

struct MTLCaptureDescriptor {
  // What to capture: the device (the only capture object here).
  std::shared_ptr<MTLDevice> captureObject;
  MTLCaptureDestination destination = MTLCaptureDestinationDeveloperTools;
  // The document's file path (for a GPU trace document).
  std::string outputURL;
};

class MTLCaptureManager {
 public:
  static MTLCaptureManager& sharedCaptureManager();

  bool supportsDestination(MTLCaptureDestination destination) const {
    return destination == MTLCaptureDestinationGPUTraceDocument;
  }
  // Starts capturing. False, with `error` saying why, when a capture runs
  // already, the descriptor names no device or an unsupported
  // destination, or something exists at the output path already or its
  // folder cannot take a file.
  bool startCaptureWithDescriptor(const MTLCaptureDescriptor& descriptor, MTLError* error);
  // Ends the capture and writes its document (a failure to write is
  // logged); nothing when no capture runs.
  void stopCapture();
  bool isCapturing() const { return capturing_.load(std::memory_order_acquire); }

  // ---- for command buffers ----
  // Adds a committed command buffer of the captured device to the record.
  void recordCommandBuffer(const MTLCommandBuffer& commandBuffer);

 private:
  MTLCaptureManager() = default;

  std::atomic<bool> capturing_{false};
  std::mutex mutex_;
  std::shared_ptr<MTLDevice> device_;
  std::string path_, body_;
  size_t commandBuffers_ = 0, passes_ = 0, draws_ = 0, dispatches_ = 0, copies_ = 0,
         presents_ = 0;
};
