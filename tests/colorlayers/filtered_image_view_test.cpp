// The filter preview on the virtual clock: a processor render runs on the
// preview's queue; changes while it runs give exactly one follow-up render;
// the timer turns a marked change into a render; cancelling waits for the
// render in flight.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "colorlayers/FilteredImageView.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_image.h"
#include "platform/dispatch/run_loop.h"

namespace {

// A processor filter that counts its renders and holds each one until let go.
class preview_gate_filter : public IMFilter {
 public:
  UIImageRef filter(const UIImageRef& image, float) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    ++finished_;
    return image;
  }
  void setOpen(bool open) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }
  void waitStarted(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= n; });
  }
  int started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  int finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int started_ = 0, finished_ = 0;
};

struct preview_source : FilteredImageViewDataSource {
  std::vector<FilterObject> filters;
  std::vector<FilterObject> filtersToApply() override { return filters; }
};

class FilteredImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(10.0);
    im_clock_set(clock_);
    gate_ = std::make_shared<preview_gate_filter>();
    source_ = std::make_shared<preview_source>();
    source_->filters = {FilterObject{gate_, nullptr}};
    view_ = FilteredImageView::make(CGRectMake(0, 0, 320, 240));
    view_->setDatasource(source_);
  }
  void TearDown() override {
    gate_->setOpen(true);
    view_.reset();
    im_dispatch_wait_idle(30);
    im_run_loop_drain();
    im_clock_set(nullptr);
  }
  // Lets the queue finish and the main queue deliver.
  void deliver() {
    im_dispatch_wait_idle(30);
    im_run_loop_drain();
  }
  void tick(double seconds) {
    clock_->advance(seconds);
    im_run_loop_drain();
  }
  static UIImageRef picture() {
    return UIImage::imageWithCGImage(cg_image_from_native(std::vector<uint32_t>(40 * 30, 0xff204060u), 40, 30, true), 1);
  }

  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<preview_gate_filter> gate_;
  std::shared_ptr<preview_source> source_;
  std::shared_ptr<FilteredImageView> view_;
};

TEST_F(FilteredImageViewTest, ChangesDuringARenderGiveExactlyOneFollowUp) {
  view_->setInputImage(picture());
  gate_->waitStarted(1);
  EXPECT_TRUE(view_->filterInProgress());
  for (int i = 0; i < 3; ++i) view_->reloadData();
  view_->setNeedsUpdate(true);
  tick(0.1);  // the timer asks too
  EXPECT_TRUE(view_->dirty());
  EXPECT_EQ(gate_->started(), 1);
  gate_->setOpen(true);
  deliver();  // the first result arrives, the follow-up starts
  deliver();
  EXPECT_EQ(gate_->started(), 2);
  EXPECT_FALSE(view_->dirty());
  EXPECT_FALSE(view_->filterInProgress());
  EXPECT_NE(view_->filteredImage(), nullptr);
  tick(1.0);
  EXPECT_EQ(gate_->started(), 2);  // nothing marked, nothing rendered
  view_->setNeedsUpdate(true);
  tick(1.0 / 30);
  deliver();
  EXPECT_EQ(gate_->started(), 3);  // the timer turned the mark into one render
  EXPECT_FALSE(view_->needsUpdate());
}

TEST_F(FilteredImageViewTest, BeforeAndAfterOnlyMarksWhileTheUnfilteredImageShows) {
  gate_->setOpen(true);
  view_->setInputImage(picture());
  deliver();
  view_->setPassThru(true);
  EXPECT_EQ(view_->imageView()->image(), view_->inputImage());
  view_->reloadData();
  EXPECT_TRUE(view_->dirty());
  EXPECT_EQ(gate_->started(), 1);
  view_->setPassThru(false);  // the pending change renders now
  deliver();
  EXPECT_EQ(gate_->started(), 2);
  EXPECT_EQ(view_->imageView()->image(), view_->filteredImage());
}

TEST_F(FilteredImageViewTest, CancelWaitsForTheRenderInFlightAndShutdownStopsTheTimer) {
  view_->setInputImage(picture());
  gate_->waitStarted(1);
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate_->setOpen(true);
  });
  view_->cancel();
  EXPECT_EQ(gate_->finished(), 1);  // cancel returned only after the render ended
  opener.join();
  deliver();
  view_->shutdown();
  view_->setNeedsUpdate(true);
  tick(1.0);
  EXPECT_EQ(gate_->started(), 1);
}

}  // namespace
