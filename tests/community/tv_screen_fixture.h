#pragma once
// What the TV screen tests share: the community screens' world (window on
// a virtual clock, the fake service), defaults of their own, no animations,
// a signed-in user, and feeds of made-up sketches whose records the fake
// service answers by id.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "community/IMTVDataSource.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIView.h"
#include "tests/community/community_screen_fixture.h"

namespace inkmoor_test {

class TVScreenTest : public CommunityScreenTest {
 protected:
  void SetUp() override {
    CommunityScreenTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    UIView::setAnimationsEnabled(false);
    fake_.reply("/me", 200,
                R"({"id": 77, "nickname": "Ann", "avatar": "https://img.inkmoor.app/av/77", "sketches": 2, "fanOf": 1})");
  }
  void TearDown() override {
    UIView::setAnimationsEnabled(true);
    NSUserDefaults::resetStandardUserDefaults();
    CommunityScreenTest::TearDown();
  }

  std::string url(const std::string& pathAndQuery) const { return fake_.url(pathAndQuery); }
  // A feed page of `count` sketches with ids from `first`.
  static std::string feedPage(int first, int count) {
    std::string items;
    for (int i = 0; i < count; ++i) {
      const std::string id = std::to_string(first + i);
      items += std::string(i ? "," : "") + R"({"id": )" + id + R"(, "imageUrl": "https://img.inkmoor.app/s/)" + id +
               R"(", "title": "Sketch )" + id + R"(", "userNickname": "u)" + id + "\"}";
    }
    return R"({"sketches": [)" + items + "]}";
  }
  // The record of sketch `id`, with `extra` members ("" or `"k": v, ...`).
  static std::string sketchRecord(uint64_t id, const std::string& extra = "") {
    return R"({"id": )" + std::to_string(id) + R"(, "apiKey": "key)" + std::to_string(id) + "\"" +
           (extra.empty() ? "" : ", " + extra) + "}";
  }
  void device(bool pad, bool landscape) {
    im_device_set_profile(pad ? im_device_pad_pro() : im_device_phone());
    UIApplication::sharedApplication()->setStatusBarOrientation(landscape ? UIInterfaceOrientationLandscapeLeft
                                                                          : UIInterfaceOrientationPortrait);
  }
  // A data source on the featured feed of `count` sketches, loaded.
  std::shared_ptr<IMTVDataSource> loadedSource(int count = 30) {
    fake_.reply("/featuredSketches/1", 200, feedPage(1, count));
    fake_.reply("/featuredSketches/2", 200, R"({"sketches": []})");
    auto source = IMTVDataSource::make();
    source->setFeed(0);
    EXPECT_TRUE(waitUntil([&] { return source->sketches().size() == size_t(count); }));
    return source;
  }
};

}  // namespace inkmoor_test
