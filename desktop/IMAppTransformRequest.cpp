#include "desktop/IMAppTransformRequest.h"

#include "platform/uikit/UIImage.h"

std::optional<IMAppTransformRequest> IMAppTransformRequest::fromObject(const NSAny& object) {
  IMAppTransformRequest request;
  request.image = object["image"].objectAs<UIImage>();
  if (!request.image) return std::nullopt;
  const NSAny description = object["description"];
  if (description.isString()) request.description = description.string();
  request.done = object["done_cb"].objectAs<SketchViewBlock>();
  const NSAny x = object["x"], y = object["y"];
  if (x.isNumber() && y.isNumber()) request.offset = CGPointMake(x.doubleValue(), y.doubleValue());
  return request;
}

void IMAppTransformRequest::finish() const {
  if (done && *done) (*done)();
}
