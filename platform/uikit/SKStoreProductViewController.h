#pragma once
// The store's product sheet. There is no store here: what loading a
// product answers comes from the product loader a test (or the desktop
// build) installs; without one every load fails, so callers fall back to
// opening the product's address. The sheet records what it was asked to
// load and tells its delegate when the user is done with it.
//
//   auto sheet = SKStoreProductViewController::make();
//   sheet->setDelegate(me);
//   sheet->loadProductWithParameters(params, [](bool loaded, const NSErrorPtr& error) { ... });
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/UIViewController.h"

inline constexpr const char* SKStoreProductParameterITunesItemIdentifier = "id";
inline constexpr const char* SKStoreProductParameterAffiliateToken = "at";

class SKStoreProductViewController;

class SKStoreProductViewControllerDelegate {
 public:
  virtual ~SKStoreProductViewControllerDelegate() = default;
  virtual void productViewControllerDidFinish(SKStoreProductViewController&) {}
};

class SKStoreProductViewController : public UIViewController {
 public:
  // Answers a load: null for a product shown, else the error.
  using ProductLoader = std::function<NSErrorPtr(const NSAny& parameters)>;

  static std::shared_ptr<SKStoreProductViewController> make() {
    return std::make_shared<SKStoreProductViewController>();
  }
  std::string className() const override { return "SKStoreProductViewController"; }
  static ProductLoader& productLoader();

  std::shared_ptr<SKStoreProductViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<SKStoreProductViewControllerDelegate>& d) { delegate_ = d; }
  // The completion runs on the main queue after the call returned.
  void loadProductWithParameters(const NSAny& parameters, std::function<void(bool, const NSErrorPtr&)> completion);
  const NSAny& parameters() const { return parameters_; }
  // The user's "Done": the delegate hears it.
  void finish();

 private:
  std::weak_ptr<SKStoreProductViewControllerDelegate> delegate_;
  NSAny parameters_;
};
