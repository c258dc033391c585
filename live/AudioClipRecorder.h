#pragma once
// A voice clip of a stream: the microphone recorded into a CAF file of
// 16-bit PCM in the temporary folder until stopped. The file is written on
// the audio thread; destroying the recorder disposes of the queue and
// closes the file. The file is held while it is recorded.
#include <atomic>
#include <memory>
#include <string>

#include "platform/media/AudioFile.h"
#include "platform/media/AudioQueue.h"
#include "util/IMTemporaryFiles.h"

class AudioClipRecorder {
 public:
  AudioClipRecorder() = default;
  ~AudioClipRecorder();
  AudioClipRecorder(const AudioClipRecorder&) = delete;
  AudioClipRecorder& operator=(const AudioClipRecorder&) = delete;

  // Records into the temporary folder's `fileName`; false when a step
  // failed (reported on stderr).
  bool startRecording(const std::string& fileName);
  void stopRecording();
  // Seconds recorded: until the stop, or until now while recording.
  double duration() const;
  bool isRunning() const { return running_; }
  AudioQueueRef queue() const { return queue_; }
  // Packets written to the file so far.
  SInt64 recordPacket() const { return recordPacket_; }
  const std::string& fileName() const { return fileName_; }
  const AudioStreamBasicDescription& recordFormat() const { return recordFormat_; }

 private:
  static void inputCallback(void* self, AudioQueueRef queue, AudioQueueBufferRef buffer,
                            const AudioTimeStamp* start, UInt32 packets, const AudioStreamPacketDescription*);
  void copyMagicCookie();
  void closeAll();

  std::string fileName_;
  std::unique_ptr<IMTemporaryFileHold> hold_;  // the file, from the start until closed
  AudioQueueRef queue_ = nullptr;
  AudioQueueBufferRef buffers_[3] = {};
  AudioFileID recordFile_ = nullptr;
  std::atomic<SInt64> recordPacket_{0};  // written on the audio thread
  AudioStreamBasicDescription recordFormat_;
  std::atomic<bool> running_{false};
  double startTime_ = 0, stopTime_ = 0;
};
