#pragma once
// A row of equal-width tabs, each an icon over a short label, on a one-pixel
// accent line. Tabs are identified by index (box i carries view tag i); a
// name may repeat and every tab of the selected name is drawn selected.
// Only the user's press (released inside the tab) and selectFirst report
// a selection; setting `selected` never does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

class UIGestureRecognizer;
class UIImage;
class UIImageView;
class UILabel;
class UIStackView;

class IMIconStrip : public UIView {
 public:
  using UpdateBlock = std::function<void(const std::string& selected)>;
  static constexpr double kPressDuration = 0.25;
  static constexpr CGFloat kPressScale = 1.25;

  explicit IMIconStrip(CGRect frame = CGRectZero);
  // A strip of frame (0, 0, 320, 24), set up (init).
  static std::shared_ptr<IMIconStrip> init();
  // A strip as an interface file makes it, set up (initWithCoder).
  static std::shared_ptr<IMIconStrip> initWithCoder(CGRect frame);
  std::string className() const override { return "IMIconStrip"; }

  const UpdateBlock& updateBlock() const { return updateBlock_; }
  void setUpdateBlock(UpdateBlock block) { updateBlock_ = std::move(block); }
  const std::string& selected() const { return selected_; }
  // Redraws the tabs for the name; never calls the update block.
  void setSelected(const std::string& name);
  // Selects the first tab's name and reports it (nothing without tabs).
  void selectFirst();
  // Adds a tab with the icon of that image name and the localised label.
  // An image that cannot be loaded leaves the tab's image view empty.
  void addIconWithFile(const std::string& file, const std::string& labelText);
  // The press recognizer of a box: grows the icon at touch-down, shrinks it
  // at lift-off and selects the tab when the finger lifts inside it.
  void handlePress(UIGestureRecognizer& recognizer);

  // --- The tabs, index by index ---
  const std::vector<std::shared_ptr<UIView>>& boxes() const { return boxes_; }
  const std::vector<std::shared_ptr<UIImage>>& icons() const { return icons_; }
  const std::vector<std::shared_ptr<UIImage>>& iconsSelected() const { return iconsSelected_; }
  const std::vector<std::shared_ptr<UIImageView>>& images() const { return images_; }
  const std::vector<std::shared_ptr<UILabel>>& labels() const { return labels_; }
  const std::vector<std::string>& names() const { return names_; }
  const std::shared_ptr<UIStackView>& stack() const { return stack_; }

 private:
  void setUpStrip();
  void refreshSelection();
  void animateIcon(size_t index, bool pressed);

  std::vector<std::shared_ptr<UIView>> boxes_;
  std::vector<std::shared_ptr<UIImage>> icons_;
  std::vector<std::shared_ptr<UIImage>> iconsSelected_;
  std::vector<std::shared_ptr<UIImageView>> images_;
  std::vector<std::shared_ptr<UILabel>> labels_;
  std::vector<std::string> names_;
  std::shared_ptr<UIStackView> stack_;
  UpdateBlock updateBlock_;
  std::string selected_;
};
