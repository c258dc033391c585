#pragma once
// NSNotificationCenter: named notifications delivered to observers.
//
//   auto center = NSNotificationCenter::defaultCenter();
//   // Observer owned by an object: removed when the owner is destroyed.
//   center->addObserver(self, IMBrushChangedNotification, NSAny(),
//                       [weak](const NSNotification& note) { ... note.userInfo()["size"] ... });
//   // Observer held by a token: removed with removeObserver(token).
//   auto token = center->addObserverForName("IMAppThemeChanged", NSAny(), [](const NSNotification&) { ... });
//   center->postNotificationName("IMAppThemeChanged", NSAny(), NSAny::dictionary({{"theme", 1}}));
//   center->postNotificationNameOnMainQueue("IMAppHistoryChanged");   // delivered from the main run loop
//   center->removeObserver(token);
//
// An observer's object filter matches when it is nil or the same object as
// the poster's (isSameObject); an empty name matches every name. Posting is
// synchronous on the posting thread, in the order observers were added. An
// observer removed (or whose owner died) while a post is under way is not
// called after its removal.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

using NSNotificationName = std::string;

class NSNotification {
 public:
  NSNotification(NSNotificationName name, NSAny object = {}, NSAny userInfo = {})
      : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}
  const NSNotificationName& name() const { return name_; }
  const NSAny& object() const { return object_; }
  const NSAny& userInfo() const { return userInfo_; }

 private:
  NSNotificationName name_;
  NSAny object_;
  NSAny userInfo_;
};

using NSNotificationBlock = std::function<void(const NSNotification&)>;

// Handle of one registration (returned by addObserverForName).
class NSNotificationObserver {
 public:
  virtual ~NSNotificationObserver() = default;
};
using NSNotificationObserverToken = std::shared_ptr<NSNotificationObserver>;

class NSNotificationCenter : public std::enable_shared_from_this<NSNotificationCenter> {
 public:
  static std::shared_ptr<NSNotificationCenter> defaultCenter();

  // Registers a block held by the center until removeObserver(token).
  NSNotificationObserverToken addObserverForName(const NSNotificationName& name, const NSAny& object,
                                                 NSNotificationBlock block);
  // Registers a block for `owner`; it is dropped once the owner is destroyed
  // or removeObserver(owner) is called.
  template <class T>
  void addObserver(const std::shared_ptr<T>& owner, const NSNotificationName& name, const NSAny& object,
                   NSNotificationBlock block) {
    addOwnedObserver(std::weak_ptr<const void>(std::static_pointer_cast<const void>(owner)), owner.get(), name,
                     object, std::move(block));
  }

  void removeObserver(const NSNotificationObserverToken& token);
  // Every registration of the owner; or only those for a name (and object).
  void removeObserver(const void* owner);
  void removeObserver(const void* owner, const NSNotificationName& name, const NSAny& object = {});

  void postNotification(const NSNotification& notification);
  void postNotificationName(const NSNotificationName& name, const NSAny& object = {}, const NSAny& userInfo = {});
  // Queues the post on the main queue (delivered when the main run loop
  // runs, if the center, held by a shared pointer, still exists).
  void postNotificationNameOnMainQueue(const NSNotificationName& name, const NSAny& object = {},
                                       const NSAny& userInfo = {});

  // Number of live registrations (for tests).
  size_t observerCount() const;

 private:
  struct Registration;
  void addOwnedObserver(std::weak_ptr<const void> owner, const void* ownerKey, const NSNotificationName& name,
                        const NSAny& object, NSNotificationBlock block);
  void add(std::shared_ptr<Registration> reg);
  void purgeLocked();

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Registration>> registrations_;
};
