#include "panels/IMTapGestureRecognizer.h"

std::shared_ptr<IMTapGestureRecognizer> IMTapGestureRecognizer::initWithAction(Block action) {
  auto recognizer = std::make_shared<IMTapGestureRecognizer>(std::move(action));
  IMTapGestureRecognizer* self = recognizer.get();
  // Its own target, held weakly like any target: no cycle.
  recognizer->addTarget(recognizer, [self](UIGestureRecognizer&) { self->execute(); });
  return recognizer;
}

void IMTapGestureRecognizer::execute() {
  if (action_) action_();
}
