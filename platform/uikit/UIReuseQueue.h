#pragma once
// Views kept for reuse by identifier (table cells, headers, collection
// cells), with the factories registered for each identifier.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

template <class View>
class UIReuseQueue {
 public:
  using Factory = std::function<std::shared_ptr<View>(const std::string& identifier)>;

  void registerFactory(const std::string& identifier, Factory f) { factories_[identifier] = std::move(f); }
  bool isRegistered(const std::string& identifier) const { return factories_.count(identifier) != 0; }
  void enqueue(const std::string& identifier, std::shared_ptr<View> view) {
    pool_[identifier].push_back(std::move(view));
  }
  // A kept view (prepared for reuse), else a new one from the factory,
  // else null.
  std::shared_ptr<View> dequeue(const std::string& identifier) {
    auto& kept = pool_[identifier];
    if (!kept.empty()) {
      auto v = std::move(kept.back());
      kept.pop_back();
      v->prepareForReuse();
      return v;
    }
    auto f = factories_.find(identifier);
    if (f == factories_.end() || !f->second) return nullptr;
    ++made_;
    return f->second(identifier);
  }
  size_t size(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
  }
  // Views the factories made so far.
  size_t madeCount() const { return made_; }

 private:
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<View>>> pool_;
  size_t made_ = 0;
};
