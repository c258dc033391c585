#include "platform/foundation/ns_notification_center.h"

#include <algorithm>
#include <atomic>

#include "platform/dispatch/dispatch.h"

struct NSNotificationCenter::Registration : NSNotificationObserver {
  Registration(const NSNotificationName& n, const NSAny& o, NSNotificationBlock b)
      : name(n), object(o), block(std::move(b)) {}

  NSNotificationName name;
  NSAny object;
  NSNotificationBlock block;
  bool owned = false;
  std::weak_ptr<const void> owner;
  const void* ownerKey = nullptr;
  std::atomic<bool> removed{false};

  bool alive() const { return !removed && (!owned || !owner.expired()); }
  bool matches(const NSNotification& n) const {
    return (name.empty() || name == n.name()) && (object.isNil() || object.isSameObject(n.object()));
  }
};

std::shared_ptr<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
  static auto center = std::make_shared<NSNotificationCenter>();
  return center;
}

NSNotificationObserverToken NSNotificationCenter::addObserverForName(const NSNotificationName& name,
                                                                     const NSAny& object, NSNotificationBlock block) {
  auto reg = std::make_shared<Registration>(name, object, std::move(block));
  add(reg);
  return reg;
}

void NSNotificationCenter::addOwnedObserver(std::weak_ptr<const void> owner, const void* ownerKey,
                                            const NSNotificationName& name, const NSAny& object,
                                            NSNotificationBlock block) {
  auto reg = std::make_shared<Registration>(name, object, std::move(block));
  reg->owned = true;
  reg->owner = std::move(owner);
  reg->ownerKey = ownerKey;
  add(reg);
}

void NSNotificationCenter::add(std::shared_ptr<Registration> reg) {
  std::lock_guard<std::mutex> lock(mutex_);
  purgeLocked();
  registrations_.push_back(std::move(reg));
}

void NSNotificationCenter::purgeLocked() {
  registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                      [](const auto& r) { return !r->alive(); }),
                       registrations_.end());
}

void NSNotificationCenter::removeObserver(const NSNotificationObserverToken& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& r : registrations_) {
    if (r == token) r->removed = true;
  }
  purgeLocked();
}

void NSNotificationCenter::removeObserver(const void* owner) { removeObserver(owner, "", NSAny()); }

void NSNotificationCenter::removeObserver(const void* owner, const NSNotificationName& name, const NSAny& object) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& r : registrations_) {
    if (r->owned && r->ownerKey == owner && (name.empty() || r->name == name) &&
        (object.isNil() || r->object.isSameObject(object))) {
      r->removed = true;
    }
  }
  purgeLocked();
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
  std::vector<std::shared_ptr<Registration>> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& r : registrations_) {
      if (r->alive() && r->matches(notification)) targets.push_back(r);
    }
  }
  for (const auto& r : targets) {
    auto keep = r->owner.lock();  // an owner stays alive while its block runs
    if ((!r->owned || keep) && !r->removed) r->block(notification);
  }
}

void NSNotificationCenter::postNotificationName(const NSNotificationName& name, const NSAny& object,
                                                const NSAny& userInfo) {
  postNotification(NSNotification(name, object, userInfo));
}

void NSNotificationCenter::postNotificationNameOnMainQueue(const NSNotificationName& name, const NSAny& object,
                                                           const NSAny& userInfo) {
  std::weak_ptr<NSNotificationCenter> weak = weak_from_this();
  NSNotification note(name, object, userInfo);
  dispatch_async(dispatch_get_main_queue(), [weak, note] {
    if (auto center = weak.lock()) center->postNotification(note);
  });
}

size_t NSNotificationCenter::observerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& r : registrations_) n += r->alive() ? 1 : 0;
  return n;
}
