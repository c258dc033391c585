#pragma once
// The thread on which one stylus kit delivers its callbacks, as the makers'
// kits do: in order, never on the main thread. The kit owns it; destroying
// it delivers what is queued and joins, so no callback outlives its kit.
//
//   StylusKitThread thread("pogo");
//   thread.post([this] { delegate->penDidConnect(pen); });
//   thread.waitIdle();   // everything posted so far has run
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class StylusKitThread {
 public:
  explicit StylusKitThread(std::string name);
  ~StylusKitThread();
  StylusKitThread(const StylusKitThread&) = delete;
  StylusKitThread& operator=(const StylusKitThread&) = delete;

  void post(std::function<void()> callback);
  // Returns once every callback posted before the call has run (at once
  // when called from this thread).
  void waitIdle();
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
  const std::string& name() const { return name_; }

 private:
  void loop();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false, stopping_ = false;
  std::thread thread_;  // last: started once the rest exists
};
