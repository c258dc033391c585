#pragma once
// AAC pieces of the live stream: 16-bit PCM encoded at once into a whole
// M4A file held in memory, and the names of audio-file status codes. A
// piece counts as made only when every step succeeded, the container's
// finishing steps included; otherwise there is no piece.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/media/AudioTypes.h"

class LiveStreamAudioCodec {
 public:
  // The M4A of `pcm` (in `format`) as mono AAC at `kbps` kbit/s: 32000 Hz
  // at 24, 44100 Hz at 32, 22050 Hz at any other rate. nullopt when a step
  // failed (each failure is logged as "Error: <status name>").
  static std::optional<NSBytes> encodeAacFromData(const NSBytes& pcm, const AudioStreamBasicDescription* format,
                                                  int kbps);
  // The sample rate of the pieces at `kbps`.
  static double sampleRateForKbps(int kbps);
  // The name of an audio-file status; else its four characters in single
  // quotes when all are printable, else the decimal number.
  static std::string OSStatusToStr(OSStatus status);
  // Logs each AAC encoder the platform offers (diagnostic).
  static void checkAvailableCodecs();

  // The most bytes the in-memory file may grow to (a write beyond it
  // fails); 256 MiB unless set.
  static size_t storageLimit();
  static void setStorageLimit(size_t bytes);
};
