#pragma once
// The card page engine: one JSON layout becomes a tree of cards inside a
// parent view, bound to a scope dictionary through double-brace expressions,
// with taps on cards routed to actions. Layouts come from the community
// service, so every key is read with the typed JSON getters and no layout
// can stop the program: a missing layout is an empty page, a bad key takes
// its default. Main thread only; the one deferred piece of work is the
// change block, queued on the main queue after a card writes the scope.
//
//   auto deck = IMDeck::initWithLayout("PanelStroke.json", scope, view);
//   deck->registerBlock([] { ... }, "clear");
//   deck->setChangeBlock([](const std::string& path) { ... });
//   scope.setObject(12, "count");
//   deck->digest();
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "panels/IMCard.h"
#include "panels/IMCardExpression.h"
#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIPopoverController.h"

class UIColor;
class UIView;
class IMPopoverController;

class IMDeck : public UIPopoverControllerDelegate, public std::enable_shared_from_this<IMDeck> {
 public:
  // Makes a card of one type from its node (a "class" in the registry).
  using CardClass = std::function<std::shared_ptr<IMCard>(const NSAny& node, const std::shared_ptr<IMDeck>& deck)>;
  using ActionBlock = std::function<void()>;
  // Receives the action text (empty when the action evaluated to nothing).
  using GenericActionBlock = std::function<void(const std::string& action)>;
  using ChangeBlock = std::function<void(const std::string& path)>;
  using TouchBlock = IMCard::TouchBlock;
  // Actions by the view they are attached to.
  using ActionMap = std::unordered_map<const UIView*, std::string>;

  // The card class of type T.
  template <class T>
  static CardClass cardClass() {
    return [](const NSAny& node, const std::shared_ptr<IMDeck>& deck) { return IMCard::create<T>(node, deck); };
  }

  // --- Creation and layout ---
  // A deck for the layout of that file name (an empty page when it is not
  // found); the scope is shared with the caller (a new one when nil).
  static std::shared_ptr<IMDeck> initWithLayout(const std::string& name, NSAny scope,
                                                const std::shared_ptr<UIView>& view);
  static std::shared_ptr<IMDeck> initWithJson(const NSAny& layout, NSAny scope, const std::shared_ptr<UIView>& view);
  ~IMDeck() override;
  // The layout of that file name through the resource lookup, or nil.
  static NSAny fetchJson(const std::string& name);
  // The text's entry in the "Localizable" strings, or the text itself.
  static std::string localizedString(const std::string& text);
  // Pins the view's four edges to the parent's safe area (how pages sit).
  static void pinToSafeArea(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& parent);

  const std::shared_ptr<IMCard>& rootView() const { return rootView_; }
  CGSize desiredSize() const { return desiredSize_; }
  const std::string& debugName() const { return debugName_; }
  const NSAny& layout() const { return layout_; }
  const NSAny& themes() const { return themes_; }
  void updateLayout();
  void themeChanged();
  std::shared_ptr<UIView> footerView() const { return footerView_.lock(); }
  void setFooterView(const std::shared_ptr<UIView>& view);
  std::shared_ptr<UIView> parentView() const { return parentView_.lock(); }

  void loadLayout(const NSAny& layout);
  std::shared_ptr<IMCard> createLayout(const NSAny& node);
  std::shared_ptr<IMCard> createSubview(const NSAny& node);
  // Adds or replaces a card type; later builds use it.
  void registerClass(CardClass cardClass, const std::string& type);
  void registerDefaultCardClasses();
  bool hasClassForViewType(const std::string& type) const { return viewClassMap_.count(type) != 0; }

