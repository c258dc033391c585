#pragma once
// The ffmpeg program as a benchmark's reference: raw frames piped into a
// command that runs ffmpeg with -benchmark and sends its output to a log.
// The time is the whole run, or with `ownClock` ffmpeg's own "rtime"
// (its transcoding without its start-up).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Seconds, or -1 with *error set.
inline double ffmpeg_pipe_seconds(const std::string& cmd, const std::string& log, int count,
                                  const std::function<const std::vector<uint8_t>&(int)>& frame, bool ownClock,
                                  const char** error) {
  const auto start = std::chrono::steady_clock::now();
  FILE* pipe = popen(cmd.c_str(), "w");
  if (!pipe) return *error = "cannot start ffmpeg", -1;
  for (int k = 0; k < count; ++k) std::fwrite(frame(k).data(), 1, frame(k).size(), pipe);
  if (pclose(pipe) != 0) return *error = "ffmpeg failed", -1;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ownClock) return seconds;
  seconds = -1;
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (const char* r = std::strstr(line, "rtime=")) seconds = std::atof(r + 6);
    std::fclose(f);
  }
  if (seconds <= 0) *error = "no -benchmark figure from ffmpeg";
  return seconds;
}
