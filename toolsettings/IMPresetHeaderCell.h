#pragma once
// The header of the stamp panel's preset grid: sort by name or recent use,
// a button that flips grid and list, and the tag filter (an icon and the
// tag's name, both opening a picker of the tags). The blocks tell the
// panel; the header keeps no list of its own.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UICollectionReusableView.h"

class IMParamsEnumTableViewController;
class UIButton;
class UILabel;
class UISegmentedControl;

class IMPresetHeaderCell : public UICollectionReusableView {
 public:
  static constexpr const char* kReuseIdentifier = "Header";
  using IndexBlock = std::function<void(int)>;
  using TagBlock = std::function<void(const std::string&)>;

  explicit IMPresetHeaderCell(CGRect frame = CGRectMake(0, 0, 320, 44));
  // The header with its controls connected.
  static std::shared_ptr<IMPresetHeaderCell> make(CGRect frame = CGRectMake(0, 0, 320, 44));
  std::string className() const override { return "IMPresetHeaderCell"; }

  int layout() const { return layout_; }
  void setLayout(int layout);
  int sort() const { return sort_; }
  void setSort(int sort);
  const std::optional<std::string>& tagName() const { return tagName_; }
  // Shows the name, or the localized "all" for none.
  void setTagName(std::optional<std::string> name);
  const std::vector<std::string>& tags() const { return tags_; }
  void setTags(std::vector<std::string> tags) { tags_ = std::move(tags); }
  void setLayoutBlock(IndexBlock block) { layoutBlock_ = std::move(block); }
  void setSortBlock(IndexBlock block) { sortBlock_ = std::move(block); }
  void setTagBlock(TagBlock block) { tagBlock_ = std::move(block); }

  // The list image while the grid shows, the grid image while the list does.
  void updateLayoutButton();
  // Flips grid and list and tells the layout block.
  void toggleLayout();
  // The picker of the tags as a 200 x 300 popover from the nearest
  // controller, the current tag checked (the first entry when it is not a tag).
  void showTagPicker();
  // The picker last opened (for checks), or nullptr.
  const std::shared_ptr<IMParamsEnumTableViewController>& tagPicker() const { return tagPicker_; }

  const std::shared_ptr<UISegmentedControl>& segment() const { return segment_; }
  const std::shared_ptr<UIButton>& layoutButton() const { return layoutButton_; }
  const std::shared_ptr<UIButton>& tagButton() const { return tagButton_; }
  const std::shared_ptr<UILabel>& tagLabel() const { return tagLabel_; }

  void layoutSubviews() override;

 private:
  void chooseTag(uint64_t index);
  std::shared_ptr<UISegmentedControl> segment_;
  std::shared_ptr<UIButton> layoutButton_, tagButton_;
  std::shared_ptr<UILabel> tagLabel_;
  std::shared_ptr<IMParamsEnumTableViewController> tagPicker_;
  int layout_ = 0;
  int sort_ = 0;
  std::optional<std::string> tagName_;
  std::vector<std::string> tags_;
  IndexBlock layoutBlock_, sortBlock_;
  TagBlock tagBlock_;
};
