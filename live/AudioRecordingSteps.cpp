// The recorders' shared steps. An error is caught where the operation
// began, so a failed start leaves nothing half made behind the caller.
#include "live/AudioRecordingSteps.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/media/AudioSession.h"

namespace audio_steps {

// Turns failed audio calls into exceptions and those into one line on stderr, and prepares the
// format and buffers for recording. Helpers here that make audio calls go through check, so they
// throw on failure; reporting is the outer frame that catches and answers false. A recorder asks
// for the format first, makes its queue, then sizes and enqueues the buffers.
void check(OSStatus status, const char* message) {
  if (status != noErr) throw AudioStepError(message, status);
}

std::string formatCode(OSStatus status) {
  const auto u = uint32_t(status);
  // Highest byte first, so 0x666D743F reads as 'fmt?'.
  const char c[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
  bool printable = true;
  // Without the cast a byte above 0x7F could reach isprint as a negative number, which is
  // undefined.
  for (char ch : c) printable = printable && std::isprint(static_cast<unsigned char>(ch));
  if (printable) return "'" + std::string(c, 4) + "'";
  char text[32];
  // Widened to 64 bits because the magnitude of the lowest 32-bit value does not fit in 32 bits. A
  // status of -50 prints as "-50".
  if (std::abs(int64_t(status)) < 200000)
    std::snprintf(text, sizeof text, "%d", int(status));
  else
    std::snprintf(text, sizeof text, "0x%x", unsigned(u));
  return text;
}

bool reporting(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const AudioStepError& e) {
    std::fprintf(stderr, "Error: %s (%s)\n", e.what(), formatCode(e.status).c_str());
  } catch (...) {
    std::fprintf(stderr, "An unknown error occurred\n");
  }
  return false;
}

AudioStreamBasicDescription recordingFormat() {
  AudioStreamBasicDescription f;
  // The size is both input and output of the property call, so it is set again before the second
  // one.
  UInt32 size = sizeof f.mSampleRate;
  check(AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareSampleRate, &size, &f.mSampleRate),
        "couldn't get hardware sample rate");
  size = sizeof f.mChannelsPerFrame;
  check(AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareInputNumberChannels, &size,
                                &f.mChannelsPerFrame),
        "couldn't get input channel count");
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  f.mBitsPerChannel = 16;
  // Two bytes per sample for each channel: 4 for stereo. Packet and frame sizes agree because a
  // packet holds one frame.
  f.mBytesPerPacket = f.mBytesPerFrame = 2 * f.mChannelsPerFrame;
  f.mFramesPerPacket = 1;
  return f;
}

int bufferSize(AudioQueueRef queue, const AudioStreamBasicDescription& format, float seconds) {
  // Rounds a partial frame up. Half a second of 16-bit stereo at 44100 Hz is 22050 frames, and at
  // 4 bytes each the result is 88200.
  const int frames = int(std::ceil(double(seconds) * format.mSampleRate));
  if (format.mBytesPerFrame > 0) return frames * int(format.mBytesPerFrame);
  UInt32 maxPacketSize = format.mBytesPerPacket;
  // A packet size of zero means that packets vary, so the queue is asked for its largest one.
  if (maxPacketSize == 0) {
    UInt32 size = sizeof maxPacketSize;
    check(AudioQueueGetProperty(queue, kAudioQueueProperty_MaximumOutputPacketSize, &maxPacketSize, &size),
          "couldn't get queue's maximum output packet size");
  }
  // With 1024 frames per packet, 22050 frames give 21 packets. A duration shorter than one packet
  // still gets room for one.
  int packets = format.mFramesPerPacket > 0 ? frames / int(format.mFramesPerPacket) : frames;
  if (packets == 0) packets = 1;
  return packets * int(maxPacketSize);
}

void enqueueBuffers(AudioQueueRef queue, int bytes, AudioQueueBufferRef buffers[3]) {
  // The caller's array must have three slots. If a step throws midway, the buffers already
  // allocated belong to the queue and go when it is disposed of.
  for (int i = 0; i < 3; ++i) {
    check(AudioQueueAllocateBuffer(queue, UInt32(bytes), &buffers[i]), "AudioQueueAllocateBuffer failed");
    check(AudioQueueEnqueueBuffer(queue, buffers[i], 0, nullptr), "AudioQueueEnqueueBuffer failed");
  }
}

}  // namespace audio_steps
