// Progress card: build and refresh.
#include "panels/IMCardProgress.h"

#include <cmath>

#include "panels/IMDeck.h"
#include "platform/uikit/UIProgressView.h"
#include "util/json_get.h"

void IMCardProgress::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  progressExpr_ = json_get_string(node, "value", "");
  if (IMDeck::isExpression(progressExpr_)) deck->bindCard(std::static_pointer_cast<IMCard>(sharedView()));
  progressView_ = std::make_shared<UIProgressView>();
  progressView_->setFrame(bounds());
  progressView_->setProgressTintColor(IMDeck::colorFromCSS(NSAny(json_get_string(node, "color", "#0000ff"))));
  addSubview(progressView_);
  setOptions(progressView_, {.hStretch = true, .vStretch = true});
  update();
}

void IMCardProgress::update() {
  IMCard::update();
  auto deck = this->deck();
  if (!deck || !progressView_) return;
  float p = deck->evaluateFloat(progressExpr_, 0);
  progressView_->setProgress(std::isfinite(p) ? p : 0);
}

void IMCardProgress::dumpInto(NSAny& entry) const {
  if (progressView_) entry.setObject(NSAny(progressView_->progress()), "value");
}
