// Pictures of the canvas and its single-file export: the flattened image
// (upright or turned, on white or clear), layer thumbnails, the photo
// export's alerts, the document that the reader opens back, exports that
// fail without touching the file they would replace, and the thumbnail
// read out of a document file.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "canvas/SketchDocumentWriter.h"
#include "canvas/document_thumbnail.h"
#include "documents/IMSketchFileExport.h"
#include "documents/IMSketchFileReader.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_color.h"
#include "platform/cg/cg_image.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "util/NSDataExtension.h"

namespace fs = std::filesystem;

namespace exports_test {

// Paints a known picture, sends it out as an image, a photo or a document, and decodes the result
// to check sizes, pixels and files. ExportsTest connects the document writer and collects alerts
// and progress values; its teardown clears these shared hooks before the base fixture destroys the
// canvas. Failed exports run over a file with known content, which must still be there afterwards.
// The DocumentThumbnailTest cases need no canvas: they assemble directory wrappers in memory and
// hand them to the thumbnail reader as files or as raw bytes.
constexpr uint32_t kRed = 0xffff0000u;

// The image's pixel (x, y) as RGBA bytes packed 0xRRGGBBAA (premultiplied).
uint32_t rgbaAt(const std::shared_ptr<UIImage>& image, int x, int y) {
  const CGImageRef cg = image->CGImage();
  const size_t w = CGImageGetWidth(cg), h = CGImageGetHeight(cg);
  // Redrawing into a context of known layout makes the result independent of the image's own pixel
  // format.
  CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedLast);
  CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), cg);
  // The context was created with 0 bytes per row and picks its own row length, so that length is
  // asked for instead of assuming w * 4.
  const auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c)) + size_t(y) * CGBitmapContextGetBytesPerRow(c) +
                  size_t(x) * 4;
  // Red is the first byte in memory, so a layer painted 0xffff0000 (alpha first) reads back here
  // as 0xff0000ff (alpha last).
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the caller goes on. Existing content is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

class ExportsTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    // Needed before every test, because teardown clears the writer factory and an export without
    // one returns false.
    IMSketchFileExport::connectCanvas();
    SketchViewHost::alertShow() = [this](const std::string& title, const std::string& message) {
      alerts_.push_back(title + ": " + message);
    };
    canvas_ = SketchView::create();
    paint(*canvas_->getLayer(0), CGRectMake(0, 0, 160, 240), kRed);  // left half red, right half clear
    canvas_->setNeedsDisplay();
    turn();
  }
  void TearDown() override {
    // The alert hook captures this fixture, so it is removed while the fixture still exists.
    SketchViewHost::alertShow() = nullptr;
    SketchDocumentWriter::singleFileFactory() = nullptr;
    UIPhotoLibrary::sharedPhotoLibrary()->setFailure(nullptr);
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder("");
    SketchViewTest::TearDown();
  }
  bool exportTo(const fs::path& path) {
    // Leaves progress_ with the values of the latest export alone.
    progress_.clear();
    return canvas_->exportInkmoorFileToPath(path.string(), [this](float f) { progress_.push_back(f); });
  }
  // A noisy layer, so that its PNG is large.
  void paintNoise(uint32_t index) {
    // Seeding with the layer index makes the noise repeatable, yet different from layer to layer.
    std::mt19937 rng(index);
    std::vector<uint32_t> px(320 * 240);
    // Full alpha keeps any random colour valid as a premultiplied pixel. The 24 random bits per
    // pixel hardly compress, so a layer's PNG comes to about 320 * 240 * 3 = 230,400 bytes.
    for (auto& p : px) p = 0xff000000u | (rng() & 0xffffffu);
    canvas_->getLayer(index)->setBits(px.data(), CGRectMake(0, 0, 320, 240));
  }

  std::vector<std::string> alerts_;
  std::vector<float> progress_;
};

