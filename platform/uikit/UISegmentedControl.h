#pragma once
// A row of equal-width segments (titles or images). A touch that ends
// inside a segment selects it and sends value-changed; a momentary control
// shows the selection only while touched. Index −1 means no segment.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIControl.h"

class UIFont;
class UIImage;

inline constexpr long UISegmentedControlNoSegment = -1;

// Text attributes of the segment titles for a control state.
struct UISegmentTitleAttributes {
  std::shared_ptr<UIFont> font;
  std::shared_ptr<UIColor> foregroundColor;
};

// How segment titles fit their segments (the appearance default for
// controls drawn afterwards).
struct UISegmentLabelAppearance {
  bool adjustsFontSizeToFitWidth = false;
  CGFloat minimumScaleFactor = 0;
  long numberOfLines = 1;
  NSLineBreakMode lineBreakMode = NSLineBreakByClipping;
};

class UISegmentedControl : public UIControl {
 public:
  static UISegmentLabelAppearance& labelAppearance();

  explicit UISegmentedControl(const std::vector<std::string>& items = {});
  std::string className() const override { return "UISegmentedControl"; }
  std::string dumpValue() const override { return std::to_string(selectedSegmentIndex()); }

  size_t numberOfSegments() const { return segments_.size(); }
  void insertSegmentWithTitle(const std::string& title, size_t index, bool animated = false);
  void insertSegmentWithImage(const std::shared_ptr<UIImage>& image, size_t index, bool animated = false);
  void removeSegmentAtIndex(size_t index, bool animated = false);
  void removeAllSegments();
  std::string titleForSegmentAtIndex(size_t index) const;
  void setTitle(const std::string& title, size_t index);
  std::shared_ptr<UIImage> imageForSegmentAtIndex(size_t index) const;
  void setImage(const std::shared_ptr<UIImage>& image, size_t index);
  void setEnabled(bool enabled, size_t index);
  bool isEnabledForSegmentAtIndex(size_t index) const;
  using UIControl::setEnabled;

  long selectedSegmentIndex() const { return selected_; }
  // −1 or a valid index; anything else leaves the selection unchanged.
  void setSelectedSegmentIndex(long index);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool m) { momentary_ = m; }
  void setTitleTextAttributes(const UISegmentTitleAttributes& attributes, unsigned state);
  UISegmentTitleAttributes titleTextAttributesForState(unsigned state) const;
  // The segment under a point of the bounds, or −1.
  long segmentIndexAtPoint(CGPoint p) const;

  void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
  CGSize sizeThatFits(CGSize size) const override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  struct Segment {
    std::string title;
    std::shared_ptr<UIImage> image;
    bool enabled = true;
  };
  void insertSegment(Segment segment, size_t index);
  std::vector<Segment> segments_;
  long selected_ = UISegmentedControlNoSegment;
  bool momentary_ = false;
  std::map<unsigned, UISegmentTitleAttributes> attributes_;
};
