#pragma once
// The filter editor's preview: the layer image through the editor's filters
// over a checkerboard, scaled to fit. Renders run one at a time on the
// preview's own queue and arrive on the main queue; a change while one runs
// only marks the preview dirty, and one render follows when it ends. A
// 1/30 s timer redraws when `needsUpdate` is set, so slider moves coalesce.
// Framework filters are built into one image recipe on the main thread and
// rendered on the queue too (a full-size processor render of a large layer
// would stall the screen for longer than a frame on the main thread).
//
//   auto preview = FilteredImageView::make(frame);
//   preview->setDatasource(editor);        // answers filtersToApply()
//   preview->setInputImage(layerImage);    // renders
//   UIImageRef done = preview->getFinalImage();   // full size, any thread
#include <atomic>
#include <memory>
#include <vector>

#include "colorlayers/FilterObject.h"
#include "platform/coreimage/CIContext.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"

class NSOperationQueue;
class NSTimer;
class UIActivityIndicatorView;

class FilteredImageViewDataSource {
 public:
  virtual ~FilteredImageViewDataSource() = default;
  virtual std::vector<FilterObject> filtersToApply() = 0;
};

class FilteredImageView : public UIView {
 public:
  // Use make(): the subviews and the timer need the view's shared pointer.
  explicit FilteredImageView(CGRect frame = CGRectZero);
  ~FilteredImageView() override;
  // Creates the view and starts its timer.
  static std::shared_ptr<FilteredImageView> make(CGRect frame = CGRectZero);
  std::string className() const override { return "FilteredImageView"; }

  const UIImageRef& inputImage() const { return inputImage_; }
  void setInputImage(const UIImageRef& image);
  void setDatasource(const std::weak_ptr<FilteredImageViewDataSource>& datasource) { datasource_ = datasource; }
  bool passThru() const { return passThru_; }
  void setPassThru(bool passThru);
  bool needsUpdate() const { return needsUpdate_; }
  void setNeedsUpdate(bool needsUpdate) { needsUpdate_ = needsUpdate; }
  int orientation() const { return orientation_; }
  void setOrientation(int orientation);

  void reloadData();
  // The full-size result of the current filters (nil when cancelled or out
  // of memory). Waits for a running preview first; callable off the main
  // thread once the editor has stopped changing the filters.
  UIImageRef getFinalImage();
  // Stops a running render: raises the cancellation flag and waits for the queue.
  void cancel();
  // Stops the redraw timer.
  void shutdown();
  // Whether the first installed filter is a processor filter.
  bool isCpuFilter() const;
  UIImageRef applyFilters(const std::vector<FilterObject>& filters, CGSize size);
  // The framework chain over the input image, cropped to `size`.
  CIImageRef ciFilter(const std::vector<FilterObject>& filters, CGSize size);
  // A touch at `p` in the inner image view sets the normalised point (y upward).
  void setCoordFromTouchPos(CGPoint p);

  CGPoint coord() const { return coord_; }
  float scale() const { return scale_; }
  bool dirty() const { return dirty_; }
  bool filterInProgress() const { return filterInProgress_; }
  const UIImageRef& filteredImage() const { return filteredImage_; }
  size_t bitmapWidth() const { return bitmapWidth_; }
  size_t bitmapHeight() const { return bitmapHeight_; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UIActivityIndicatorView>& activityIndicator() const { return indicator_; }

  void layoutSubviews() override;
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}

 private:
  void startTimer();
  void touchAt(const UITouchSet& touches);
  void show(const UIImageRef& image);
  // Queues one render; `work` runs on the preview queue.
  void renderOnQueue(std::function<UIImageRef()> work);
  void renderFinished(const UIImageRef& result);
  // Fits an image of `size` into the bounds (the inner view's frame).
  CGRect fittedFrame(CGSize size) const;
  void updatePreviewScale();

  UIImageRef inputImage_, filteredImage_, checkerboard_;
  bool passThru_ = false;
  std::atomic<bool> needsUpdate_{false}, dirty_{false}, filterInProgress_{false};
  float scale_ = 1;
  CGPoint coord_ = CGPointMake(0.5, 0.5);
  size_t bitmapWidth_ = 0, bitmapHeight_ = 0;
  int orientation_ = 0;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UIActivityIndicatorView> indicator_;
  std::shared_ptr<NSTimer> timer_;
  std::shared_ptr<NSOperationQueue> queue_;
  std::shared_ptr<CIContext> context_;
  std::weak_ptr<FilteredImageViewDataSource> datasource_;
};
