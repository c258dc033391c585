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
class NSItemProvider;

// The type identifiers a responder accepts from pasting and dropping.
class UIPasteConfiguration {
 public:
  explicit UIPasteConfiguration(std::vector<std::string> types = {}) : types_(std::move(types)) {}
  const std::vector<std::string>& acceptableTypeIdentifiers() const { return types_; }
  void addAcceptableTypeIdentifiers(const std::vector<std::string>& types) {
    types_.insert(types_.end(), types.begin(), types.end());
  }

 private:
  std::vector<std::string> types_;
};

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
  // Whether typing goes to this responder: the on-screen keyboard is up
  // while such a responder is first (see UIKeyboard.h).
  virtual bool acceptsTextInput() const { return false; }

  // Touch entry points. The default passes the call to the next responder.
  virtual void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesEstimatedPropertiesUpdated(const UITouchSet& touches);

  // Edit actions ("copy:", "paste:" …): the default asks the next responder.
  virtual bool canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) const;
  // Runs an edit or menu action ("copy:", "handleRename:" …) that
  // canPerformAction accepted; the default passes it to the next responder.
  // Returns whether a responder ran it.
  virtual bool performAction(const std::string& action, const std::shared_ptr<UIResponder>& sender);
  // What this responder accepts from pasting and dropping (none by default).
  const std::shared_ptr<UIPasteConfiguration>& pasteConfiguration() const { return pasteConfiguration_; }
  void setPasteConfiguration(std::shared_ptr<UIPasteConfiguration> c) { pasteConfiguration_ = std::move(c); }
  // Receives what was pasted or dropped on it under its paste configuration;
  // the default passes it to the next responder (a view's controller).
  virtual void pasteItemProviders(const std::vector<std::shared_ptr<NSItemProvider>>& providers) {
    if (auto next = nextResponder()) next->pasteItemProviders(providers);
  }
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

 private:
  std::shared_ptr<UIPasteConfiguration> pasteConfiguration_;
};