TEST_F(ExportsTest, FlattenedImageIsUprightUnlessAutoRotatedOnWhiteOrClear) {
  // With the view turned a quarter, an auto-rotated image swaps its sides to 240 x 320, while the
  // other cases must ignore the turn.
  canvas_->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
  struct Case {
    bool rotate, transparent;
    size_t width, height;
    uint32_t clearPart;
  } cases[] = {
      {false, false, 320, 240, 0xffffffffu},
      {false, true, 320, 240, 0},
      {true, false, 240, 320, 0xffffffffu},
  };
  for (const auto& c : cases) {
    const auto image = canvas_->getSaveImageAutoRotated(c.rotate, c.transparent);
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image->CGImage()), c.width);
    EXPECT_EQ(CGImageGetHeight(image->CGImage()), c.height);
    // The sample at x = 300 lies outside an image 240 pixels wide, so the turned case is checked
    // separately below.
    if (!c.rotate) {
      EXPECT_EQ(rgbaAt(image, 10, 10), 0xff0000ffu);
      EXPECT_EQ(rgbaAt(image, 300, 10), c.clearPart);
    }
  }
  // Turned a quarter, the red left half of the canvas is one end of the image.
  const auto turned = canvas_->getSaveImageAutoRotated(true, false);
  // Comparing the two ends shows that the picture was turned, without fixing the direction of the
  // turn.
  EXPECT_NE(rgbaAt(turned, 10, 10), rgbaAt(turned, 10, 310));
  // An extra half turn on an upright view.
  canvas_->setTransform(CGAffineTransformIdentity);
  // A half turn maps pixel (300, 10) to canvas pixel (19, 229), which is in the red left half.
  const auto flipped = canvas_->getSaveImageAutoRotated(false, false, float(M_PI));
  EXPECT_EQ(rgbaAt(flipped, 300, 10), 0xff0000ffu);
}

TEST_F(ExportsTest, PreviewKeepsTheAspectWithTheLongerSideAsAsked) {
  // The longer side goes from 2000 to 500, a quarter, so the shorter one goes from 1000 to 250.
  canvas_->newSketch(CGSizeMake(2000, 1000));
  const auto preview = canvas_->getSavePreview(true, 500, false);
  ASSERT_TRUE(preview);
  EXPECT_EQ(CGImageGetWidth(preview->CGImage()), 500u);
  EXPECT_EQ(CGImageGetHeight(preview->CGImage()), 250u);
  EXPECT_EQ(preview->scale(), 1);
}

TEST_F(ExportsTest, LayerThumbnailIsMadeAndAnnouncedOnce) {
  int posted = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMLayerLayerThumbChangeNotification, NSAny(), [&](const NSNotification& n) {
        // Notifications without a thumbnail also arrive here; counting them would spoil the totals
        // below.
        if (n.userInfo().objectForKey("thumb").isNil()) return;  // a dropped thumbnail
        ++posted;
        EXPECT_EQ(n.userInfo().objectForKey("layer").integerValue(), 0);
      });
  const auto a = canvas_->thumbnailForLayer(0, CGSizeMake(64, 48));
  const auto b = canvas_->thumbnailForLayer(0, CGSizeMake(64, 48));
  ASSERT_TRUE(a && b);
  // The same CGImage pointer shows that the second call returned the stored thumbnail and did not
  // render again, which the single announcement confirms.
  EXPECT_EQ(a->CGImage(), b->CGImage());
  EXPECT_EQ(posted, 1);
  // Marking the thumbnail dirty makes the next request render and announce a new one.
  canvas_->dirtyLayerThumbnail(0);
  canvas_->thumbnailForLayer(0, CGSizeMake(64, 48));
  EXPECT_EQ(posted, 2);
  // The observer refers to the local counter, so it is removed before the test ends.
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_FALSE(canvas_->thumbnailForLayer(300, CGSizeMake(64, 48)));
}

