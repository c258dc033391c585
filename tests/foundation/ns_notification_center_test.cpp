#include <gtest/gtest.h>

#include <thread>

#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

struct Owner {
  std::vector<std::string> seen;
};

TEST(NSNotificationCenterTest, FiltersByNameAndObject) {
  auto center = std::make_shared<NSNotificationCenter>();
  auto screenA = NSAny::object(std::make_shared<int>(1));
  auto screenB = NSAny::object(std::make_shared<int>(2));
  std::vector<std::string> log;
  auto any = center->addObserverForName("IMColorChange", NSAny(), [&](const NSNotification& n) {
    log.push_back("any:" + n.userInfo()["c"].stringValue());
  });
  auto onlyA = center->addObserverForName("IMColorChange", screenA, [&](const NSNotification&) { log.push_back("A"); });
  auto all = center->addObserverForName("", NSAny(), [&](const NSNotification& n) { log.push_back("all:" + n.name()); });
  center->postNotificationName("IMColorChange", screenB, NSAny::dictionary({{"c", 3}}));
  center->postNotificationName("IMColorChange", screenA, NSAny::dictionary({{"c", 4}}));
  center->postNotificationName("Other");
  EXPECT_EQ(log, (std::vector<std::string>{"any:3", "all:IMColorChange", "any:4", "A", "all:IMColorChange",
                                           "all:Other"}));
  center->removeObserver(any);
  center->removeObserver(onlyA);
  center->removeObserver(all);
  EXPECT_EQ(center->observerCount(), 0u);
}

TEST(NSNotificationCenterTest, OwnedObserversGoAwayWithTheirOwner) {
  auto center = std::make_shared<NSNotificationCenter>();
  auto owner = std::make_shared<Owner>();
  std::weak_ptr<Owner> weak = owner;
  center->addObserver(owner, "IMBrushChanged", NSAny(), [weak](const NSNotification& n) {
    if (auto o = weak.lock()) o->seen.push_back(n.name());
  });
  center->postNotificationName("IMBrushChanged");
  EXPECT_EQ(owner->seen.size(), 1u);
  owner.reset();
  center->postNotificationName("IMBrushChanged");  // nothing to call, no crash
  EXPECT_EQ(center->observerCount(), 0u);

  auto second = std::make_shared<Owner>();
  center->addObserver(second, "a", NSAny(), [&](const NSNotification&) { second->seen.push_back("a"); });
  center->addObserver(second, "b", NSAny(), [&](const NSNotification&) { second->seen.push_back("b"); });
  center->removeObserver(second.get(), "a");
  center->postNotificationName("a");
  center->postNotificationName("b");
  center->removeObserver(second.get());
  center->postNotificationName("b");
  EXPECT_EQ(second->seen, std::vector<std::string>{"b"});
}

TEST(NSNotificationCenterTest, ObserverRemovedDuringAPostIsNotCalled) {
  auto center = std::make_shared<NSNotificationCenter>();
  int secondCalls = 0;
  NSNotificationObserverToken second;
  auto first = center->addObserverForName("n", NSAny(), [&](const NSNotification&) { center->removeObserver(second); });
  second = center->addObserverForName("n", NSAny(), [&](const NSNotification&) { ++secondCalls; });
  center->postNotificationName("n");
  EXPECT_EQ(secondCalls, 0);
  center->removeObserver(first);
}

TEST(NSNotificationCenterTest, QueuedPostsArriveFromTheMainRunLoop) {
  auto center = std::make_shared<NSNotificationCenter>();
  std::vector<std::string> order;
  auto token = center->addObserverForName("IMAppHistoryChanged", NSAny(), [&](const NSNotification& n) {
    EXPECT_TRUE(im_is_main_thread());
    order.push_back(n.userInfo()["from"].string());
  });
  std::thread([&] { center->postNotificationNameOnMainQueue("IMAppHistoryChanged", NSAny(),
                                                            NSAny::dictionary({{"from", "worker"}})); }).join();
  center->postNotificationNameOnMainQueue("IMAppHistoryChanged", NSAny(), NSAny::dictionary({{"from", "main"}}));
  EXPECT_TRUE(order.empty());
  im_run_loop_drain();
  EXPECT_EQ(order, (std::vector<std::string>{"worker", "main"}));
  center->removeObserver(token);
}

}  // namespace
