// Clip recording into "<tmp>/<name>"; its times are read on the process
// clock. The queue's magic cookie (none for PCM) is copied into the file at
// the start and again at the stop.
#include "live/AudioClipRecorder.h"

#include <vector>

#include "live/AudioRecordingSteps.h"
#include "platform/base/im_clock.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_url.h"

// Captures microphone input through an audio queue and appends it to a file. startRecording makes
// the format, queue, file and buffers in that order, because each step needs the one before. The
// queue then hands filled buffers to inputCallback, which writes them at recordPacket_ and gives
// them back while running_ is set. Stopping, restarting, destruction and a failed start all
// release through closeAll.
AudioClipRecorder::~AudioClipRecorder() { closeAll(); }

// Can run repeatedly or on a half-made recorder, since each handle is tested and then cleared. The
// queue goes before the file because its callback still writes to recordFile_, and running_ falls
// first so a late buffer is not enqueued again.
void AudioClipRecorder::closeAll() {
  running_ = false;
  if (queue_) AudioQueueDispose(queue_, true);
  queue_ = nullptr;
  if (recordFile_) AudioFileClose(recordFile_);
  recordFile_ = nullptr;
  hold_.reset();
}

bool AudioClipRecorder::startRecording(const std::string& fileName) {
  closeAll();
  startTime_ = im_clock_now();
  // Zero marks the clip as unfinished, so duration() counts up to the present moment.
  stopTime_ = 0;
  recordPacket_ = 0;
  fileName_ = fileName;
  const std::string path = NSTemporaryDirectory() + fileName;
  hold_ = std::make_unique<IMTemporaryFileHold>(path);
  const bool ok = audio_steps::reporting([&] {
    recordFormat_ = audio_steps::recordingFormat();
    audio_steps::check(AudioQueueNewInput(&recordFormat_, inputCallback, this, nullptr, nullptr, 0, &queue_),
                       "AudioQueueNewInput failed");
    UInt32 size = sizeof recordFormat_;
    // The format is read back after the queue has taken it, so the file below is created with the
    // description the queue really uses.
    audio_steps::check(AudioQueueGetProperty(queue_, kAudioQueueProperty_StreamDescription, &recordFormat_, &size),
                       "couldn't get queue's format");
    audio_steps::check(AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileCAFType, &recordFormat_,
                                              kAudioFileFlags_EraseFile, &recordFile_),
                       "AudioFileCreateWithURL failed");
    copyMagicCookie();
    audio_steps::enqueueBuffers(queue_, audio_steps::bufferSize(queue_, recordFormat_, 0.5f), buffers_);
    // Set before the start: a buffer arriving while this is false would be written but not
    // returned, and the queue would run out of buffers.
    running_ = true;
    audio_steps::check(AudioQueueStart(queue_, nullptr), "AudioQueueStart failed");
  });
  if (!ok) closeAll();
  return ok;
}

void AudioClipRecorder::stopRecording() {
  stopTime_ = im_clock_now();
  running_ = false;
  audio_steps::reporting([&] {
    // The stop is synchronous. Buffers handed over during it are still written, but not enqueued
    // again, as running_ is already false. If it fails the cookie is skipped, yet closeAll still
    // runs.
    if (queue_) audio_steps::check(AudioQueueStop(queue_, true), "AudioQueueStop failed");
    copyMagicCookie();
  });
  fileName_.clear();
  closeAll();
}

double AudioClipRecorder::duration() const {
  // Started at 100.0 and stopped at 107.5, this gives 7.5.
  return stopTime_ > startTime_ ? stopTime_ - startTime_ : im_clock_now() - startTime_;
}

void AudioClipRecorder::copyMagicCookie() {
  if (!queue_ || !recordFile_) return;
  UInt32 size = 0;
  // A failed size query counts as having no cookie, while the two later steps throw to the
  // caller's reporting().
  if (AudioQueueGetPropertySize(queue_, kAudioQueueProperty_MagicCookie, &size) != noErr || size == 0) return;
  std::vector<char> cookie(size);
  audio_steps::check(AudioQueueGetProperty(queue_, kAudioQueueProperty_MagicCookie, cookie.data(), &size),
                     "get audio converter's magic cookie");
  audio_steps::check(AudioFileSetProperty(recordFile_, kAudioFilePropertyMagicCookieData, size, cookie.data()),
                     "set audio file's magic cookie");
}

void AudioClipRecorder::inputCallback(void* self, AudioQueueRef queue, AudioQueueBufferRef buffer,
                                      const AudioTimeStamp*, UInt32 packets, const AudioStreamPacketDescription*) {
  auto* me = static_cast<AudioClipRecorder*>(self);
  // Catches errors here so that no exception travels into the audio queue's own code.
  audio_steps::reporting([&] {
    if (packets > 0) {
      UInt32 written = packets;
      audio_steps::check(AudioFileWritePackets(me->recordFile_, false, buffer->mAudioDataByteSize, nullptr,
                                               me->recordPacket_, &written, buffer->mAudioData),
                         "AudioFileWritePackets failed");
      // The write call puts the count really written into `written`, and the next buffer continues
      // from there. At 44100 Hz two full half-second buffers of 22050 packets bring it to 44100.
      me->recordPacket_ += written;
    }
    if (me->running_)
      audio_steps::check(AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr), "AudioQueueEnqueueBuffer failed");
  });
}
