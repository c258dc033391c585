// The microphone of a live stream: the live streamer or the clip recorder
// (kept across stops, dropped when the stream ends), the audio session's
// listeners, and a clip's way from CAF file to upload. A clip shorter than
// 0.125 s is dropped with its file. A clip's files are held from the stop
// of its recording until the upload removes them.
#include <cstdio>
#include <memory>

#include "live/AudioClipRecorder.h"
#include "live/AudioStreamer.h"
#include "live/LiveStream.h"
#include "live/LiveStreamOutput.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/media/AudioSession.h"
#include "util/IMTemporaryFiles.h"

// Records microphone sound and passes it on either as live pieces or as finished clips.
// beginRecording creates the recorder that fits the session's mode and starts it; endRecording
// stops it and, in clip mode, starts the conversion whose finish callback hands the clip to the
// hook or the output. Both work on one process-wide Microphone and on the current session. The
// audio session's listeners end a running recording through the same endRecording.
struct LiveStream::ClipFiles {
  ClipFiles(const std::string& source, const std::string& destination) : source(source), destination(destination) {}
  IMTemporaryFileHold source, destination;
};

namespace {

// At most one of streamer and clip is set, because beginRecording creates one only when both are
// empty. The hook outlives stopAudio, which resets only the recorders.
struct Microphone {
  std::shared_ptr<AudioStreamer> streamer;
  std::unique_ptr<AudioClipRecorder> clip;
  LiveStream::AudioOutputHook hook;
};

Microphone& microphone() {
  static Microphone m;
  return m;
}

constexpr double kShortestClip = 0.125;

bool anyRecorderRunning() {
  auto& m = microphone();
  return (m.clip && m.clip->isRunning()) || (m.streamer && m.streamer->running());
}

// Only the start of an interruption acts; nothing here resumes the recording when it ends.
void interruptionListener(void*, UInt32 state) {
  if (state == kAudioSessionBeginInterruption && anyRecorderRunning()) LiveStream::endRecording();
}

void propertyListener(void*, AudioSessionPropertyID id, UInt32, const void* data) {
  if (id != kAudioSessionProperty_AudioRouteChange) return;
  auto& m = microphone();
  if (!m.clip && !m.streamer) return;
  const auto* change = static_cast<const NSAny*>(data);
  const NSAny reason = change ? (*change)[kAudioSession_AudioRouteChangeKey_Reason] : NSAny();
  // Setting the category in setUpSession can itself report a route change, which must not end a
  // recording. A change without a numeric reason counts as a real one and does end it.
  if (reason.isNumber() && UInt32(reason.integerValue()) == kAudioSessionRouteChangeReason_CategoryChange) return;
  if (anyRecorderRunning()) LiveStream::endRecording();
}

void setUpSession() {
  // On any error the category and listeners are left alone, so a repeated set-up that is refused
  // adds no second set of listeners.
  if (AudioSessionInitialize(nullptr, nullptr, interruptionListener, nullptr) != noErr) return;
  const UInt32 category = kAudioSessionCategory_PlayAndRecord;
  AudioSessionSetProperty(kAudioSessionProperty_AudioCategory, sizeof category, &category);
  AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange, propertyListener, nullptr);
  UInt32 inputAvailable = 0, size = sizeof inputAvailable;
  AudioSessionGetProperty(kAudioSessionProperty_AudioInputAvailable, &size, &inputAvailable);
  AudioSessionAddPropertyListener(kAudioSessionProperty_AudioInputAvailable, propertyListener, nullptr);
}

std::string format(const char* fmt, double value) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, value);
  return text;
}

}  // namespace

void LiveStream::setAudioOutputHook(AudioOutputHook hook) { microphone().hook = std::move(hook); }

