#pragma once
// A tap recognizer that carries the code it runs instead of a target and an
// action: it is its own target and runs the block once per recognised tap.
#include <functional>
#include <memory>

#include "platform/uikit/UITapGestureRecognizer.h"

class IMTapGestureRecognizer : public UITapGestureRecognizer {
 public:
  using Block = std::function<void()>;

  // Made through initWithAction, which adds the recognizer as its own target.
  explicit IMTapGestureRecognizer(Block action) : action_(std::move(action)) {}
  static std::shared_ptr<IMTapGestureRecognizer> initWithAction(Block action);
  std::string className() const override { return "IMTapGestureRecognizer"; }

  const Block& action() const { return action_; }
  // Runs the action.
  void execute();

 private:
  Block action_;
};
