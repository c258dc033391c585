#pragma once
// The responder chain: views, windows and the application pass touches,
// key commands and edit actions up through `nextResponder()`; one
// responder at a time is the first responder (the one that receives typed
// text and key commands first).
#include <memory>
#include <string>
#include <vector>

class UITouch;
class UIEvent;
class UIKeyCommand;

// The touches of one call, in the order the touches first went down (the
// first element is the touch a caller means by "the first of the set").
using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

class UIResponder : public std::enable_shared_from_this<UIResponder> {
 public:
  UIResponder() = default;
  virtual ~UIResponder();
  UIResponder(const UIResponder&) = delete;
  UIResponder& operator=(const UIResponder&) = delete;

  // The class name as the toolkit reports it (for debugging and lookups).
  virtual std::string className() const { return "UIResponder"; }

  virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Becomes the first responder when it can and the current one resigns.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // The current first responder of the application, if any.
  static std::shared_ptr<UIResponder> firstResponder();

  // Touch entry points. The default passes the call to the next responder.
  virtual void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesEstimatedPropertiesUpdated(const UITouchSet& touches);

  // Edit actions ("copy:", "paste:" …): the default asks the next responder.
  virtual bool canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) const;
  // Key commands this responder answers (searched from the first responder up).
  virtual std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() const { return {}; }

  // Called around the layout of a view this responder owns as its root view
  // (view controllers answer with their layout calls).
  virtual void ownedViewWillLayoutSubviews() {}
  virtual void ownedViewDidLayoutSubviews() {}

  std::shared_ptr<UIResponder> sharedResponder() { return shared_from_this(); }
  std::shared_ptr<const UIResponder> sharedResponder() const { return shared_from_this(); }

 protected:
  // Lets subclasses clear the first responder without asking it (used when
  // a first responder leaves its window).
  static void clearFirstResponder();
};
