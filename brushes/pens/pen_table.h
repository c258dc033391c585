#pragma once
// The pen algorithms: numbers 0..27 and their stored names (the value of a
// pen preset's "algorithm" key), and the pen each number makes.
//
//   pen_algorithm_from_name("dotted");   // 4
//   pen_algorithm_names[0];              // "basic" (the ink pen)
//   std::shared_ptr<Pen> p = pen_create(4);
#include <cstdint>
#include <memory>
#include <string_view>

class Pen;

enum PenAlgorithm : int64_t {
  PenAlgorithmInk = 0,
  PenAlgorithmBasic = 1,
  PenAlgorithmCalligraphy = 2,
  PenAlgorithmDashed = 3,
  PenAlgorithmDotted = 4,
  PenAlgorithmDoubleHelix = 5,
  PenAlgorithmDripper = 6,
  PenAlgorithmParametric = 7,
  PenAlgorithmParticles = 8,
  PenAlgorithmRake = 9,
  PenAlgorithmRibbon = 10,
  PenAlgorithmThicker = 11,
  PenAlgorithmThinner = 12,
  PenAlgorithmVertices = 13,
  PenAlgorithm3D = 14,
  PenAlgorithmBristles = 15,
  PenAlgorithmBristlesLegacy = 16,
  PenAlgorithmDots = 17,
  PenAlgorithmFur = 18,
  PenAlgorithmGrass = 19,
  PenAlgorithmScaffold = 20,
  PenAlgorithmScribble = 21,
  PenAlgorithmSketchy = 22,
  PenAlgorithmSmooth = 23,
  PenAlgorithmStipply = 24,
  PenAlgorithmText = 25,
  PenAlgorithmWeb = 26,
  PenAlgorithmWobbler = 27,
  PenAlgorithmCount = 28,
};

extern const char* const pen_algorithm_names[PenAlgorithmCount];

// The number of a stored name; 11 ("thicker") for a name not in the table.
int64_t pen_algorithm_from_name(std::string_view name);
// The stored name of a number; "thicker" outside 0..27.
const char* pen_algorithm_name(int64_t algorithm);

// A new pen for the number. Numbers outside 0..27, and 1, make the plain
// line pen. The magnetic pen (PenMagnetic) has no number.
std::shared_ptr<Pen> pen_create(int64_t algorithm);
