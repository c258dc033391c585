/*
 * Keeps one stylus adapter for the whole process and answers as finger input while none is
 * installed.
 */
#include "brushes/pens/pen_stylus.h"

namespace {

class FingerOnly : public PenStylus {
 public:
  bool pressureActive() const override { return false; }
  bool stylusAvailable() const override { return false; }
};

std::shared_ptr<PenStylus>& installed() {
  static std::shared_ptr<PenStylus> stylus;
  return stylus;
}

}  // namespace

void pen_stylus_set(std::shared_ptr<PenStylus> stylus) { installed() = std::move(stylus); }

// The reference is borrowed: do not keep it across pen_stylus_set, which may destroy the adapter.
const PenStylus& pen_stylus() {
  static const FingerOnly finger;
  const std::shared_ptr<PenStylus>& s = installed();
  if (s) return *s;
  return finger;
}
