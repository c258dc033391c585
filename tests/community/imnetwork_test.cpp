// Image-host addresses: sizing for the screen's scale, the square crop, other
// addresses left alone, the card expressions' "size" and "crop" filters, and
// the signed-in user as the canvas hears of it.
#include <gtest/gtest.h>

#include "canvas/SketchViewHost.h"
#include "community/IMNetwork.h"
#include "panels/IMCardExpression.h"
#include "platform/foundation/im_device.h"

namespace {

NSAny scope() {
  return NSAny::dictionary({{"photoUrl", "http://img.inkmoor.app/abc=s64-c"},
                            {"elsewhere", "https://example.org/pic.png"},
                            {"count", 3}});
}

TEST(IMNetwork, ImageHostAddressesAreSizedForTheScreen) {
  ImDeviceProfile profile = im_device_phone();
  profile.screenScale = 2;
  im_device_set_profile(profile);
  IMNetwork::installCardExpressionResizer();
  NSAny s = scope();
  EXPECT_EQ(IMCardExpression::evaluate("{{photoUrl|size:100}}", s).string(), "https://img.inkmoor.app/abc=s200");
  EXPECT_EQ(IMCardExpression::evaluate("{{photoUrl|crop:32}}", s).string(), "https://img.inkmoor.app/abc=s64-c");
  EXPECT_EQ(IMCardExpression::evaluate("{{elsewhere|size:100}}", s).string(), "https://example.org/pic.png");
  EXPECT_EQ(IMCardExpression::evaluate("{{count|size:100}}", s).string(), "3");  // not a text: unchanged
  profile.screenScale = 3;
  im_device_set_profile(profile);
  EXPECT_EQ(IMNetwork::imageUrlSizedTo("https://images.inkmoor-cdn.net/x=s64-c", 50),
            "https://images.inkmoor-cdn.net/x=s150");
  EXPECT_FALSE(IMNetwork::isImageUrl("https://example.org/img.inkmoor.app/x"));  // path, not host
  EXPECT_FALSE(IMNetwork::baseImageUrlFrom("not an address"));
  // Only a whole "=s<digits>" or "=s<digits>-c" at the end is a size suffix.
  EXPECT_EQ(*IMNetwork::baseImageUrlFrom("https://img.inkmoor.app/a=s"), "https://img.inkmoor.app/a=s");
  EXPECT_EQ(*IMNetwork::baseImageUrlFrom("https://img.inkmoor.app/a-c"), "https://img.inkmoor.app/a-c");
  EXPECT_EQ(*IMNetwork::baseImageUrlFrom("https://img.inkmoor.app/a=s12x"), "https://img.inkmoor.app/a=s12x");
  EXPECT_EQ(*IMNetwork::baseImageUrlFrom("https://img.inkmoor.app/a=s12"), "https://img.inkmoor.app/a");
  IMCardExpression::setImageUrlResizer(nullptr);
  im_device_reset_profile();
}

// No user information is held before sign-in has read it: no user, and the
// canvas credits nobody.
TEST(IMNetwork, NoUserBeforeSignIn) {
  EXPECT_EQ(IMNetwork::currentUserId(), 0u);
  IMNetwork::connectCanvas();
  EXPECT_EQ(SketchViewHost::signedInUserId(), 0u);
  SketchViewHost::currentUserId() = nullptr;
}

}  // namespace
