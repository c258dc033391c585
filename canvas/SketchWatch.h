#pragma once
// One watched copy of the canvas: a buffer of the size its receiver asked
// for (shared by CPU and GPU), the least time between two deliveries, the
// receiver, when the next delivery may come, and the canvas region changed
// since the last one. The canvas adds every region it redraws to all its
// watches; a watch without a receiver (the autosave's) only collects them.
#include <memory>

#include "platform/cg/cg_context.h"
#include "platform/cg/cg_geometry.h"

class IMGraphicsBuffer;

class SketchWatchDelegate {
 public:
  virtual ~SketchWatchDelegate() = default;
  // The receiver can take a delivery now (its encoder is free, say).
  virtual bool watchIsReady() = 0;
  // The buffer's drawing context (locked for the call) and the changed
  // rectangle in buffer pixels.
  virtual void watchSketchChanged(const CGContextRef& context, CGRect rect) = 0;
};

class SketchWatch {
 public:
  // A buffer of `size` pixels, nothing changed yet, next delivery now.
  explicit SketchWatch(CGSize size);

  const std::shared_ptr<IMGraphicsBuffer>& buffer() const { return _buffer; }
  float interval() const { return _interval; }
  void setInterval(float interval) { _interval = interval; }
  std::weak_ptr<SketchWatchDelegate> delegate() const { return _delegate; }
  void setDelegate(std::weak_ptr<SketchWatchDelegate> delegate) { _delegate = std::move(delegate); }
  // Seconds since the reference date.
  double nextUpdate() const { return _nextUpdate; }
  void setNextUpdate(double date) { _nextUpdate = date; }
  // Canvas pixels; the null rectangle when nothing changed.
  CGRect dirtyRect() const { return _dirtyRect; }
  void setDirtyRect(CGRect rect) { _dirtyRect = rect; }
  // The rectangle becomes the dirty rectangle of a clean watch, or is
  // united with it.
  void addDirtyRect(CGRect rect);

 private:
  std::shared_ptr<IMGraphicsBuffer> _buffer;
  float _interval = 0;
  std::weak_ptr<SketchWatchDelegate> _delegate;
  double _nextUpdate;
  CGRect _dirtyRect = CGRectNull;
};
