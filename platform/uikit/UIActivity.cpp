#include "platform/uikit/UIActivity.h"

void UIActivity::activityDidFinish(bool completed) {
  auto finish = std::move(finish_);
  finish_ = nullptr;
  if (finish) finish(completed);
}
