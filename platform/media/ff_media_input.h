#pragma once
// One movie or audio file read with FFmpeg, within limits because the
// file is outside data: only the file protocol, only the containers this
// system plays (QuickTime/MP4/M4A, CAF, WAV, AIFF, MP3, AAC, FLAC, Ogg), at most
// 16 streams, a probe of at most 1 MiB, and FFmpeg's allocations capped
// (ff_library.cpp). Not thread-safe: one reader per thread.
// Internal to platform/media.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/ff_library.h"

class FFMediaInput {
 public:
  struct Stream {
    int index = 0;
    int id = 0;  // the container's track id
    bool video = false;
    AVRational timeBase{1, 1};
    int64_t start = 0;     // first time, in timeBase
    int64_t duration = 0;  // in timeBase
    int width = 0, height = 0;
    AVRational frameRate{0, 1};
    int sampleRate = 0, channels = 0;
  };

  FFMediaInput() = default;
  ~FFMediaInput();
  FFMediaInput(const FFMediaInput&) = delete;
  FFMediaInput& operator=(const FFMediaInput&) = delete;

  // Opens the file and reads its streams (video and audio only). With
  // `precise`, each stream's start and duration come from its packets.
  bool open(const std::string& path, bool precise, std::string* error);
  const std::vector<Stream>& streams() const { return streams_; }

  // Decodes the stream from the last key frame at or before `from` (in its
  // time base) onwards; `each` gets every frame with its time and says
  // whether to go on. False with *error when the stream cannot be decoded.
  bool decode(int index, int64_t from, const std::function<bool(const AVFrame* frame, int64_t pts)>& each,
              std::string* error);

 private:
  bool scanPackets(std::string* error);
  void close();

  const FFLibrary* ff_ = nullptr;
  AVFormatContext* format_ = nullptr;
  std::vector<Stream> streams_;
};
