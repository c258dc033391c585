#pragma once
// What the two microphone recorders share: the recording format read from
// the audio session, the buffer-size rule, and failing steps as errors
// that carry their message and status and are reported on stderr as
// "Error: <message> (<code>)" at the operation's outer level.
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/media/AudioQueue.h"

struct AudioStepError : std::runtime_error {
  AudioStepError(const std::string& message, OSStatus status) : std::runtime_error(message), status(status) {}
  OSStatus status;
};

namespace audio_steps {

// Throws AudioStepError(message, status) unless status is noErr.
void check(OSStatus status, const char* message);
// The code as four quoted characters when all are printable, else decimal
// below 200000 in magnitude, else hexadecimal after "0x".
std::string formatCode(OSStatus status);
// Runs `body`; an error is written to stderr and answers false.
bool reporting(const std::function<void()>& body);
// 16-bit interleaved PCM at the hardware's rate and input channels.
AudioStreamBasicDescription recordingFormat();
// Bytes of a buffer holding `seconds` of `format` on `queue`.
int bufferSize(AudioQueueRef queue, const AudioStreamBasicDescription& format, float seconds);
// Three buffers of `bytes` each, allocated and enqueued.
void enqueueBuffers(AudioQueueRef queue, int bytes, AudioQueueBufferRef buffers[3]);

}  // namespace audio_steps
