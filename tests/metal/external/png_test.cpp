// The last presented frame saved as PNG, read back by PIL.
#include "tests/metal/metal_fixture.h"
#include "tests/support/test_support.h"

namespace {

class PresentPngTest : public MetalTest {};

TEST_F(PresentPngTest, SavedFrameOpensInPil) {
  inkmoor_test::TempDir dir;
  auto layer = std::make_shared<CAMetalLayer>();
  layer->setDrawableSize(6, 3);
  auto drawable = layer->nextDrawable();
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, -1);
  auto cb = queue->commandBuffer();
  MTLRenderPassDescriptor d;
  d.colorAttachments[0].texture = drawable->texture();
  d.colorAttachments[0].loadAction = MTLLoadActionClear;
  d.colorAttachments[0].clearColor = {0, 0, 1, 1};
  auto enc = cb->renderCommandEncoderWithDescriptor(d);
  enc->setRenderPipelineState(pipe);
  // Left half: premultiplied red at half alpha.
  drawVertices(*enc, quad(0, 0, 3, 3, 6, 3, float4{0.5f, 0, 0, 0.5f}));
  enc->endEncoding();
  cb->presentDrawable(drawable);
  cb->commit();
  cb->waitUntilCompleted();
  std::string path = (dir / "frame.png").string();
  ASSERT_TRUE(layer->saveLastPresentedPNG(path));
  std::string out;
  int rc = inkmoor_test::runPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(im.size, im.mode, im.getpixel((0, 0)), im.getpixel((5, 2)))\n",
      path, &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("(6, 3) RGBA (255, 0, 0, 128) (0, 0, 255, 255)"), std::string::npos) << out;
}

}  // namespace
