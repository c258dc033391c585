// The live audio capture. Pieces are encoded off the audio thread and
// delivered on the main queue; a piece that does not encode is dropped.
#include "live/AudioStreamer.h"

#include <cstring>

#include "live/AudioRecordingSteps.h"
#include "live/LiveStreamAudioCodec.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"

// Captures microphone buffers and passes them on as encoded pieces across three threads. The audio
// thread enters through inputCallback, and received copies the samples; an operation on
// operationQueue_ encodes them; the main queue calls the data block. startWithBufferDuration
// builds this chain before starting the queue, and stop takes it down from the capture end.
// running_ decides whether a buffer goes back for more, and the mutex guards the block shared
// between threads.
AudioStreamer::~AudioStreamer() {
  if (operationQueue_) operationQueue_->cancelAllOperations();
  running_ = false;
  // The callback holds a plain pointer to this object, so the queue must be gone before the
  // members are destroyed.
  disposeQueue();
}

AudioStreamer::DataBlock AudioStreamer::dataBlock() const {
  std::lock_guard<std::mutex> hold(blockMutex_);
  // Returns a copy, so the caller can use the block without the lock. A piece already under way
  // keeps the block it was given even if another is set.
  return dataBlock_;
}

void AudioStreamer::setDataBlock(DataBlock block) {
  std::lock_guard<std::mutex> hold(blockMutex_);
  dataBlock_ = std::move(block);
}

int AudioStreamer::computeRecordBufferSizeForFormat(const AudioStreamBasicDescription& format, float seconds) const {
  // The queue is consulted only when the format gives neither a frame size nor a packet size.
  return audio_steps::bufferSize(queue_, format, seconds);
}

bool AudioStreamer::startWithBufferDuration(float seconds, int kbps) {
  disposeQueue();
  const bool ok = audio_steps::reporting([&] {
    // Cleared first because recordingFormat() may throw, which would otherwise leave the previous
    // session's format in place.
    recordFormat_ = AudioStreamBasicDescription{};
    recordFormat_ = audio_steps::recordingFormat();
    bitrate_ = kbps;
    audio_steps::check(AudioQueueNewInput(&recordFormat_, inputCallback, this, nullptr, nullptr, 0, &queue_),
                       "AudioQueueNewInput failed");
    UInt32 size = sizeof recordFormat_;
    audio_steps::check(AudioQueueGetProperty(queue_, kAudioQueueProperty_StreamDescription, &recordFormat_, &size),
                       "couldn't get queue's format");
    audio_steps::enqueueBuffers(queue_, computeRecordBufferSizeForFormat(recordFormat_, seconds), buffers_);
    // The encoder queue exists before the first buffer can arrive.
    operationQueue_ = std::make_shared<NSOperationQueue>();
    operationQueue_->setMaxConcurrentOperationCount(1);
    operationQueue_->setName("audio_encoder");
    // Must precede the start, or the first buffers would not be given back to the queue.
    running_ = true;
    audio_steps::check(AudioQueueStart(queue_, nullptr), "AudioQueueStart failed");
  });
  // stop() copes with a partial start, since it tests the queue and the encoder queue before using
  // them.
  if (!ok) stop();
  return ok;
}

void AudioStreamer::stop() {
  // Falls first so that buffers returned by the stop are not enqueued again. The audio queue then
  // goes before operationQueue_ is reset, as received() reads that pointer on the audio thread.
  running_ = false;
  if (queue_) AudioQueueStop(queue_, true);
  disposeQueue();
  // Pieces still waiting are dropped. One already being encoded does not look at cancellation and
  // may still be delivered after the stop.
  if (operationQueue_) operationQueue_->cancelAllOperations();
  operationQueue_.reset();
}

void AudioStreamer::disposeQueue() {
  if (!queue_) return;
  AudioQueueDispose(queue_, true);
  queue_ = nullptr;
}

void AudioStreamer::inputCallback(void* self, AudioQueueRef, AudioQueueBufferRef buffer, const AudioTimeStamp* start,
                                  UInt32 packets, const AudioStreamPacketDescription*) {
  static_cast<AudioStreamer*>(self)->received(buffer, start, packets);
}

void AudioStreamer::received(AudioQueueBufferRef buffer, const AudioTimeStamp* start, UInt32 packets) {
  audio_steps::reporting([&] {
    if (packets > 0) {
      const double hostTime =
          start && (start->mFlags & kAudioTimeStampHostTimeValid) ? double(start->mHostTime) : 0.0;
      DataBlock block = dataBlock();
      // The local reference keeps the encoder queue alive until the operation has been added.
      auto queue = operationQueue_;
      if (block && queue) {
        const auto* bytes = static_cast<const uint8_t*>(buffer->mAudioData);
        // The copy is needed because the buffer returns to the audio queue below and will be
        // filled again while encoding runs.
        auto copy = std::make_shared<NSBytes>(bytes, bytes + buffer->mAudioDataByteSize);
        // Captures values and not the streamer, so the work can outlive it. It is mutable because
        // the encoder takes the address of the format and the copy is released early.
        queue->addOperationWithBlock([copy, block, hostTime, format = recordFormat_, kbps = bitrate_]() mutable {
          auto m4a = LiveStreamAudioCodec::encodeAacFromData(*copy, &format, kbps);
          copy.reset();
          if (!m4a) return;
          dispatch_async(dispatch_get_main_queue(),
                         [block, hostTime, piece = std::move(*m4a)] { block(piece, hostTime); });
        });
      }
    }
    // Reached even when no block is set or the buffer was empty, so capture goes on and a block
    // set later gets pieces.
    if (running_)
      audio_steps::check(AudioQueueEnqueueBuffer(queue_, buffer, 0, nullptr), "AudioQueueEnqueueBuffer failed");
  });
}
