/*
 * Gives each test its own library in a temporary directory and takes it apart afterwards. The
 * library, user defaults, alert presenter and analytics sink are shared by the whole process, so
 * SetUp ties them to the fixture and TearDown releases them. Tests can add drawings with sketch(),
 * call restart() to load the state anew, and compare dumpLibrary() texts.
 */
#pragma once
// A library in a fresh container per test, with alerts and analytics
// collected, restarts on demand and a dump of the tree in manual order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/IMDocumentAlerts.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "platform/base/im_clock.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/test_support.h"

namespace save_slots_test {

namespace fs = std::filesystem;

// The tree below `slot`, children in manual order (newest first).
inline void dumpTree(const std::shared_ptr<Slot>& slot, int depth, std::string& out) {
  auto children = slot->children();
  // Slots with equal order come out in no fixed sequence, as std::sort is not stable.
  std::sort(children.begin(), children.end(), [](auto& a, auto& b) { return a->order() > b->order(); });
  for (const auto& c : children) {
    out += std::string(size_t(depth) * 2, ' ') + (c->folder() ? "[" : "") + c->title().string() +
           (c->folder() ? "]" : "") + " #" + std::to_string(c->order()) + " " + c->uuid() + "\n";
    dumpTree(c, depth + 1, out);
  }
}

// The root itself is not printed, so an empty library gives an empty string.
inline std::string dumpLibrary() {
  std::string out;
  dumpTree(SketchSaveSlots::sharedSlots()->rootSlot(), 0, out);
  return out;
}

inline void writeSettings(const std::string& folder, const NSAny& settings) {
  fs::create_directories(folder);
  // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
  ASSERT_TRUE(ns_data_write_to_file(
      NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0),
      folder + "/settings.plist", true));
}

class SaveSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    ns_container_set_path(home_.path().string());
    NSUserDefaults::resetStandardUserDefaults();
    SketchSaveSlots::resetSharedSlots();
    IMDocumentAlerts::setPresenter([this](const std::string& t, const std::string& m) { alerts_.push_back(t + ": " + m); });
    SketchSaveSlots::setAnalyticsSink([this](const std::string& name, bool error) {
      events_.push_back((error ? "error " : "") + name);
    });
  }
  // The presenter and sink capture `this`, so they must be cleared before the fixture is
  // destroyed. The clock is reset in case a test installed its own.
  void TearDown() override {
    SketchSaveSlots::resetSharedSlots();
    SketchSaveSlots::setAnalyticsSink(nullptr);
    IMDocumentAlerts::setPresenter(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    im_clock_set(nullptr);
    ns_container_set_path("");
  }
  // The container path stays, so the next sharedSlots() call finds the same files.
  static void restart() {
    SketchSaveSlots::resetSharedSlots();
    NSUserDefaults::resetStandardUserDefaults();
  }
  // Without a parent the drawing stays where newSlot() put it. Saving comes last, so title and
  // move are included.
  std::shared_ptr<Slot> sketch(const std::string& title, const std::shared_ptr<Slot>& parent = nullptr) {
    auto slots = SketchSaveSlots::sharedSlots();
    auto s = slots->newSlot();
    s->setTitle(title);
    if (parent) slots->moveSlot(s, parent);
    slots->saveChanges();
    return s;
  }
  std::string db() const { return Util::getPrivateDocsDir() + "/slots.db"; }

  inkmoor_test::TempDir home_;
  std::vector<std::string> alerts_, events_;
};

}  // namespace save_slots_test
