#pragma once
// The templates screen: a titled grid of 128-point items, empty for now.
#include <memory>
#include <string>

#include "platform/uikit/UICollectionViewController.h"

class SkTemplatesController : public UICollectionViewController {
 public:
  // The only way to make one: a flow layout of 128 × 128 items.
  SkTemplatesController();
  static std::shared_ptr<SkTemplatesController> make() { return std::make_shared<SkTemplatesController>(); }
  std::string className() const override { return "SkTemplatesController"; }

  static constexpr double kItemSide = 128;

  // Titles the screen "Templates", large.
  void viewDidLoad() override;
};
