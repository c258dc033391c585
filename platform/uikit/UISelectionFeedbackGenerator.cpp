/*
 * Counts each tick twice, on its own generator and in one program-wide total.
 */
#include "platform/uikit/UISelectionFeedbackGenerator.h"

namespace {
uint64_t& total() {
  static uint64_t n = 0;
  return n;
}
}  // namespace

void UISelectionFeedbackGenerator::selectionChanged() {
  ++changes_;
  ++total();
}

uint64_t UISelectionFeedbackGenerator::totalSelectionChanges() { return total(); }
