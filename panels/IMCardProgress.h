#pragma once
// The "progress" card: a progress bar whose fill is the float value of
// "value" (0 when it gives no number), tinted by "color".
#include <memory>
#include <string>

#include "panels/IMCard.h"

class UIProgressView;

class IMCardProgress : public IMCard {
 public:
  std::string className() const override { return "IMCardProgress"; }
  std::string cardType() const override { return "progress"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  void dumpInto(NSAny& entry) const override;

  const std::shared_ptr<UIProgressView>& progressView() const { return progressView_; }
  const std::string& progressExpr() const { return progressExpr_; }

 private:
  std::shared_ptr<UIProgressView> progressView_;
  std::string progressExpr_;
};
