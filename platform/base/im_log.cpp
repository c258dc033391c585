#include "platform/base/im_log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {
std::mutex g_sink_mutex;
ImLogSink g_sink;

std::string format_line(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
}  // namespace

void im_log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string line = format_line(fmt, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  if (g_sink) {
    g_sink(line);
  } else {
    std::fprintf(stderr, "inkmoor: %s\n", line.c_str());
  }
}

void im_log_set_sink(ImLogSink sink) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  g_sink = std::move(sink);
}

struct ImLogCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

ImLogCapture::ImLogCapture() : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  im_log_set_sink([weak](std::string_view line) {
    if (auto s = weak.lock()) {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->lines.emplace_back(line);
    }
  });
}

ImLogCapture::~ImLogCapture() { im_log_set_sink(nullptr); }

std::vector<std::string> ImLogCapture::lines() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->lines;
}

bool ImLogCapture::contains(std::string_view text) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (const auto& l : state_->lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

void ImLogCapture::clear() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->lines.clear();
}
