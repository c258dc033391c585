#include "sk/sk_pixel.h"

sk_pixel* sk_pixel_create(sk_client_s* owner) {
  auto* pixel = new sk_pixel();
  pixel->owner = owner;
  pixel->add("Shape", "shap", sk_param_enum, 0, 4, 0).names = {"Triangle", "Square", "Hexagon", "Cell", "Circle"};
  pixel->add("Inset", "inst", sk_param_float, 0, 1, 0);
  pixel->add("Pressure flow", "pflo", sk_param_bool, 0, 1, 1);
  pixel->add("Pressure inset", "pins", sk_param_bool, 0, 1, 0);
  return pixel;
}

sk_tool_s* sk_pixel::clone(sk_client_s* new_owner) const { return clone_params<sk_pixel>(new_owner); }
