#pragma once
// Views a collection view hands out and takes back by identifier
// (supplementary views such as section headers; cells derive from it).
#include <string>

#include "platform/uikit/UIView.h"

class UICollectionReusableView : public UIView {
 public:
  explicit UICollectionReusableView(std::string reuseIdentifier, CGRect frame = CGRectZero)
      : UIView(frame), reuseIdentifier_(std::move(reuseIdentifier)) {}
  std::string className() const override { return "UICollectionReusableView"; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  virtual void prepareForReuse() {}

 private:
  std::string reuseIdentifier_;
};
