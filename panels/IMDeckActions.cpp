// Actions of a card page: "tap" and "tap-hold" attach recognisers (or the
// button card's touch-up-inside) and store the action text by view; a
// recognised input runs the action, or opens a "popup:" layout in a
// popover that shares this deck's scope and sends every action of its page
// back here. Recognisers and controls hold the deck weakly.
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPopoverController.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "util/json_get.h"

namespace {
constexpr std::string_view kPopupPrefix = "popup:";
}  // namespace

void IMDeck::applySettings(const NSAny& node, const std::shared_ptr<IMCard>& card) {
  NSAny tap = json_get_string(node, "tap", nullptr);
  if (!tap.isNil()) attachTap(card, tap.string());
  NSAny tapHold = json_get_string(node, "tap-hold", nullptr);
  if (!tapHold.isNil()) attachTapHold(card, tapHold.string());
}

void IMDeck::attachTap(const std::shared_ptr<IMCard>& card, const std::string& action) {
  std::weak_ptr<IMDeck> weak = weak_from_this();
  if (auto control = card->tapControl()) {
    if (buttonActionMap_.count(control.get())) return;
    control->addTarget(
        shared_from_this(),
        [weak](UIControl& sender, const std::shared_ptr<UIEvent>&) {
          if (auto deck = weak.lock()) deck->processInput(sender.sharedView(), deck->buttonActionMap_);
        },
        UIControlEventTouchUpInside);
    buttonActionMap_[control.get()] = action;
    return;
  }
  auto recognizer = std::make_shared<UITapGestureRecognizer>(shared_from_this(), [weak](UIGestureRecognizer& g) {
    auto deck = weak.lock();
    if (deck && g.state() == UIGestureRecognizerStateEnded) deck->processInput(g.view(), deck->buttonActionMap_);
  });
  card->addGestureRecognizer(recognizer);
  buttonActionMap_[card.get()] = action;
}

void IMDeck::attachTapHold(const std::shared_ptr<IMCard>& card, const std::string& action) {
  std::weak_ptr<IMDeck> weak = weak_from_this();
  auto recognizer =
      std::make_shared<UILongPressGestureRecognizer>(shared_from_this(), [weak](UIGestureRecognizer& g) {
        auto deck = weak.lock();
        if (deck && g.state() == UIGestureRecognizerStateBegan) deck->processInput(g.view(), deck->tapHoldActionMap_);
      });
  card->addGestureRecognizer(recognizer);
  tapHoldActionMap_[card.get()] = action;
}

void IMDeck::processInput(const std::shared_ptr<UIView>& view, const ActionMap& map) {
  if (!view) return;
  auto it = map.find(view.get());
  if (it == map.end()) return;
  std::string action = it->second;
  if (isExpression(action)) action = evaluate(action).stringValue();
  if (view->isHidden()) return;
  if (action.starts_with(kPopupPrefix)) {
    openPopup(action.substr(kPopupPrefix.size()), view);
    return;
  }
  runAction(action);
}

// The popup page shares this deck's scope; the actions it does not handle
// itself (a "popup:" of its own opens from it) close it and then run here.
void IMDeck::openPopup(const std::string& layoutName, const std::shared_ptr<UIView>& view) {
  auto controller = IMDeckController::initWithLayout(layoutName, scope_, 0);
  controller->view();
  auto popupDeck = controller->deck();
  popupDeck->digest();
  std::weak_ptr<IMDeck> weak = weak_from_this();
  popupDeck->setGenericActionBlock([weak](const std::string& action) {
    auto deck = weak.lock();
    if (!deck) return;
    if (deck->popover_) deck->popover_->dismissPopoverAnimated(true);
    deck->runAction(action);
  });
  popover_ = std::make_shared<IMPopoverController>(controller);
  popover_->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(shared_from_this()));
  popover_->setPopoverContentSize(popupDeck->desiredSize());
  popover_->presentPopoverFromRect(view->bounds(), view, UIPopoverArrowDirectionAny, true);
}

void IMDeck::popoverControllerDidDismissPopover(UIPopoverController& popover) {
  if (popover_.get() != &popover) return;
  popover_->setDelegate(nullptr);
  popover_ = nullptr;
}

void IMDeck::registerBlock(ActionBlock block, const std::string& action) { actionBlockMap_[action] = std::move(block); }

void IMDeck::runBlockForAction(const std::string& action) {
  auto it = actionBlockMap_.find(action);
  if (it == actionBlockMap_.end() || !it->second) return;
  ActionBlock block = it->second;  // the block may replace or release itself
  block();
}

void IMDeck::runAction(const std::string& action) {
  auto it = actionBlockMap_.find(action);
  if (it != actionBlockMap_.end() && it->second) {
    runBlockForAction(action);
  } else if (genericActionBlock_) {
    GenericActionBlock block = genericActionBlock_;
    block(action);
  }
}

void IMDeck::setTouchBlock(TouchBlock block) {
  touchBlock_ = std::move(block);
  if (rootView_) rootView_->setTouchBlock(touchBlock_);
}
