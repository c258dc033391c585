// Label card: build and refresh to the evaluated text.
#include "panels/IMCardLabel.h"

#include "panels/IMDeck.h"
#include "platform/uikit/UILabel.h"

void IMCardLabel::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  text_ = IMCardText::read(node);
  if (text_.bound) deck->bindCard(std::static_pointer_cast<IMCard>(sharedView()));
  label_ = UILabel::make(bounds());
  label_->setTextColor(text_.color);
  if (text_.alignment) label_->setTextAlignment(*text_.alignment);
  text_.applyTo(*label_);
  addSubview(label_);
  update();
}

void IMCardLabel::update() {
  IMCard::update();
  auto deck = this->deck();
  if (!deck || !label_) return;
  NSAny value = deck->evaluate(text_.text);
  std::string shown = value.isNil() ? "" : value.stringValue();
  if (shown == label_->text() && label_->bounds().size.width > 0) return;
  label_->setText(shown);
  IMCardText::fitCardTo(*this, label_);
}

CGSize IMCardLabel::sizeThatFits(CGSize) const { return label_ ? label_->bounds().size : CGSizeZero; }

void IMCardLabel::dumpInto(NSAny& entry) const {
  if (label_) entry.setObject(label_->text(), "text");
}
