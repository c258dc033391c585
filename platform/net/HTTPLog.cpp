// Loggers are copied out under the lock and called outside it, so a
// logger may itself log.
#include "platform/net/HTTPLog.h"

#include <cstdarg>
#include <mutex>
#include <vector>

#include "platform/base/im_log.h"

namespace {

// Formats a line once and passes it to each attached logger; one mutex guards the list and the
// console flag.
std::mutex g_log_mutex;
std::vector<HTTPLog::Logger> g_loggers;
bool g_console_attached = false;

}  // namespace

void HTTPLog::addLogger(Logger logger) {
  std::lock_guard lock(g_log_mutex);
  g_loggers.push_back(std::move(logger));
}

void HTTPLog::addConsoleLogger() {
  {
    std::lock_guard lock(g_log_mutex);
    // The lock ends with this block because addLogger() takes the same mutex, which cannot be
    // locked twice by one thread.
    if (g_console_attached) return;
    g_console_attached = true;
  }
  addLogger([](const std::string& line) { im_log("%s", line.c_str()); });
}

void HTTPLog::removeAllLoggers() {
  std::lock_guard lock(g_log_mutex);
  g_loggers.clear();
  g_console_attached = false;
}

void HTTPLog::log(const char* fmt, ...) {
  std::vector<Logger> loggers;
  {
    std::lock_guard lock(g_log_mutex);
    if (g_loggers.empty()) return;
    loggers = g_loggers;
  }
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures, on a copy, because a va_list cannot be used twice: "port %d"
  // with 80 gives 7, and the second pass fills 7 characters plus the terminator.
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string line(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(line.data(), line.size() + 1, fmt, args);
  va_end(args);
  for (const auto& logger : loggers) logger(line);
}
