#pragma once
// The "custom" card: the view that the panel's owner put into the scope,
// named by the "view" expression (evaluated once, at build), fills the
// card. An expression that gives no view adds nothing.
#include <memory>
#include <string>

#include "panels/IMCard.h"

class IMCardCustom : public IMCard {
 public:
  std::string className() const override { return "IMCardCustom"; }
  std::string cardType() const override { return "custom"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  const std::shared_ptr<UIView>& customView() const { return customView_; }

 private:
  std::shared_ptr<UIView> customView_;
};