TEST_F(ExportsTest, PhotoExportAlertsItsOutcome) {
  auto library = UIPhotoLibrary::sharedPhotoLibrary();
  // Sends the library's saved files into the test's own folder; teardown sets the folder back to
  // empty.
  library->setFolder(home_.path().string());
  canvas_->exportToPhotosWithTransparency(true);
  // The alert is expected after a turn of the run loop, not on return from the export call.
  turn();
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "Exported: Your sketch has been exported to your photos library.");
  ASSERT_FALSE(library->savedFiles().empty());
  EXPECT_EQ(fs::path(library->savedFiles().back()).extension(), ".png");
  // The library now refuses the save, and the alert must carry the error's own description.
  library->setFailure(NSError::errorWithDomain("photos", 3, "The library is full."));
  canvas_->exportToPhotosWithTransparency(false);
  turn();
  ASSERT_EQ(alerts_.size(), 2u);
  EXPECT_EQ(alerts_[1], "Problem exporting: The library is full.");
}

TEST_F(ExportsTest, SingleFileReadsBackWithLayersAndThumbnail) {
  paintNoise(2);
  paint(*canvas_->getLayer(1), CGRectMake(0, 0, 320, 10), 0xff0000ffu);
  const fs::path path = home_ / "drawing.inkmoor";
  // An existing file at the target shows that a successful export replaces it.
  writeFile(path, "older drawing");
  ASSERT_TRUE(exportTo(path));
  // The floats are compared exactly, so an added, missing or reordered progress step fails here.
  EXPECT_EQ(progress_, (std::vector<float>{0, 0.7f, 0.8f, 1.0f}));
  const auto reader = IMSketchFileReader::load(path.string());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->format(), 1);
  const NSAny settings = reader->readSettings();
  EXPECT_FALSE(settings.objectForKey("yDown").boolValue());
  EXPECT_EQ(settings.objectForKey("LayerCount").integerValue(), 5);
  EXPECT_EQ(settings.objectForKey("Width").integerValue(), 320);
  for (int i = 0; i < 5; ++i) {
    const auto layer = UIImage::imageWithData(reader->readLayer(i));
    ASSERT_TRUE(layer) << i;
    EXPECT_EQ(CGImageGetWidth(layer->CGImage()), 320u);
  }
  // Stored bottom row first: the blue top strip of layer 1 is the PNG's last rows.
  const auto strip = UIImage::imageWithData(reader->readLayer(1));
  // Canvas row y is stored as PNG row 239 - y, so the blue rows 0 to 9 become 230 to 239. Row 235
  // is therefore blue, and row 5 comes from the clear part of the layer.
  EXPECT_EQ(rgbaAt(strip, 5, 235), 0x0000ffffu);
  EXPECT_EQ(rgbaAt(strip, 5, 5), 0u);
  // The five layers have the indices 0 to 4, so index 5 is the first that must yield nothing.
  EXPECT_TRUE(reader->readLayer(5).isNil());
  EXPECT_FALSE(reader->readStats().isNil());
  const auto thumb = SketchView::getThumbnailForSketch(path.string());
  ASSERT_TRUE(thumb);
  // The thumbnail keeps the canvas's proportions: 256 * 240 / 320 = 192.
  EXPECT_EQ(CGImageGetWidth(thumb->CGImage()), 256u);
  EXPECT_EQ(CGImageGetHeight(thumb->CGImage()), 192u);
}

TEST_F(ExportsTest, ExportOffTheMainThreadEncodesInParallel) {
  const fs::path path = home_ / "background.inkmoor";
  // The value -1 means still running; the worker stores 1 for success and 0 for failure.
  std::atomic<int> result{-1};
  std::thread worker([&] { result = canvas_->exportInkmoorFileToPath(path.string(), nullptr) ? 1 : 0; });
  // The main thread keeps its run loop going while it waits. Joining straight away would block it
  // and hang any export step that needs the main thread. The wait ends after 60 seconds at the
  // latest.
  EXPECT_TRUE(im_run_loop_run_until([&] { return result.load() >= 0; }, 60));
  worker.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_TRUE(IMSketchFileReader::load(path.string()));
}