  // --- Used by cards ---
  // Applies the style keys of `node` to `view`; the expression-valued ones
  // come back in a dictionary (nil when there are none).
  NSAny applyStyles(const NSAny& node, const std::shared_ptr<UIView>& view);
  // One expression-valued style ("alpha" or "background-color") from its
  // evaluated value; the background colour takes `backgroundAlpha`.
  static void applyStyleValue(std::string_view key, const NSAny& value, float backgroundAlpha, UIView& view);
  // Attaches the node's "tap" and "tap-hold" actions to the card.
  void applySettings(const NSAny& node, const std::shared_ptr<IMCard>& card);
  void bindCard(const std::shared_ptr<IMCard>& card);
  // Text holding "{{" is evaluated against the scope; other text is itself.
  NSAny evaluate(std::string_view text) const;
  // The parsed form of an expression text, shared by the cards that show it.
  std::shared_ptr<IMCardExpression::Program> program(std::string_view text) const;
  bool evaluateBool(std::string_view text, bool def) const;
  float evaluateFloat(std::string_view text, float def) const;
  std::shared_ptr<UIColor> evaluateColor(std::string_view text, const std::shared_ptr<UIColor>& def) const;
  // The readings of an evaluated value behind evaluateFloat and evaluateColor.
  static float floatFrom(const NSAny& value, float def);
  static std::shared_ptr<UIColor> colorFrom(const NSAny& value, const std::shared_ptr<UIColor>& def);
  static bool isExpression(std::string_view text);
  // Writes a card's new value at the path its expression names (see IMDeckScope.cpp).
  void update(std::string_view expression, const NSAny& value);
  // "#rrggbb", "$theme-key", or a colour object; null for an unreadable
  // "#" number; clear for anything else.
  static std::shared_ptr<UIColor> colorFromCSS(const NSAny& value);
  // "#rrggbb" in lower case.
  static std::string colorToCSS(const UIColor& color);

  // --- Used by hosts ---
  const NSAny& scope() const { return scope_; }
  // Replaces the scope; nothing is refreshed until `digest`.
  void setScope(NSAny scope) { scope_ = std::move(scope); }
  // Refreshes every bound card.
  void digest();
  bool scopeDirty() const { return scopeDirty_; }
  void setScopeDirty(bool dirty) { scopeDirty_ = dirty; }
  void registerBlock(ActionBlock block, const std::string& action);
  // Runs the block registered for the action, if any.
  void runBlockForAction(const std::string& action);
  const GenericActionBlock& genericActionBlock() const { return genericActionBlock_; }
  void setGenericActionBlock(GenericActionBlock block) { genericActionBlock_ = std::move(block); }
  const ChangeBlock& changeBlock() const { return changeBlock_; }
  void setChangeBlock(ChangeBlock block) { changeBlock_ = std::move(block); }
  const TouchBlock& touchBlock() const { return touchBlock_; }
  // Also given to the current root card, and to every container card of later builds.
  void setTouchBlock(TouchBlock block);
  // The registered block, else the generic block, else nothing.
  void runAction(const std::string& action);

  // --- Actions from the cards ---
  const std::shared_ptr<IMPopoverController>& popover() const { return popover_; }
  const std::vector<std::shared_ptr<IMCard>>& bindings() const { return bindings_; }
  const ActionMap& buttonActionMap() const { return buttonActionMap_; }
  const ActionMap& tapHoldActionMap() const { return tapHoldActionMap_; }
  // A tap (or long press, or button press) on `view`: runs or opens the
  // action stored for it in `map`.
  void processInput(const std::shared_ptr<UIView>& view, const ActionMap& map);
  void popoverControllerDidDismissPopover(UIPopoverController& popover) override;

 private:
  IMDeck() = default;
  void buildContainer(const std::shared_ptr<IMCard>& card, const NSAny& node);
  void arrange(const std::shared_ptr<IMCard>& card, const NSAny& layout);
  void placeRoot(const NSAny& root);
  void placeFooter(bool framePlacement, bool verticalStretch);
  void openPopup(const std::string& layoutName, const std::shared_ptr<UIView>& view);
  void attachTap(const std::shared_ptr<IMCard>& card, const std::string& action);
  void attachTapHold(const std::shared_ptr<IMCard>& card, const std::string& action);

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // The page's expressions, parsed once (texts are few: those of the layout).
  static constexpr size_t kMaxPrograms = 4096;
  mutable std::unordered_map<std::string, std::shared_ptr<IMCardExpression::Program>, TextHash, std::equal_to<>>
      programs_;

  std::unordered_map<std::string, ActionBlock> actionBlockMap_;
  std::vector<std::shared_ptr<IMCard>> bindings_;
  std::unordered_set<const IMCard*> bound_;
  ActionMap buttonActionMap_;
  std::string debugName_;
  NSAny layout_;
  CGSize desiredSize_{0, 0};
  std::shared_ptr<IMCard> rootView_;
  std::weak_ptr<UIView> parentView_;
  std::shared_ptr<IMPopoverController> popover_;
  ActionMap tapHoldActionMap_;
  NSAny themes_;
  std::unordered_map<std::string, CardClass> viewClassMap_;
  bool scopeDirty_ = false;
  ChangeBlock changeBlock_;
  std::weak_ptr<UIView> footerView_;
  GenericActionBlock genericActionBlock_;
  NSAny scope_;
  TouchBlock touchBlock_;
};