AudioQueueRef LiveStream::beginRecording() {
  auto session = current();
  if (!session) return nullptr;
  auto& m = microphone();
  // The mode at creation decides the recorder. If realtimeAudio_ differs on a later call, the
  // checks below return null until stopAudio has dropped the old recorder.
  if (!m.streamer && !m.clip) {
    if (session->realtimeAudio_) {
      m.streamer = std::make_shared<AudioStreamer>();
      m.streamer->setDataBlock([](const NSBytes& m4a, double hostTime) {
        // The session is looked up for each piece instead of being captured, so a piece that
        // arrives after the stream has ended is dropped.
        auto s = current();
        if (!s) return;
        const NSDictionary params = NSAny::dictionary(
            {{"m4a", NSAny(true)}, {"time", NSAny::real(s->machTimeToSeconds(hostTime - s->baseTime_))}});
        // A set hook replaces the output; the piece is not sent to both.
        if (microphone().hook.piece) return microphone().hook.piece(m4a, params);
        if (s->output_) s->output_->outputAudio(m4a, params);
      });
    } else {
      m.clip = std::make_unique<AudioClipRecorder>();
    }
    setUpSession();
  }
  AudioSessionSetActive(true);
  if (session->realtimeAudio_) {
    if (!m.streamer) return nullptr;
    m.streamer->startWithBufferDuration(session->realtimeAudioDuration_, session->realtimeAudioKbps_);
    return m.streamer->queue();
  }
  if (!m.clip) return nullptr;
  // endRecording rebuilds this name from audioFrame_, so the counter must not change while a clip
  // is being recorded.
  m.clip->startRecording("recording" + std::to_string(session->audioFrame_) + ".caf");
  return m.clip->queue();
}

void LiveStream::endRecording() {
  auto session = current();
  auto& m = microphone();
  if (!session || (!m.streamer && !m.clip)) return;
  if (session->realtimeAudio_) {
    if (m.streamer) m.streamer->stop();
    return;
  }
  if (!m.clip) return;
  const std::string source = NSTemporaryDirectory() + "recording" + std::to_string(session->audioFrame_) + ".caf";
  const IMTemporaryFileHold keep(source);  // across the recorder's stop and the hand-over
  m.clip->stopRecording();
  // The counter moves between the two names: with audioFrame_ at 3 the source is recording3.caf
  // and the destination 4.m4a. A clip that is too short uses up a number as well.
  session->audioFrame_ += 1;
  session->audioDuration_ = m.clip->duration();
  if (session->audioDuration_ < kShortestClip) {
    NSFileManager::defaultManager()->removeItemAtPath(source);
    return;
  }
  const std::string destination = NSTemporaryDirectory() + std::to_string(session->audioFrame_) + ".m4a";
  // Stored before the converter starts, so that the finish callback finds the holds; the local
  // hold above ends when this method returns.
  session->clipFiles_ = std::make_shared<ClipFiles>(source, destination);
  session->converter_ = AACFileConverter::converterWithSource(source, destination, session);
  session->converter_->start();
}

bool LiveStream::isRecording() { return anyRecorderRunning(); }

bool LiveStream::realtimeAudio() {
  auto session = current();
  return session && session->realtimeAudio_;
}

// The raw pointer is valid only until stopAudio destroys the recorder.
const AudioClipRecorder* LiveStream::clipRecorder() { return microphone().clip.get(); }
std::shared_ptr<AudioStreamer> LiveStream::audioStreamer() { return microphone().streamer; }

void LiveStream::stopAudio() {
  auto& m = microphone();
  // Stopped explicitly, because a caller of audioStreamer() may still share ownership and keep the
  // streamer alive after the reset.
  if (m.streamer) m.streamer->stop();
  m.streamer.reset();
  m.clip.reset();
}

void LiveStream::AACFileConverterDidFinishConversion(const std::shared_ptr<AACFileConverter>& converter) {
  if (!current() || !converter) return;
  const NSDictionary params = NSAny::dictionary({{"streamId", NSAny::string(std::to_string(long(streamId_)))},
                                                 {"duration", NSAny::string(format("%f", audioDuration_))}});
  std::shared_ptr<ClipFiles> files;  // released with the upload's removal
  // Only the latest converter may take the holds. A late finish of an earlier one leaves them for
  // the clip still being converted.
  if (converter == converter_) files = std::move(clipFiles_);
  // The closure owns copies of the paths and a share of the holds. The receiver must call it once
  // the clip is no longer needed, since nothing else here deletes the files of a converted clip.
  auto removeBoth = [source = converter->source(), destination = converter->destination(), files] {
    NSFileManager::defaultManager()->removeItemAtPath(source);
    NSFileManager::defaultManager()->removeItemAtPath(destination);
  };
  if (microphone().hook.clip) return microphone().hook.clip(converter->destination(), params, removeBoth);
  if (output_) output_->outputAudioClip(converter->destination(), params, removeBoth);
}
