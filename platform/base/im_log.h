#pragma once
// The system log: one printf-style function writing a prefixed line to
// standard error. Tests install a capture to read what was logged.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

void im_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Replaces where log lines go; an empty function restores standard error.
// Each line reaches the sink without its trailing newline.
using ImLogSink = std::function<void(std::string_view line)>;
void im_log_set_sink(ImLogSink sink);

// Collects every line logged while it lives (from any thread).
class ImLogCapture {
 public:
  ImLogCapture();
  ~ImLogCapture();
  ImLogCapture(const ImLogCapture&) = delete;
  ImLogCapture& operator=(const ImLogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view text) const;
  void clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
};
