#pragma once
// The settings object every drawing tool has: the values all tools share
// (size, opacity, size range, blend, a size scale override), the stylus
// buttons that step size and opacity, and announcements of size and
// opacity changes. The tool's brush reads it while it paints; the newest
// one made is the process-wide current settings object.
//
//   auto blur = BrushSettingsBase::make<BrushBlurSettings>();
//   blur->setSize(60);                       // posts IMBrushSizeChangedNotification (object: 60)
//   BrushSettingsBase::sharedInstance();     // blur
//
// Settings objects are made with make<T>(...), which constructs the
// object, starts observing the stylus buttons and makes it current. Main
// thread only; the stylus notifications may come from any thread and are
// handled on the main queue.
#include <memory>

#include "platform/foundation/ns_any.h"

inline const char* const IMBrushSizeChangedNotification = "IMBrushSizeChangedNotification";
inline const char* const IMBrushOpacityChangedNotification = "IMBrushOpacityChangedNotification";
// Posted when a brush's size range or settings change as a whole.
inline const char* const IMBrushChangedNotification = "IMBrushChangedNotification";

inline const char* const IMStylusOpacityDecrease = "IMStylusOpacityDecrease";
inline const char* const IMStylusOpacityIncrease = "IMStylusOpacityIncrease";
inline const char* const IMStylusSizeDecrease = "IMStylusSizeDecrease";
inline const char* const IMStylusSizeIncrease = "IMStylusSizeIncrease";

class BrushSettingsBase : public std::enable_shared_from_this<BrushSettingsBase> {
 public:
  BrushSettingsBase();
  virtual ~BrushSettingsBase();
  BrushSettingsBase(const BrushSettingsBase&) = delete;
  BrushSettingsBase& operator=(const BrushSettingsBase&) = delete;

  // Makes a settings object: constructs it, observes the stylus buttons and
  // stores it as the current one (releasing the previous).
  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    auto settings = std::make_shared<T>(std::forward<Args>(args)...);
    settings->initNotifications();
    setSharedInstance(settings);
    settings->afterMake();
    return settings;
  }
  // The newest settings object made, or nullptr before any.
  static std::shared_ptr<BrushSettingsBase> sharedInstance();

  float opacity() const { return opacity_; }
  // Stores a different value and posts IMBrushOpacityChangedNotification
  // with the new value as object; an equal value does nothing.
  virtual void setOpacity(float opacity);
  float size() const { return size_; }
  // The same for the size and IMBrushSizeChangedNotification.
  virtual void setSize(float size);
  float sizeMin() const { return sizeMin_; }
  void setSizeMin(float v) { sizeMin_ = v; }
  float sizeMax() const { return sizeMax_; }
  void setSizeMax(float v) { sizeMax_ = v; }
  int blend() const { return blend_; }
  void setBlend(int blend) { blend_ = blend; }
  float overrideScale() const { return overrideScale_; }
  void setOverrideScale(float v) { overrideScale_ = v; }

  // One stylus size step: 1 below size 15, 5 below 35, else 10 (from the
  // object's own size; the arguments do not change it).
  virtual float sizeIncrementForSize(float size, int direction);
  // The tool this object belongs to; 13 means no tool.
  virtual int tool() const { return 13; }
  // Stores the values where they persist; nothing here.
  virtual void settingsSave() {}
  // The last step of make(), once the object is shared: nothing here.
  virtual void afterMake() {}

  // Stylus button handlers: each steps its value on the main queue,
  // within sizeMin..sizeMax and 0..1.
  void onStylusOpacityDecrease();
  void onStylusOpacityIncrease();
  void onStylusSizeDecrease();
  void onStylusSizeIncrease();

 protected:
  // Observes the four stylus button notifications.
  void initNotifications();

 private:
  static void setSharedInstance(std::shared_ptr<BrushSettingsBase> settings);
  void stepOpacity(float delta);
  void stepSize(int direction);

  float opacity_ = 1.0f;
  float size_ = 1.0f;
  float sizeMin_ = 1.0f;
  float sizeMax_ = 1.0f;
  int blend_ = 0;
  float overrideScale_ = 1.0f;
};
