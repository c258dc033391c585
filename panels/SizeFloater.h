#pragma once
// The strip along the bottom of the drawing desktop that sets the current
// brush's size and opacity without a panel. Collapsed, only a handle shows
// at the bottom centre and touches pass through to the desktop; a touch on
// the handle opens a toolbar-styled bar with a size slider (exponent 2.05)
// on the left half and an opacity slider on the right, each with an icon
// at its outer end that steps it. The state is kept in the user default
// "sizeFloaterExpanded" (missing: open), and opening or closing moves the
// desktop's bottom inset by the bar's row (44 points).
//
//   auto floater = SizeFloater::make();
//   desktopView->addSubview(floater);
//   floater->resize();                 // full width, at the bottom
//
// The sliders follow size and opacity changes made elsewhere; a change
// made in the bar is not echoed back into it. Main thread only.
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class IMSuperSlider;
class NSNotification;
class UIImage;
class UIImageView;
class UIToolbar;

inline constexpr const char* kSizeFloaterExpandedKey = "sizeFloaterExpanded";

// The view a size floater lies in may say which touches fall on its canvas:
// a collapsed bar opens only for a touch on its handle that is not.
class SizeFloaterHost {
 public:
  virtual ~SizeFloaterHost() = default;
  virtual bool isTouchObscured(const UITouch& touch) const = 0;
};

class SizeFloater : public UIView {
 public:
  static constexpr CGFloat kRowHeight = 44;
  static constexpr double kSizeExponent = 2.05;
  static constexpr float kSizeMinimum = 1, kSizeMaximum = 256;
  static constexpr double kToggleSeconds = 0.25;

  // Built, observing, loaded from the current brush and open unless the
  // user closed it last time.
  static std::shared_ptr<SizeFloater> make();
  SizeFloater();
  ~SizeFloater() override;
  std::string className() const override { return "SizeFloater"; }

  // The key window's bottom safe-area inset plus one row.
  static CGFloat floaterHeight();
  // Frame (0, superview height − height, superview width, height),
  // identity transform, layout requested.
  void resize();
  bool isExpanded() const { return expanded_; }
  // Opens or closes the bar, animated (0.25 s), storing the state and
  // moving the desktop's bottom inset.
  void toggle();

  // NO while collapsed, so touches pass through.
  bool pointInside(CGPoint point, const std::shared_ptr<UIEvent>& event) const override;
  // A touch on the handle toggles; while open, one on the size icon steps
  // the size down and one on the opacity icon steps the opacity up.
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
  void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
  void layoutSubviews() override;

  // The slider frames of the layout table, for the open bar.
  CGRect rectForSizeSlider() const;
  CGRect rectForOpacitySlider() const;

  // The current brush's settings into the sliders.
  void onBrushChanged();
  // The sliders into the current brush's settings.
  void onSizeChanged();
  void onOpacityChanged();
  // A size or opacity set elsewhere moves the slider.
  void onBrushSizeChanged(const NSNotification& note);
  void onBrushOpacityChanged(const NSNotification& note);
  void desktopBackgroundChanged();

  const std::shared_ptr<UIToolbar>& backgroundView() const { return backgroundView_; }
  const std::shared_ptr<UIImageView>& expander() const { return expander_; }
  const std::shared_ptr<IMSuperSlider>& sizeSlider() const { return sizeSlider_; }
  const std::shared_ptr<IMSuperSlider>& opacitySlider() const { return opacitySlider_; }
  const std::shared_ptr<UIImageView>& imageSize() const { return imageSize_; }
  const std::shared_ptr<UIImageView>& imageOpacity() const { return imageOpacity_; }
  const std::shared_ptr<UIImage>& expandImageDesktop() const { return expandImageDesktop_; }
  const std::shared_ptr<UIImage>& expandImageToolbar() const { return expandImageToolbar_; }

 private:
  void wire();
  void observe();
  std::shared_ptr<SizeFloater> self() { return std::static_pointer_cast<SizeFloater>(sharedView()); }
  void open();
  void close();
  void makeIcons();
  // Sets the desktop's bottom inset to the safe area plus `extra`.
  void setBottomInset(CGFloat extra);
  // The announcement names this floater as its "from".
  bool isFromMe(const NSNotification& note) const;
  // Whether the floater-local point lies on the square row cell about `centre`.
  static bool onCell(CGPoint point, CGPoint centre);

  bool expanded_ = false;
  // Set while the bar itself changes the brush, so the announcements of
  // that change do not come back into the slider.
  bool settingBrush_ = false;
  std::shared_ptr<UIToolbar> backgroundView_;
  std::shared_ptr<UIImageView> expander_;
  std::shared_ptr<UIImage> expandImageDesktop_, expandImageToolbar_;
  std::shared_ptr<IMSuperSlider> sizeSlider_, opacitySlider_;
  std::shared_ptr<UIImageView> imageSize_, imageOpacity_;
};
