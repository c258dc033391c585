#include "util/device.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/test_support.h"
#include "util/device_table.h"

namespace {

constexpr uint64_t kMiB = 1ull << 20;

class DeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    ns_container_set_path(dir_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    device_reset();
  }
  void TearDown() override {
    im_device_reset_profile();
    device_reset();
    NSUserDefaults::resetStandardUserDefaults();
    ns_container_set_path("");
  }
  // Runs as the given device from now on.
  void runAs(const std::string& model, ImDeviceIdiom idiom = ImDeviceIdiom::Pad, uint64_t memory_mb = 4096,
             int cpus = 2, double scale = 2) {
    ImDeviceProfile p = im_device_default_profile();
    p.model = model;
    p.idiom = idiom;
    p.physicalMemory = memory_mb * kMiB;
    p.processorCount = cpus;
    p.screenScale = scale;
    im_device_set_profile(p);
    device_reset();
  }
  inkmoor_test::TempDir dir_;
};

TEST(DeviceTable, LookupCases) {
  struct Case {
    const char* machine;
    int row;
  } cases[] = {
      {"iPad13,8", 27}, {"iPad13,11", 27}, {"iPad13,12", -1}, {"iPhone10,6", 50}, {"iPod9,1", -1},
      {"iPad8,9", 22},  {"iPad8,10", 22},  {"iPad8,11", 26},  {"iPad7", -1},      {"iPhone99,1", -1},
      {"iPad1,1", 0},   {"iPod7,1", 72},   {"iPhone14,3", 66}, {"iPad6,11", 4},   {"iPad11,1", 13},
      {"Watch5,1", -1}, {"ipad13,8", -1},  {"iPad", -1},      {"", -1},          {"iPad13,8junk", 27},
      {"x86_64", -1},   {"iPad99999999999999999,1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(device_table_find(c.machine), c.row) << c.machine;
  EXPECT_EQ(device_table_find(nullptr), -1);
  // Row 27 as the table holds it.
  EXPECT_STREQ(device_table[27].model_name, "iPad Pro 12.9 5");
  EXPECT_EQ(device_table[27].memory_mb, 8192);
  EXPECT_EQ(device_table[27].flags, 5u);
}

TEST_F(DeviceTest, ModelComesFromTheDeviceProfile) {
  runAs("iPad13,8");
  EXPECT_EQ(device_machine_string(), "iPad13,8");
  EXPECT_EQ(device_table_index(), 27);
  EXPECT_EQ(device_memory_mb(), 8192);
  EXPECT_TRUE(device_supports_pencil());
  EXPECT_TRUE(device_supports_pencil2());

  runAs("iPad7,5");  // iPad 6: first-generation pencil only
  EXPECT_EQ(device_table_index(), 5);
  EXPECT_TRUE(device_supports_pencil());
  EXPECT_FALSE(device_supports_pencil2());
  EXPECT_EQ(device_memory_mb(), 2048);

  runAs("iPad5,3");  // iPad Air 2: no pencil
  EXPECT_FALSE(device_supports_pencil());

  runAs("iPhone12,1", ImDeviceIdiom::Phone);
  EXPECT_EQ(device_table_index(), 55);
  EXPECT_FALSE(device_supports_pencil());
}

TEST_F(DeviceTest, UnknownDeviceAssumesPencilAndAsksTheSystemForMemory) {
  runAs("iPhone99,1", ImDeviceIdiom::Pad, 3000);
  EXPECT_EQ(device_table_index(), -1);
  EXPECT_TRUE(device_supports_pencil());
  EXPECT_TRUE(device_supports_pencil2());
  EXPECT_EQ(device_memory_mb(), 3000);
  runAs("iPhone99,1", ImDeviceIdiom::Phone);
  EXPECT_FALSE(device_supports_pencil());
  runAs("iPhone99,1", ImDeviceIdiom::Unspecified);
  EXPECT_FALSE(device_supports_pencil());  // no idiom reported
}

TEST_F(DeviceTest, FoundRowIsKeptButAMissIsRetried) {
  runAs("iPad99,1");
  EXPECT_EQ(device_table_index(), -1);
  ImDeviceProfile p = im_device_profile();
  p.model = "iPad8,11";
  im_device_set_profile(p);  // no reset: a miss was not stored
  EXPECT_EQ(device_table_index(), 26);
  p.model = "iPad13,8";
  im_device_set_profile(p);
  EXPECT_EQ(device_table_index(), 26);  // a found row stays
}

TEST_F(DeviceTest, MaxLayerCountCases) {
  struct Case {
    const char* what;
    uint64_t memory_mb;
    int cpus;
    int layers_override_mb;
    int w, h;
    int layers;
  } cases[] = {
      {"quarter of 4096 MB in 16 MiB layers", 4096, 2, 0, 2048, 2048, 64},
      {"override 1024 MB, 64 MiB layers", 4096, 2, 1024, 4096, 4096, 13},
      {"1536 x 2048 at 1024 MB", 1024, 2, 0, 1536, 2048, 21},
      {"1536 x 2048 at 256 MB raised to 10", 256, 2, 0, 1536, 2048, 10},
      {"2048 x 1536 at 256 MB raised to 10", 256, 2, 0, 2048, 1536, 10},
      {"one processor: not raised", 256, 1, 0, 1536, 2048, 5},
      {"other sizes: not raised", 256, 2, 0, 1537, 2048, 5},
      {"zero width", 4096, 2, 0, 0, 500, 256},
      {"zero height", 4096, 2, 0, 500, 0, 256},
      {"small canvas clamped to 256", 4096, 2, 0, 100, 100, 256},
      {"huge canvas at least 1", 256, 2, 0, 16384, 16384, 1},
      {"override below 2.5 layers", 4096, 2, 100, 4096, 4096, 1},
      {"override exactly 2.5 layers", 4096, 2, 160, 4096, 4096, 1},  // (160 - 192 + 32) / 64 = 0, at least 1
      {"override of 3.5 layers", 4096, 2, 224, 4096, 4096, 1},
      {"override of 4.5 layers rounds to 2", 4096, 2, 288, 4096, 4096, 2},
      {"canvas past 32-bit sizes", 65536, 2, 0, 40000, 40000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runAs("iPad99,1", ImDeviceIdiom::Pad, c.memory_mb, c.cpus);
    set_memory_overrides(c.layers_override_mb, 0, 0);
    EXPECT_EQ(max_layer_count(c.w, c.h), c.layers);
  }
}

TEST_F(DeviceTest, NoLayerLimitsDefaultLiftsTheLimit) {
  runAs("iPad99,1", ImDeviceIdiom::Pad, 256);
  EXPECT_EQ(max_layer_count(4096, 4096), 1);
  NSUserDefaults::standardUserDefaults()->setBool(true, "no_layer_limits");
  EXPECT_EQ(max_layer_count(4096, 4096), 256);
}

TEST_F(DeviceTest, HistoryLimitsFollowScaleAndOverrides) {
  int resident = 0, total = 0;
  runAs("iPad13,8", ImDeviceIdiom::Pad, 4096, 2, 2);
  history_memory_limits(&resident, &total);
  EXPECT_EQ(total, 48);
  EXPECT_EQ(resident, 12);
  runAs("iPad13,8", ImDeviceIdiom::Pad, 4096, 2, 1);
  history_memory_limits(&resident, &total);
  EXPECT_EQ(total, 32);
  EXPECT_EQ(resident, 8);
  set_memory_overrides(0, 0, 100);
  history_memory_limits(&resident, &total);
  EXPECT_EQ(total, 100);
  EXPECT_EQ(resident, 25);
  set_memory_overrides(0, 7, 100);
  history_memory_limits(&resident, &total);
  EXPECT_EQ(resident, 7);
}

TEST_F(DeviceTest, BudgetsApplyByDeviceMemory) {
  const NSAny budgets = NSJSONSerialization::JSONObjectWithString(R"({
    "8192": {"layers_mb": 1024, "undo_total_mb": 400},
    "2048": {"layers_mb": "300", "undo_resident_mb": 20, "undo_total_mb": 90}
  })");
  runAs("iPad13,8");  // 8192 MB
  ASSERT_TRUE(apply_memory_budgets(budgets));
  int resident = 0, total = 0;
  history_memory_limits(&resident, &total);
  EXPECT_EQ(total, 400);
  EXPECT_EQ(resident, 8192 / 32);  // default for a missing key
  // 1024 MB for layers of 64 MiB: (1024 - 192 + 32) / 64.
  EXPECT_EQ(max_layer_count(4096, 4096), 13);

  runAs("iPad7,5");  // 2048 MB
  ASSERT_TRUE(apply_memory_budgets(budgets));
  history_memory_limits(&resident, &total);
  EXPECT_EQ(total, 90);
  EXPECT_EQ(resident, 20);

  runAs("iPad5,3");  // 2048 MB too, another table row
  EXPECT_TRUE(apply_memory_budgets(budgets));
  runAs("iPad11,6");  // 3072 MB: no entry, nothing changes
  EXPECT_FALSE(apply_memory_budgets(budgets));
  history_memory_limits(&resident, &total);
  EXPECT_EQ(total, 48);
  EXPECT_FALSE(apply_memory_budgets(NSAny()));
  EXPECT_FALSE(apply_memory_budgets(NSAny::dictionary({{"3072", 5}})));
}

// A 3000 MB device whose entry gives only the whole history: the layers
// take a quarter and the resident history a thirty-second. A value that is
// not a positive whole number leaves that limit as it was.
TEST_F(DeviceTest, BudgetFieldsThatAreNotPositiveWholeNumbersLeaveTheirLimit) {
  runAs("Unknown1,1", ImDeviceIdiom::Pad, 3000);
  ASSERT_EQ(device_memory_mb(), 3000);
  int resident = 0, total = 0;
  ASSERT_TRUE(apply_memory_budgets(NSJSONSerialization::JSONObjectWithString(R"({"3000": {"undo_total_mb": 200}})")));
  history_memory_limits(&resident, &total);
  EXPECT_EQ(layer_memory_budget(), 750ull << 20);
  EXPECT_EQ(resident, 93);
  EXPECT_EQ(total, 200);
  const char* bad[] = {"0", "-5", "2.5", "\"300\"", "true", "null", "[1]", "4294967296"};
  for (const char* value : bad) {
    SCOPED_TRACE(value);
    set_memory_overrides(600, 40, 300);
    const std::string json = std::string(R"({"3000": {"layers_mb": )") + value + R"(, "undo_resident_mb": )" + value +
                             R"(, "undo_total_mb": )" + value + "}}";
    ASSERT_TRUE(apply_memory_budgets(NSJSONSerialization::JSONObjectWithString(json)));
    history_memory_limits(&resident, &total);
    EXPECT_EQ(layer_memory_budget(), 600ull << 20);
    EXPECT_EQ(resident, 40);
    EXPECT_EQ(total, 300);
  }
  set_memory_overrides(0, 0, 0);
}

TEST_F(DeviceTest, ProcessorCountIsReadOnce) {
  runAs("iPad13,8", ImDeviceIdiom::Pad, 4096, 6);
  EXPECT_EQ(cpu_count(), 6);
  ImDeviceProfile p = im_device_profile();
  p.processorCount = 3;
  im_device_set_profile(p);
  EXPECT_EQ(cpu_count(), 6);
}

TEST_F(DeviceTest, TaskMemoryReportsThisProcess) {
  const task_memory_info_s m = task_memory_info();
  EXPECT_GT(m.resident, 1u << 20);
  EXPECT_GE(m.resident_peak, m.resident);
  EXPECT_GT(m.remaining, 0u);
}

}  // namespace
