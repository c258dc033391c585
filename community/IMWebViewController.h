#pragma once
// The community web view's controller. The drawing screen asks only
// whether one is open: while any instance exists, the web view covers the
// drawing screen (it becomes the window's root), so an instance count
// answers it.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIViewController.h"

class IMWebViewController : public UIViewController {
 public:
  IMWebViewController();
  ~IMWebViewController() override;
  IMWebViewController(const IMWebViewController&) = delete;
  IMWebViewController& operator=(const IMWebViewController&) = delete;
  std::string className() const override { return "IMWebViewController"; }

  // True while any instance exists.
  static bool isOpen();

  // Empty for the home page; a page name, a path or an absolute address.
  const std::string& startPage() const { return startPage_; }
  void setStartPage(std::string page) { startPage_ = std::move(page); }
  // Runs when the user closes the web view.
  void setCloseBlock(std::function<void()> block) { closeBlock_ = std::move(block); }
  const std::function<void()>& closeBlock() const { return closeBlock_; }

 private:
  std::string startPage_;
  std::function<void()> closeBlock_;
};
