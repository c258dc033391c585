#pragma once
// What the transform tool reads from IMAppTransformNotification's object:
// the image to place, the step's description, the block to run once the
// placed image was applied, and the image's offset in canvas pixels when
// the poster gave one.
#include <memory>
#include <optional>
#include <string>

#include "canvas/SketchView.h"
#include "platform/cg/cg_geometry.h"
#include "platform/foundation/ns_any.h"

class UIImage;

struct IMAppTransformRequest {
  std::shared_ptr<UIImage> image;
  std::string description;
  std::shared_ptr<SketchViewBlock> done;
  std::optional<CGPoint> offset;

  // None when the dictionary holds no image.
  static std::optional<IMAppTransformRequest> fromObject(const NSAny& object);
  // Runs the completion block, when there is one.
  void finish() const;
};
