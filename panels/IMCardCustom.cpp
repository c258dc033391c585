// Custom card: places the scope's view.
#include "panels/IMCardCustom.h"

#include "panels/IMDeck.h"
#include "util/json_get.h"

void IMCardCustom::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  std::string expression = json_get_string(node, "view", "");
  if (!IMDeck::isExpression(expression)) return;
  customView_ = deck->evaluate(expression).objectAs<UIView>();
  if (!customView_) return;
  customView_->removeFromSuperview();  // a view lives in one card at a time
  addSubview(customView_);
  setOptions(customView_, {.hStretch = true, .vStretch = true});
}
