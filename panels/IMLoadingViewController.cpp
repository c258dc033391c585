/*
 * Shows one centred line of text and replaces it with the string each migration notification
 * carries, fitting and centring the label again after every change.
 */
#include "panels/IMLoadingViewController.h"

#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UILabel.h"

// The block holds a bare this, so the destructor has to remove the token.
IMLoadingViewController::IMLoadingViewController() {
  token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMLoadingDataMigrationNotification, NSAny(), [this](const NSNotification& note) { onNotification(note); });
}

IMLoadingViewController::~IMLoadingViewController() { NSNotificationCenter::defaultCenter()->removeObserver(token_); }

void IMLoadingViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  label_ = UILabel::make();
  label_->setText(NSLocalizedString("Loading...", ""));
  place();
  IMStyle::styleLabel(*label_);
  view()->addSubview(label_);
}

void IMLoadingViewController::onNotification(const NSNotification& note) {
  // A notification may come before the view is loaded; asking for the view runs viewDidLoad, which
  // creates the label.
  if (!label_) view();
  label_->setText(note.object().isString() ? note.object().stringValue() : std::string());
  place();
}

void IMLoadingViewController::place() {
  label_->sizeToFit();
  CGRect b = view()->bounds();
  label_->setCenter({CGRectGetMidX(b), CGRectGetMidY(b)});
}
