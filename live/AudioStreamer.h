#pragma once
// Live audio of a stream: the microphone in pieces of a set duration, each
// encoded as AAC in M4A on the "audio_encoder" queue (one at a time, so
// pieces arrive in order) and handed to the data block on the main queue
// with the host time of its first sample. The audio thread only copies a
// filled buffer and gives it straight back to the queue.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/ns_any.h"
#include "platform/media/AudioQueue.h"

class NSOperationQueue;

class AudioStreamer : public std::enable_shared_from_this<AudioStreamer> {
 public:
  // (M4A piece, host time in ticks of its first sample, 0 when unknown)
  using DataBlock = std::function<void(const NSBytes& m4a, double hostTime)>;

  AudioStreamer() = default;
  ~AudioStreamer();
  AudioStreamer(const AudioStreamer&) = delete;
  AudioStreamer& operator=(const AudioStreamer&) = delete;

  // Starts capturing in buffers of `seconds`, encoded at `kbps`; false
  // when a step failed (reported on stderr; nothing is left running).
  bool startWithBufferDuration(float seconds, int kbps);
  void stop();
  AudioQueueRef queue() const { return queue_; }
  bool running() const { return running_; }
  DataBlock dataBlock() const;
  void setDataBlock(DataBlock block);
  const AudioStreamBasicDescription& recordFormat() const { return recordFormat_; }
  int bitrate() const { return bitrate_; }
  // Bytes of a buffer holding `seconds` of `format` on this queue.
  int computeRecordBufferSizeForFormat(const AudioStreamBasicDescription& format, float seconds) const;

 private:
  static void inputCallback(void* self, AudioQueueRef queue, AudioQueueBufferRef buffer,
                            const AudioTimeStamp* start, UInt32 packets, const AudioStreamPacketDescription*);
  void received(AudioQueueBufferRef buffer, const AudioTimeStamp* start, UInt32 packets);
  void disposeQueue();

  int bitrate_ = 16;
  AudioQueueBufferRef buffers_[3] = {};
  AudioQueueRef queue_ = nullptr;
  AudioStreamBasicDescription recordFormat_;
  std::atomic<bool> running_{false};
  std::shared_ptr<NSOperationQueue> operationQueue_;
  mutable std::mutex blockMutex_;  // the block is read on the audio thread
  DataBlock dataBlock_;
};
