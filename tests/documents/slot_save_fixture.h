#pragma once
// A canvas and a slot library in one fresh container: helpers to paint
// layers, save into a slot and open it again (waiting for the completion),
// list a slot folder, and a slot whose writer fails on purpose.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "canvas/SketchViewSlot.h"
#include "documents/IMDocumentAlerts.h"
#include "documents/IMSketchFileWriter.h"
#include "documents/SketchSaveSlots.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "tests/canvas/sketch_view_fixture.h"

namespace slot_save_test {

namespace fs = std::filesystem;

// The slot's writer, failing on purpose: layer `failWrite` is never written
// (the write reports failure), and the temporary file of the `failEncode`-th
// layer encoding lies in a folder that does not exist.
class FailingWriter : public SketchViewSlotWriter {
 public:
  FailingWriter(std::shared_ptr<SketchViewSlotWriter> real, int failWrite, int failEncode)
      : real_(std::move(real)), failWrite_(failWrite), failEncode_(failEncode) {}
  void writeLayerIndex(int index, const NSData& data) override {
    if (index == failWrite_ && data.isData()) {
      failed_ = true;
      return;
    }
    real_->writeLayerIndex(index, data);
  }
  bool writeSettings(const NSDictionary& settings) override { return real_->writeSettings(settings); }
  void writeStats(const NSData& data) override { real_->writeStats(data); }
  void writeThumbnail(const NSData& data) override { real_->writeThumbnail(data); }
  NSData finish() override { return real_->finish(); }
  bool writeFailed() const override { return failed_ || real_->writeFailed(); }
  std::string holdTemporaryFile() override {
    if (encodes_++ == failEncode_) return "/nonexistent-folder/layer.png";
    return real_->holdTemporaryFile();
  }
  void releaseTemporaryFile(const std::string& path) override { real_->releaseTemporaryFile(path); }

 private:
  std::shared_ptr<SketchViewSlotWriter> real_;
  int failWrite_, failEncode_;
  std::atomic<int> encodes_{0};
  std::atomic<bool> failed_{false};
};

class FailingSlot : public SketchViewSlot {
 public:
  FailingSlot(std::shared_ptr<Slot> slot, int failWrite, int failEncode)
      : slot_(std::move(slot)), failWrite_(failWrite), failEncode_(failEncode) {}
  std::string uuid() const override { return slot_->uuid(); }
  void setChanged(const NSAny& date) override { slot_->setChanged(date); }
  std::shared_ptr<SketchViewSlotWriter> sketchWriter() const override {
    return std::make_shared<FailingWriter>(slot_->sketchWriter(), failWrite_, failEncode_);
  }
  NSData loadLayerData(int index) const override { return slot_->loadLayerData(index); }
  NSData loadPrefsData() const override { return slot_->loadPrefsData(); }
  NSData loadStatsData() const override { return slot_->loadStatsData(); }

 private:
  std::shared_ptr<Slot> slot_;
  int failWrite_, failEncode_;
};

class SlotSave : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    SketchSaveSlots::resetSharedSlots();
    IMDocumentAlerts::setPresenter([this](const std::string& t, const std::string& m) { alerts_.push_back(t + ": " + m); });
    SketchViewHost::alertShow() = [this](const std::string& t, const std::string& m) { alerts_.push_back(t + ": " + m); };
    canvas_ = SketchView::create();
  }
  void TearDown() override {
    if (canvas_) canvas_->flushQueue();
    im_run_loop_drain();
    SketchViewHost::alertShow() = nullptr;
    SketchViewHost::currentUserId() = nullptr;
    IMDocumentAlerts::setPresenter(nullptr);
    SketchSaveSlots::resetSharedSlots();
    SketchViewTest::TearDown();
  }

  std::shared_ptr<Slot> newSlot() {
    auto slots = SketchSaveSlots::sharedSlots();
    auto slot = slots->newSlot();
    slots->saveChanges();
    return slot;
  }
  // Saves and waits for the completion; false when it never came.
  bool save(const std::shared_ptr<SketchViewSlot>& slot) {
    int completions = 0;
    canvas_->saveToObject(slot, [&] { ++completions; });
    const bool done = im_run_loop_run_until([&] { return completions > 0; }, 120);
    im_run_loop_drain();
    EXPECT_LE(completions, 1);
    return done;
  }
  bool load(const std::shared_ptr<SketchViewSlot>& slot, bool showProgress = false) {
    bool done = false;
    canvas_->loadFromObject(slot, showProgress, [&] { done = true; });
    return im_run_loop_run_until([&] { return done; }, 120);
  }
  // A slot folder holding only these settings.
  std::shared_ptr<Slot> slotWithSettings(const NSAny& settings) {
    auto slot = newSlot();
    fs::create_directories(slot->path());
    EXPECT_TRUE(ns_data_write_to_file(
        NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0),
        slot->path() + "/settings.plist", true));
    return slot;
  }
  static std::set<std::string> files(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
  // Every pixel of the layer, premultiplied BGRA (0xAARRGGBB).
  std::vector<uint32_t> pixels(uint32_t index) const {
    auto layer = canvas_->getLayer(index);
    const CGSize size = layer->size();
    std::vector<uint32_t> px(size_t(size.width) * size_t(size.height));
    layer->getBitsInRect(CGRectMake(0, 0, size.width, size.height), px.data());
    return px;
  }

  std::vector<std::string> alerts_;
};

}  // namespace slot_save_test
