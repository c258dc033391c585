#pragma once
// Settings of the blur tool (tool 1), kept in the binary property list
// "prefsBlur.plist": size 50 (1..1024), strength 0.25 and motion blur.
// The blur brush is the weak delegate and rebuilds its stamp when the
// size changes.
#include <memory>

#include "brushes/settings/BrushSettingsBase.h"

class BrushBlurSettingsDelegate {
 public:
  virtual ~BrushBlurSettingsDelegate() = default;
  virtual void onSettingsApply() = 0;
};

class BrushBlurSettings : public BrushSettingsBase {
 public:
  BrushBlurSettings();

  float strength() const { return strength_; }
  void setStrength(float v) { strength_ = v; }
  bool motion() const { return motion_; }
  void setMotion(bool v) { motion_ = v; }
  std::weak_ptr<BrushBlurSettingsDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<BrushBlurSettingsDelegate> d) { delegate_ = std::move(d); }

  int tool() const override { return 1; }
  // The base behaviour, then the delegate's onSettingsApply.
  void setSize(float size) override;
  void settingsLoad();
  void settingsSave() override;

 private:
  float strength_ = 0.25f;
  bool motion_ = false;
  std::weak_ptr<BrushBlurSettingsDelegate> delegate_;
};
