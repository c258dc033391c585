#pragma once
// What the pens ask of the stylus adapter: whether a pressure stylus is in
// use now and whether one can deliver pressure on this device. The adapter
// lives in the application above this library, so it installs itself here
// at start-up; until then (and in tools that never install one) the answers
// are those of plain finger input.
//
//   pen_stylus_set(std::make_shared<MyStylus>());
//   if (pen_stylus().pressureActive()) velocity = pressure * 1500;
#include <memory>

class PenStylus {
 public:
  virtual ~PenStylus() = default;
  // A stylus (or the pencil) other than plain finger input is active.
  virtual bool pressureActive() const = 0;
  // A stylus can deliver pressure here (decides pressure-related controls).
  virtual bool stylusAvailable() const = 0;
};

// Installs the process-wide adapter; nullptr restores finger input. Main
// thread only.
void pen_stylus_set(std::shared_ptr<PenStylus> stylus);
// The installed adapter, or one that answers NO to both questions.
const PenStylus& pen_stylus();
