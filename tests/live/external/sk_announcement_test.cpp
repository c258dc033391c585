// The thumbnail a hosted session announces, decoded by PIL: a 192 x 256 JPEG
// of the canvas.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "live/SkDocument.h"
#include "platform/foundation/ns_base64.h"
#include "platform/metal/metal.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_state.h"
#include "tests/community/community_fixture.h"

namespace {

class SkAnnouncementTest : public inkmoor_test::CommunityTest {};

TEST_F(SkAnnouncementTest, TheThumbnailIsAJpegOfTheCanvas) {
  auto doc = SkDocument::make((home_ / "one.inkmoorSession").string());
  auto mtl = MTLCreateSystemDefaultDevice();
  // The state gets its Metal device and command queue before hosting starts, so that they are in
  // place when the thumbnail is made.
  sk_device_set(doc->state(), mtl, mtl->newCommandQueue());
  ASSERT_TRUE(doc->startHosting(0));
  ASSERT_TRUE(waitUntil([&] {
    // The wait has to update the state itself on every check, as the session moves on through
    // these calls.
    sk_state_update(doc->state());
    return !fake_.requestsTo("/api/v2/sk/new").empty();
  }));
  const std::string path = (home_ / "thumbnail.jpg").string();
  const NSBytes jpeg = ns_base64_decode(fake_.requestsTo("/api/v2/sk/new")[0].fields.at("thumbnail"));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  std::string out;
  // PIL tells the format from the file's content, so the .jpg name chosen above cannot make this
  // pass.
  ASSERT_EQ(inkmoor_test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                     "print(im.format, im.size[0], im.size[1])\" " + path,
                                     &out),
            0)
      << out;
  EXPECT_EQ(out, "JPEG 192 256\n");
  // The document goes first, then the GPU work still under way is waited for, and last the main
  // queue is drained of what either left there.
  doc.reset();
  MTLWaitUntilIdle();
  im_run_loop_drain();
}

}  // namespace
