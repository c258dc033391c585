// GPU capture: the descriptors the manager refuses, and the document it
// writes for compute, blit and present work committed while it runs.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/im_log.h"
#include "tests/metal/metal_fixture.h"

namespace {

// Drives GPU capture through the one shared capture manager: first with starts it must turn down,
// then with a known set of work whose written document is compared as text. A test takes a
// descriptor from traceAt, which points into a temporary folder made afresh for it, starts the
// capture, commits work, stops, and reads the file back with readAll. The document is there to
// read only after stopCapture. Because the manager outlives each test, a capture left running
// would make later starts fail, so tear-down stops it.
class CaptureTest : public MetalTest {
 protected:
  void SetUp() override {
    MetalTest::SetUp();
    // mkdtemp replaces the six X in place, so this must be a writable array and is copied to
    // folder_ only afterwards.
    char pattern[] = "/tmp/inkmoor-capture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // A test that left early on a failed ASSERT may still be capturing. Stopping comes before the
    // folder is removed, since the stop writes the document into it.
    MTLCaptureManager::sharedCaptureManager().stopCapture();
    std::filesystem::remove_all(folder_);
    MetalTest::TearDown();
  }
  MTLCaptureDescriptor traceAt(const std::string& name) const {
    MTLCaptureDescriptor d;
    d.captureObject = device;
    d.destination = MTLCaptureDestinationGPUTraceDocument;
    d.outputURL = folder_ + "/" + name;
    return d;
  }
  // Reads the bytes unchanged, white space included. A file that cannot be opened gives an empty
  // string, so the comparison in the test fails instead of this throwing.
  static std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string folder_;
};

TEST_F(CaptureTest, RefusesWhatItCannotCapture) {
  auto& manager = MTLCaptureManager::sharedCaptureManager();
  // The temporary stream closes at the end of this statement, so "old" is on disk before the
  // manager looks at the path.
  std::ofstream(folder_ + "/taken.gputrace") << "old";
  // Each case spoils one field of an otherwise good descriptor, so the refusal can only come from
  // that field; the last member is a part of the message to look for.
  const struct {
    const char* what;
    std::function<void(MTLCaptureDescriptor&)> change;
    const char* error;
  } kCases[] = {
      {"no device", [](MTLCaptureDescriptor& d) { d.captureObject = nullptr; }, "names no device"},
      {"developer tools", [](MTLCaptureDescriptor& d) { d.destination = MTLCaptureDestinationDeveloperTools; },
       "destination is not supported"},
      {"no path", [](MTLCaptureDescriptor& d) { d.outputURL.clear(); }, "no output path"},
      {"existing document", [this](MTLCaptureDescriptor& d) { d.outputURL = folder_ + "/taken.gputrace"; },
       "already exists"},
      {"missing folder", [this](MTLCaptureDescriptor& d) { d.outputURL = folder_ + "/none/x.gputrace"; },
       "cannot be written there"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    MTLCaptureDescriptor d = traceAt("new.gputrace");
    c.change(d);
    MTLError error;
    EXPECT_FALSE(manager.startCaptureWithDescriptor(d, &error));
    EXPECT_NE(error.description.find(c.error), std::string::npos) << error.description;
    EXPECT_FALSE(manager.isCapturing());
  }
  EXPECT_EQ(readAll(folder_ + "/taken.gputrace"), "old");
  EXPECT_FALSE(manager.supportsDestination(MTLCaptureDestinationDeveloperTools));
  MTLError error;
  // The same descriptor, unspoiled, is accepted. This also shows that no refused start left a file
  // at new.gputrace, as an existing document would be refused.
  ASSERT_TRUE(manager.startCaptureWithDescriptor(traceAt("new.gputrace"), &error)) << error.description;
  EXPECT_TRUE(error.description.empty());
  EXPECT_FALSE(manager.startCaptureWithDescriptor(traceAt("other.gputrace"), &error));
  EXPECT_NE(error.description.find("already in progress"), std::string::npos);
  manager.stopCapture();
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/other.gputrace"));
  // The leading line break pins the count to the start of its line, so a count such as 10 cannot
  // match.
  EXPECT_NE(readAll(folder_ + "/new.gputrace").find("\n0 command buffers"), std::string::npos);
  // A folder that took the document's place after the start: the stop
  // logs the failure and leaves no scratch file.
  MTLCaptureDescriptor late = traceAt("late.gputrace");
  ASSERT_TRUE(manager.startCaptureWithDescriptor(late, &error));
  // Makes late.gputrace itself a folder, with another inside. The path was still free when the
  // start checked it, so only the write at the stop can fail.
  std::filesystem::create_directories(late.outputURL + "/inside");
  ImLogCapture log;
  manager.stopCapture();
  EXPECT_TRUE(log.contains("Failed to write the GPU trace document")) << late.outputURL;
  EXPECT_FALSE(std::filesystem::exists(late.outputURL + ".part"));
  EXPECT_FALSE(manager.isCapturing());
}

TEST_F(CaptureTest, TheDocumentListsDispatchesCopiesAndPresents) {
  auto& manager = MTLCaptureManager::sharedCaptureManager();
  auto counts = device->newBufferWithLength(1024 * 4, MTLResourceStorageModeShared);
  auto count = device->newComputePipelineStateWithFunction(library->newFunctionWithName("t_count"), nullptr);
  auto source = makeTexture(MTLPixelFormatBGRA8Unorm, 8, 8);
  source->setLabel("source");
  auto mips = device->newTextureWithDescriptor(
      MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatBGRA8Unorm, 8, 8, true));
  mips->setLabel("chain");
  auto layer = std::make_shared<CAMetalLayer>();
  layer->setDrawableSize(8, 4);
  queue->setLabel("main");
  // One compute pass and one blit pass of two operations. The blit encoder gets no label, which
  // the document shows as "unlabelled".
  auto encodeAll = [&](const std::shared_ptr<MTLCommandBuffer>& cb) {
    auto compute = cb->computeCommandEncoder();
    compute->setLabel("count");
    compute->setComputePipelineState(count);
    compute->setBuffer(counts, 0, 0);
    compute->dispatchThreadgroups(MTLSizeMake(3, 1, 1), MTLSizeMake(256, 1, 1));
    compute->endEncoding();
    auto blit = cb->blitCommandEncoder();
    blit->copyFromTexture(source, 0, 0, MTLOriginMake(2, 1, 0), MTLSizeMake(4, 3, 1), mips, 0, 0,
                          MTLOriginMake(0, 0, 0));
    blit->generateMipmapsForTexture(mips);
    blit->endEncoding();
  };
  // Ended before the start: the command buffer is there, its passes not.
  auto early = queue->commandBuffer();
  early->setLabel("early");
  encodeAll(early);
  MTLError error;
  ASSERT_TRUE(manager.startCaptureWithDescriptor(traceAt("t.gputrace"), &error)) << error.description;
  // Committed during the capture, so it is listed, and awaited so that it is number 1 ahead of
  // "frame".
  early->commit();
  early->waitUntilCompleted();
  auto cb = queue->commandBuffer();
  cb->setLabel("frame");
  cb->pushDebugGroup("strokes");
  encodeAll(cb);
  cb->popDebugGroup();
  auto drawable = layer->nextDrawable();
  cb->presentDrawable(drawable);
  cb->commit();
  cb->waitUntilCompleted();
  manager.stopCapture();
  const std::string trace = readAll(folder_ + "/t.gputrace");
  // The totals count the passes of "frame" alone: had those of "early" been recorded too, there
  // would be 4 passes, 2 dispatches and 4 copies. Making mipmaps counts as a copy, hence 2. The
  // drawable's number is put in at run time.
  const std::string expected =
      "GPU trace of Inkmoor Software GPU\n"
      "2 command buffers, 2 passes, 0 draws, 1 dispatches, 2 copies, 1 presents\n"
      "\n"
      "command buffer 1 \"early\" on queue \"main\"\n"
      "\n"
      "command buffer 2 \"frame\" on queue \"main\"\n"
      "  debug group \"strokes\"\n"
      "  compute pass 1 \"count\", 1 dispatches\n"
      "    dispatch 1: kernel t_count, 3 x 1 x 1 groups of 256 x 1 x 1\n"
      "  blit pass 2 \"unlabelled\", 2 operations\n"
      "    copy 4 x 3 from \"source\" 8 x 8 BGRA8Unorm at (2, 1) to \"chain\" 8 x 8 BGRA8Unorm at (0, 0)\n"
      "    mipmaps of \"chain\" 8 x 8 BGRA8Unorm\n"
      "  present drawable " +
      std::to_string(drawable->drawableID()) + ": 8 x 4\n";
  EXPECT_EQ(trace, expected);
}

}  // namespace
