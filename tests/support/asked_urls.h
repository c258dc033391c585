#pragma once
// The addresses a test's image fetcher was asked for. Fetches run on a
// global queue and may finish after the test, so tests share this list
// with the fetcher (held by both) and read it under its lock.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace inkmoor_test {

struct AskedUrls {
  std::mutex mutex;
  std::vector<std::string> urls;
  std::vector<std::string> sorted() {
    std::lock_guard lock(mutex);
    auto copy = urls;
    std::sort(copy.begin(), copy.end());
    return copy;
  }
};

}  // namespace inkmoor_test
