// A welcome page: the sentence sits 32 points above the bottom and the
// picture fills what is left above it.
#include "app/IMWelcomeView.h"

#include "panels/IMStyle.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

// Lays out a welcome page from a picture and a sentence. The constructor only sets up the two
// views; make() then calls build(), which adds and pins them, so a page constructed without make()
// stays empty.
IMWelcomeView::IMWelcomeView(const std::string& text, const std::string& imageName)
    : UIView(CGRectMake(0, 0, 320, 480)),
      imageView_(UIImageView::make()),
      label_(std::make_shared<UILabel>()) {
  // Zero lifts the line limit, so a long sentence wraps and the label grows taller.
  label_->setNumberOfLines(0);
  label_->setLineBreakMode(NSLineBreakByWordWrapping);
  label_->setText(text);
  IMStyle::styleLabel(*label_, 20);
  label_->setTextAlignment(NSTextAlignmentCenter);
  imageView_->setImage(UIImage::imageNamed(imageName));
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
}

std::shared_ptr<IMWelcomeView> IMWelcomeView::make(const std::string& text, const std::string& imageName) {
  auto page = std::make_shared<IMWelcomeView>(text, imageName);
  page->build();
  return page;
}

void IMWelcomeView::build() {
  // Both views must be in the page before the constraints are activated, as anchors need a common
  // ancestor.
  addSubview(imageView_);
  addSubview(label_);
  imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  label_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The label has no fixed height. On a page 480 high, a label of 48 spans 400 to 448 and the
  // picture ends at 395.
  NSLayoutConstraint::activateConstraints({
      imageView_->leftAnchor()->constraintEqualToAnchor(leftAnchor()),
      imageView_->rightAnchor()->constraintEqualToAnchor(rightAnchor()),
      imageView_->topAnchor()->constraintEqualToAnchor(topAnchor()),
      imageView_->bottomAnchor()->constraintEqualToAnchor(label_->topAnchor(), -5),
      label_->leftAnchor()->constraintEqualToAnchor(leftAnchor()),
      label_->rightAnchor()->constraintEqualToAnchor(rightAnchor()),
      label_->bottomAnchor()->constraintEqualToAnchor(bottomAnchor(), -32),
  });
}
