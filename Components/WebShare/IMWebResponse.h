#pragma once
// The index page over the older numbered save slots: the page template
// with one slot template per slot number that has a thumbnail, newest
// first, each filled with {"id": the number}. Built on the background
// queue like any IMWebAsyncResponse (the numbered slots are plain files).
#include <memory>

#include "Components/WebShare/IMWebAsyncResponse.h"

class IMWebResponse : public IMWebAsyncResponse {
 public:
  static std::shared_ptr<IMWebResponse> initWithConnection(const std::shared_ptr<HTTPConnection>& connection);
  using IMWebAsyncResponse::IMWebAsyncResponse;
};