TEST_F(ExportsTest, LayerThatCannotBeEncodedLeavesTheOldFile) {
  const fs::path path = home_ / "kept.inkmoor";
  writeFile(path, "older drawing");
  // The temporary folder is a file: no layer PNG can be written.
  const fs::path tmp = NSTemporaryDirectory();
  fs::remove_all(tmp);
  // The last character is cut off because the temporary path ends in a separator, and a file
  // cannot be created under such a name.
  writeFile(tmp.string().substr(0, tmp.string().size() - 1), "x");
  EXPECT_FALSE(exportTo(path));
  EXPECT_EQ(readFile(path), "older drawing");
  // The export may fail before its first progress call, but it must not have reported completion.
  EXPECT_TRUE(progress_.empty() || progress_.back() < 1.0f);
  EXPECT_TRUE(logged("could not be encoded"));
}

TEST_F(ExportsTest, FullDiskFailsTheExportAndLeavesTheOldFile) {
  paintNoise(1);
  paintNoise(2);
  const fs::path path = home_ / "full.inkmoor";
  writeFile(path, "older drawing");
  // The size limit goes into a child process, since lowering the hard limit here would hamper the
  // tests that follow.
  const pid_t pid = fork();
  if (pid == 0) {
    // Exceeding the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets the
    // write fail with an error that the export has to handle.
    signal(SIGXFSZ, SIG_IGN);
    // The limit is 307,200 bytes. One noisy layer of about 230,400 bytes stays below it, while the
    // two together, about 460,800, go past it in the single file.
    rlimit limit{300 << 10, 300 << 10};  // each layer PNG fits, the whole file does not
    setrlimit(RLIMIT_FSIZE, &limit);
    // _exit leaves without running the child's copy of the test teardown. The code is inverted: 0
    // means that the export failed, as it should.
    _exit(exportTo(path) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Checking for a normal exit keeps a crash in the child from counting as the expected failure.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(path), "older drawing");
  for (const auto& entry : fs::directory_iterator(home_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(ExportsTest, NoWriterNoExport) {
  // Undoes the connection made in SetUp, leaving the canvas without anything to write the file.
  SketchDocumentWriter::singleFileFactory() = nullptr;
  EXPECT_FALSE(exportTo(home_ / "none.inkmoor"));
  EXPECT_FALSE(fs::exists(home_ / "none.inkmoor"));
}

// ---- the thumbnail of a document file ----

NSAny jpegOf(uint32_t w, uint32_t h) {
  // Nothing is drawn, because the size is what counts: the thumbnail's width tells the tests which
  // member it came from.
  CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedLast);
  return UIImageJPEGRepresentation(UIImage::imageWithCGImage(CGBitmapContextCreateImage(c)), 0.8);
}

NSAny pngOf(uint32_t w, uint32_t h) {
  CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedLast);
  return UIImagePNGRepresentation(UIImage::imageWithCGImage(CGBitmapContextCreateImage(c)));
}

std::string wrapperBytes(const std::vector<std::pair<std::string, NSAny>>& members) {
  // Builds a document file in memory: a directory wrapper with the given members, serialized to
  // the bytes that would be on disk.
  auto dir = NSFileWrapper::initDirectoryWithFileWrappers({});
  for (const auto& [name, data] : members) dir->addRegularFileWithContents(data, name);
  const NSAny serialized = dir->serializedRepresentation();
  const NSBytes& b = serialized.bytes();
  return std::string(b.begin(), b.end());
}

using DocumentThumbnailTest = SketchViewTest;

TEST_F(DocumentThumbnailTest, PrefersANonEmptyPngElseTheJpegAlsoWhenCompressed) {
  const NSAny big(std::string(100000, 'x'));
  // Width 20 means the PNG was chosen and 40 the JPEG. The empty PNG in the second case must be
  // passed over in favour of the JPEG, and ten bytes that are no image must give no thumbnail.
  struct Case {
    std::vector<std::pair<std::string, NSAny>> members;
    int width;  // of the thumbnail; 0 for none
  } cases[] = {
      {{{"0.png", NSAny::data(NSBytes(70000, 7))}, {"thumbnail.jpg", jpegOf(40, 30)}, {"thumbnail.png", pngOf(20, 10)}},
       20},
      {{{"thumbnail.jpg", jpegOf(40, 30)}, {"thumbnail.png", NSAny::data()}}, 40},
      {{{"thumbnail.jpg", jpegOf(40, 30)}}, 40},
      {{{"0.png", NSAny::data(NSBytes(10, 1))}}, 0},
      {{{"thumbnail.jpg", NSAny::data(NSBytes(10, 1))}}, 0},  // not an image
  };
  for (const auto& c : cases) {
    const std::string plain = wrapperBytes(c.members);
    const NSBytes packed = gzipDeflate(NSAny::data(plain.data(), plain.size())).bytes();
    // Both forms of the same document must give the same answer, so the reader has to recognize
    // the gzip stream by itself.
    for (const std::string& bytes : {plain, std::string(packed.begin(), packed.end())}) {
      const fs::path path = home_ / "doc.inkmoor";
      writeFile(path, bytes);
      const auto thumb = SketchView::getThumbnailForSketch(path.string());
      EXPECT_EQ(thumb ? int(CGImageGetWidth(thumb->CGImage())) : 0, c.width);
    }
  }
  // An empty file, four bytes with nothing after them, and the two gzip signature bytes followed
  // by text that is no valid stream.
  for (const std::string& junk : {std::string(), std::string("rtfd"), std::string("\x1f\x8b garbage", 10)}) {
    writeFile(home_ / "junk", junk);
    EXPECT_FALSE(SketchView::getThumbnailForSketch((home_ / "junk").string()));
  }
  EXPECT_FALSE(SketchView::getThumbnailForSketch((home_ / "missing").string()));
}

TEST_F(DocumentThumbnailTest, BombsAndForgedLengthsGiveNoThumbnail) {
  // A member far larger than the stream may grow: reading stops at the cap.
  const std::string wrapper = wrapperBytes({{"0.png", NSAny::data(NSBytes(24 << 20, 0))},
                                            {"thumbnail.jpg", jpegOf(8, 8)}});
  const NSBytes bomb = gzipDeflate(NSAny::data(wrapper.data(), wrapper.size())).bytes();
  // Shows that the input really is small: 24 MiB of zeros pack into less than 1 MiB.
  EXPECT_LT(bomb.size(), 1u << 20);
  // A cap of 8 MiB is below the 24 MiB member. The same bytes under 64 MiB do give a thumbnail, so
  // the cap alone explains the empty result.
  EXPECT_TRUE(document_thumbnail_read_bytes(bomb.data(), bomb.size(), 8 << 20).empty());
  EXPECT_FALSE(document_thumbnail_read_bytes(bomb.data(), bomb.size(), 64 << 20).empty());
  // A thumbnail record claiming 3 GiB, and an entry count of 4 billion.
  std::string forged = wrapperBytes({{"thumbnail.jpg", NSAny::data(NSBytes(16, 1))}});
  // The pattern is two little-endian 32-bit numbers, 1 and 16, the second being the length of the
  // 16-byte member. The length of 8 is passed because the literal contains zero bytes, which would
  // otherwise end it.
  const size_t at = forged.find(std::string("\x01\x00\x00\x00\x10\x00\x00\x00", 8));
  ASSERT_NE(at, std::string::npos);
  // Skips the first number and overwrites the length with 0xC0000000, which is 3 * 2^30 bytes.
  forged.replace(at + 4, 4, std::string("\x00\x00\x00\xc0", 4));
  EXPECT_TRUE(document_thumbnail_read_bytes(reinterpret_cast<const uint8_t*>(forged.data()), forged.size()).empty());
  std::string many = wrapperBytes({{"thumbnail.jpg", NSAny::data(NSBytes(16, 1))}});
  // The entry count is the 32-bit number at offset 12, set here to 4,294,967,295. The reader must
  // not take it at its word.
  many.replace(12, 4, std::string("\xff\xff\xff\xff", 4));
  EXPECT_TRUE(document_thumbnail_read_bytes(reinterpret_cast<const uint8_t*>(many.data()), many.size()).empty());
}

}  // namespace exports_test
