#pragma once
// The embedded HTTP server's logging facility: its lines, and those of the
// screens that run a server, go to every attached logger. None is attached
// at first, so a program that attaches none prints nothing.
//
//   HTTPLog::addConsoleLogger();      // lines on standard error (im_log)
//   HTTPLog::log("Started HTTP server on port %d", port);
#include <functional>
#include <string>

class HTTPLog {
 public:
  using Logger = std::function<void(const std::string& line)>;
  HTTPLog() = delete;

  static void addLogger(Logger logger);
  // Attaches the console logger once, however often it is asked.
  static void addConsoleLogger();
  static void removeAllLoggers();
  static void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};
