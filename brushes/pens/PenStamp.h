#pragma once
// A tip mask that a stamp pen registered with the stroke stage: its stamp
// id (0 = none), the radius it was made for and its scale correction. A tip
// for radius r covers w = 2r + 1 pixels (truncated) of a mask of the next
// power of two L, so a stamp drawn at scale w / L × r' / r is 2r' + 1 wide.
// The stage's registry frees a stamp only through a stage, so the pen
// hands its current stage in: a stamp still held when a pen goes without
// a stage stays registered.
#include <cstdint>
#include <memory>

class IMStage;

class PenStamp {
 public:
  PenStamp() = default;
  PenStamp(const PenStamp&) = delete;
  PenStamp& operator=(const PenStamp&) = delete;

  uint32_t id() const { return _id; }
  float radius() const { return _radius; }
  float scaleAdj() const { return _scaleAdj; }

  // w = 2r + 1 truncated to an unsigned integer, and L = nextPow2(w).
  static unsigned tipWidth(float radius);
  static unsigned maskWidth(float radius);

  // Registers the round or square hardness tip for the radius (the mask
  // of maskWidth, scale correction tipWidth / maskWidth).
  void makeHardness(const std::shared_ptr<IMStage>& stage, float radius, bool round, float hardness);
  // Registers an n x n mask made for the radius with the given scale
  // correction; frees the mask. A held stamp is released first.
  void adopt(const std::shared_ptr<IMStage>& stage, uint8_t* mask, unsigned n, float radius, float scaleAdj);
  // Frees the held stamp through the stage; forgets it either way.
  void release(const std::shared_ptr<IMStage>& stage);

 private:
  uint32_t _id = 0;
  float _radius = 0;
  float _scaleAdj = 1;
};
