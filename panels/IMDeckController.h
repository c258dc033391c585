#pragma once
// The controller that shows one card page: it builds a deck for a layout
// name and a scope when its view loads (optionally in a scroll view, with
// Cancel and Done bar items), presents itself as a popover from a bar
// button or a view, or as a sheet, and closes itself before it runs the
// block of an action it handles. Popovers stay popovers on a phone (no
// adaptation). Main thread only.
//
//   auto page = IMDeckController::initWithLayout("MenuExport.json", scope, IMDeckOptionScrollView);
//   page->handleCommand("share", [] { ... });   // runs after the popover closed
//   page->presentFromView(button);
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panels/IMViewController.h"
#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIPopoverPresentationController.h"

class IMDeck;
class UIBarButtonItem;
class UIScrollView;

enum IMDeckOptions : uint64_t {
  IMDeckOptionScrollView = 1,    // the page scrolls inside the safe area
  IMDeckOptionCancelButton = 2,  // a Cancel item on the left of the navigation bar
  IMDeckOptionDoneButton = 4,    // a Done item on the right
};

class IMDeckController : public IMViewController, public UIPopoverPresentationControllerDelegate {
 public:
  using Block = std::function<void()>;
  using CommandBlock = std::function<void(const std::string& action)>;

  // Nothing is built until the view loads.
  static std::shared_ptr<IMDeckController> initWithLayout(const std::string& layoutName, NSAny scope,
                                                          uint64_t options);
  std::string className() const override { return "IMDeckController"; }

  const std::string& layoutName() const { return layoutName_; }
  uint64_t options() const { return options_; }
  const NSAny& scope() const { return scope_; }
  // The deck, loading the view first when it is not built yet.
  std::shared_ptr<IMDeck> deck();
  void setDeck(std::shared_ptr<IMDeck> deck) { deck_ = std::move(deck); }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  void setScrollView(std::shared_ptr<UIScrollView> view) { scrollView_ = std::move(view); }
  const Block& cancelBlock() const { return cancelBlock_; }
  void setCancelBlock(Block block) { cancelBlock_ = std::move(block); }
  const Block& doneBlock() const { return doneBlock_; }
  void setDoneBlock(Block block) { doneBlock_ = std::move(block); }
  const Block& dismissed() const { return dismissed_; }
  void setDismissed(Block block) { dismissed_ = std::move(block); }
  bool nativePopover() const { return nativePopover_; }
  std::shared_ptr<UIViewController> nativePopoverParentVc() const { return nativePopoverParentVc_; }
  std::shared_ptr<UIBarButtonItem> presentingButton() const { return presentingButton_.lock(); }

  // As a popover anchored to a bar button; the parent (the key window's
  // root when null) is the controller that closes it later.
  void presentFromBarButton(const std::shared_ptr<UIBarButtonItem>& item, const std::shared_ptr<UIViewController>& parent,
                            const std::vector<std::shared_ptr<UIView>>& passthroughs = {},
                            unsigned directions = UIPopoverArrowDirectionUp);
  // As a popover over the view's bounds, from the view's own controller.
  void presentFromView(const std::shared_ptr<UIView>& view);
  // As a form sheet of the page's size, from the key window's top-most controller.
  void presentModal();
  // Closes the page however it was shown, then runs the block; at once
  // when it is not shown.
  void dismissWithCompletion(Block completion);
  // That action closes the page and then runs the block.
  void handleCommand(const std::string& action, Block block);
  // Every other action closes the page and then passes its text to the block.
  void handleCommandsWithBlock(CommandBlock block);
  // Controllers of card pages follow the theme through its notification.
  void updateTheme() {}
  void handleThemeChanged();
  void cancelTapped();
  void doneTapped();

  void loadView() override;
  void viewWillLayoutSubviews() override;
  UIModalPresentationStyle adaptivePresentationStyleForPresentationController(UIPresentationController&) override;
  void prepareForPopoverPresentation(UIPopoverPresentationController& popover) override;
  void popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController& popover) override;

 private:
  IMDeckController() = default;
  std::shared_ptr<UIPopoverPresentationControllerDelegate> asDelegate();
  std::shared_ptr<UIPopoverPresentationController> nativePopoverOfPageSize();

  std::string layoutName_;
  uint64_t options_ = 0;
  NSAny scope_;
  std::shared_ptr<UIViewController> nativePopoverParentVc_;
  bool nativePopover_ = false;
  std::weak_ptr<UIBarButtonItem> presentingButton_;
  std::shared_ptr<IMDeck> deck_;
  std::shared_ptr<UIScrollView> scrollView_;
  Block cancelBlock_;
  Block doneBlock_;
  Block dismissed_;
};
