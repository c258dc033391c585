#pragma once
// A comment in the TV's list: the writer's avatar at the left, the name in
// bold beside it and the comment below the name, wrapped by words over as
// many lines as it needs.
#include <memory>
#include <string>

#include "platform/uikit/UITableViewCell.h"

class IMTVAvatar;
class UILabel;

class IMTVCommentCell : public UITableViewCell {
 public:
  IMTVCommentCell(UITableViewCellStyle style, const std::string& reuseIdentifier);
  static std::shared_ptr<IMTVCommentCell> initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier);
  std::string className() const override { return "IMTVCommentCell"; }

  const std::shared_ptr<UILabel>& userLabel() const { return userLabel_; }
  const std::shared_ptr<IMTVAvatar>& avatar() const { return avatar_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<UILabel> userLabel_;
  std::shared_ptr<IMTVAvatar> avatar_;
};
