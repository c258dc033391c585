#include "sk/sk_point.h"

#include <cstring>

void sk_point_init(sk_point_t* point) {
  std::memset(point, 0, sizeof *point);
  point->pressure = 1.0f;
}
