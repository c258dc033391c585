// The document preview: the same drawing as a folder and as a single file,
// settings that are odd or unusable, the growing margin on a large view,
// documents that show the logo, and a zip with only the QuickLook thumbnail.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "documents/IMSketchFileReader.h"
#include "documents/PreviewViewController.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_formatters.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "tests/documents/preview_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace preview_fixture;
using inkmoor_test::TempDir;

// The checks tell the thumbnail from the logo by width, so this size must differ from that of the
// logo image.
constexpr uint32_t kThumbWidth = 256, kThumbHeight = 128;

// What one preview run leaves behind: the controller, kept alive so its views can be read, and how
// often and how the completion was called.
struct Shown {
  std::shared_ptr<PreviewViewController> preview;
  int completions = 0;
  bool failed = false;
};

// Loads the document at `path` into a new preview. The view gets its size before loading, and
// layout is forced before the return, so callers can read frames straight away.
Shown showPreview(const std::string& path, CGSize viewSize = {1024, 768}) {
  Shown s;
  s.preview = PreviewViewController::make();
  s.preview->view()->setFrame(CGRectMake(0, 0, viewSize.width, viewSize.height));
  s.preview->preparePreviewOfFileAtURL(path, [&s](const NSErrorPtr& error) {
    ++s.completions;
    // Once an error has come it stays recorded, even if a later completion brings none.
    s.failed = s.failed || error != nullptr;
  });
  s.preview->view()->layoutIfNeeded();
  return s;
}

// False as soon as one coordinate is NaN or infinite, which a ratio of unusable document sizes
// could produce.
bool finite(CGRect r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { im_set_main_thread(); }
  TempDir dir_;
};

TEST_F(PreviewTest, FolderAndSingleFileDifferOnlyInTheSizeLine) {
  // Orientation 6 swaps only the resolution text. The time-lapse frame is still checked against
  // the stored 1000 / 500 = 2.
  const NSAny settings = NSAny::dictionary({{"Width", 1000}, {"Height", 500}, {"Title", "Harbour"}, {"Orientation", 6}});
  const NSData stats = NSAny::data(stats_with_snapshots(3, {200, 100})->saveToData());
  const std::string folder = (dir_ / "harbour").string(), file = (dir_ / "harbour.inkmoor").string();
  // A layer that compresses well: the gzip-compressed single file is much
  // smaller than the folder.
  const NSData layer = NSAny::data(NSBytes(200000, 0));
  write_document(folder, 0, settings, jpeg(kThumbWidth, kThumbHeight, 0xC02828), stats, layer);
  write_document(file, 1, settings, jpeg(kThumbWidth, kThumbHeight, 0xC02828), stats, layer);
  // Compresses the file in place after writing, so the preview has to unpack it before it finds
  // the same content as in the folder.
  ASSERT_TRUE(gzip_file(file));
  std::vector<std::string> sizes;
  for (const auto& path : {folder, file}) {
    Shown s = showPreview(path);
    const auto& p = *s.preview;
    EXPECT_EQ(s.completions, 1);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(p.titleLabel()->text(), "Harbour");
    EXPECT_EQ(p.resolutionLabel()->text(), "500 x 1000");  // turned a quarter: the axes swap
    const auto reader = IMSketchFileReader::load(path);
    // The expected text comes from the reader's own size, so the test does not depend on exact
    // byte counts, which vary with compression.
    EXPECT_EQ(p.sizeLabel()->text(), NSByteCountFormatter::stringFromByteCount(int64_t(reader->getSize())));
    sizes.push_back(p.sizeLabel()->text());
    ASSERT_TRUE(p.imageView()->image());
    EXPECT_EQ(p.imageView()->image()->size().width, kThumbWidth);
    // The time-lapse keeps the stored 1000 : 500 and runs all snapshots.
    const CGRect wips = p.wips()->frame();
    EXPECT_DOUBLE_EQ(wips.size.width, 2 * wips.size.height);
    EXPECT_EQ(p.wips()->animationImages().size(), 3u);
    EXPECT_TRUE(p.wips()->isAnimating());
    EXPECT_DOUBLE_EQ(p.titleLabel()->frame().origin.x, CGRectGetMaxX(wips) + 10);
  }
  // These are rounded texts, not byte counts, so the sizes must lie well apart; the 200000 zero
  // bytes of the layer see to that. A failed ASSERT in the loop leaves the test, so both entries
  // exist here.
  EXPECT_NE(sizes[0], sizes[1]);
}

// Settings from outside, shown with a thumbnail and without statistics:
// the resolution line, and the time-lapse width as a multiple of its height.
TEST_F(PreviewTest, SettingsDecideTheResolutionLineAndTheTimeLapseWidth) {
  // An empty `resolution` means the line stays blank, and a `widthPerHeight` of 0 means the
  // time-lapse has no width. The two are independent: an orientation of the wrong type blanks the
  // line but keeps the 2 : 1 frame, while an unusable width or height loses both. Fractions are
  // cut, not rounded, so 1000.9 reads as 1000.
  struct Case {
    const char* name;
    NSAny settings;
    const char* resolution;
    double widthPerHeight;
  } cases[] = {
      {"plain", NSAny::dictionary({{"Width", 1000}, {"Height", 500}}), "1000 x 500", 2},
      {"quarter turn", NSAny::dictionary({{"Width", 1000}, {"Height", 500}, {"Orientation", 3}}), "500 x 1000", 2},
      {"half turn", NSAny::dictionary({{"Width", 1000}, {"Height", 500}, {"Orientation", 5}}), "1000 x 500", 2},
      {"unknown code", NSAny::dictionary({{"Width", 1000}, {"Height", 500}, {"Orientation", 9}}), "1000 x 500", 2},
      {"code as float", NSAny::dictionary({{"Width", 1000}, {"Height", 500}, {"Orientation", 6.0}}), "500 x 1000", 2},
      {"fractional size", NSAny::dictionary({{"Width", 1000.9}, {"Height", 500.2}}), "1000 x 500", 2},
      {"code as text", NSAny::dictionary({{"Width", 1000}, {"Height", 500}, {"Orientation", "6"}}), "", 2},
      {"code as Boolean", NSAny::dictionary({{"Width", 1000}, {"Height", 500}, {"Orientation", true}}), "", 2},
      {"no width", NSAny::dictionary({{"Height", 500}}), "", 0},
      {"zero height", NSAny::dictionary({{"Width", 1000}, {"Height", 0}}), "", 0},
      {"height as text", NSAny::dictionary({{"Width", 1000}, {"Height", "500"}}), "", 0},
      {"negative width", NSAny::dictionary({{"Width", -1000}, {"Height", 500}}), "", 0},
      {"huge width", NSAny::dictionary({{"Width", 1e300}, {"Height", 500}}), "", 0},
      {"huge unsigned", NSAny::dictionary({{"Width", NSAny::unsignedInteger(~0ull)}, {"Height", 500}}), "", 0},
      {"not a number", NSAny::dictionary({{"Width", std::nan("")}, {"Height", 500}}), "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / (std::string(c.name) + ".inkmoor")).string();
    // The table entry is const, so the bad title goes into a copy.
    NSAny settings = c.settings.mutableCopy();
    settings.setObject(42, "Title");  // not a string: no title
    // No statistics are passed, so write_document leaves them out and the time-lapse has no images
    // to run.
    write_document(path, 1, settings, jpeg(kThumbWidth, kThumbHeight, 0x2040C0));
    Shown s = showPreview(path);
    const auto& p = *s.preview;
    EXPECT_EQ(s.completions, 1);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(p.resolutionLabel()->text(), c.resolution);
    EXPECT_EQ(p.titleLabel()->text(), "");
    ASSERT_TRUE(p.imageView()->image());
    EXPECT_EQ(p.imageView()->image()->size().width, kThumbWidth);  // the thumbnail, not the logo
    const CGRect wips = p.wips()->frame();
    // The tolerance is one percent of the height. It lets the fractional case pass whether the
    // ratio comes from 1000.9 / 500.2, about 2.001, or from the cut values, exactly 2.
    EXPECT_NEAR(wips.size.width, c.widthPerHeight * wips.size.height, 0.01 * wips.size.height);
    EXPECT_TRUE(p.wips()->animationImages().empty());
    EXPECT_FALSE(p.wips()->image());
    // Without snapshots the frame stays, and the text stays to its right.
    EXPECT_GT(wips.size.height, 0);
    // Where the expected width is 0 the text still keeps its gap of 10, measured from the right
    // edge of an empty frame.
    EXPECT_DOUBLE_EQ(p.sizeLabel()->frame().origin.x, CGRectGetMaxX(wips) + 10);
    // Covers every subview, since a NaN or 1e300 from the settings could spread from the
    // time-lapse to whatever is placed beside it.
    for (const auto& v : p.viewIfLoaded()->subviews()) EXPECT_TRUE(finite(v->frame()));
  }
}

TEST_F(PreviewTest, MarginGrowsUntilTheThumbnailFitsFiveHundredTwelveOneWay) {
  const std::string path = (dir_ / "wide.inkmoor").string();
  write_document(path, 1, NSAny::dictionary({{"Width", 1600}, {"Height", 1200}, {"Title", "Moor"}}),
                 jpeg(kThumbWidth, kThumbHeight, 0x30A050));
  // A 700 wide view needs margin 100: 700 - 200 = 500 fits, while 80 would leave 540. At 1200 x
  // 1200 the height decides, as margin 320 still leaves a width of 560. For 2000 x 700 the answer
  // hangs on the height of the text block, so only the rule is checked.
  struct Case {
    CGSize view;
    double margin;  // 0: work it out from the rule
  } cases[] = {{{1200, 1200}, 320}, {{2000, 700}, 0}, {{700, 1500}, 100}, {{600, 400}, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.view.width << "x" << c.view.height);
    Shown s = showPreview(path, c.view);
    const auto& p = *s.preview;
    const double m = p.margin();
    const CGRect image = p.imageView()->frame();
    EXPECT_EQ(std::fmod(m, 20), 0);
    EXPECT_EQ(image.origin.x, m);
    EXPECT_EQ(image.origin.y, m);
    EXPECT_EQ(image.size.width, c.view.width - 2 * m);
    // The image ends 10 above the title, so its height depends on the text block as well as on the
    // margin.
    EXPECT_EQ(image.size.height, p.titleLabel()->frame().origin.y - m - 10);
    EXPECT_TRUE(image.size.width <= 512 || image.size.height <= 512);
    // One step less and both would be over 512 (the text block moves with the margin).
    if (m > 20) {
      EXPECT_TRUE(image.size.width + 40 > 512 && image.size.height + 40 > 512);
    }
    if (c.margin > 0) {
      EXPECT_EQ(m, c.margin);
    }
    // The text block and time-lapse are centred and sit m above the bottom.
    const CGRect size = p.sizeLabel()->frame();
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(size), c.view.height - m);
    // The title's width stands for the whole text column. What is left beside column, time-lapse
    // and gap of 10 is cut to a whole number before halving, so x can end in .5: 701.6 left over
    // gives 350.5.
    const double tw = p.titleLabel()->frame().size.width;
    EXPECT_DOUBLE_EQ(p.wips()->frame().origin.x,
                     std::trunc(c.view.width - (tw + p.wips()->frame().size.width + 10)) / 2);
  }
}

TEST_F(PreviewTest, DocumentsThatCannotBeShownShowTheLogoAndComplete) {
  // These settings are usable on their own, so a title or resolution showing up later would mean
  // that part of a rejected document got through.
  const NSAny good = NSAny::dictionary({{"Width", 300}, {"Height", 200}, {"Title", "Never shown"}});
  const NSData thumb = jpeg(kThumbWidth, kThumbHeight, 0xC02828);
  // A valid single file, to cut short.
  const std::string whole = (dir_ / "whole.inkmoor").string();
  write_document(whole, 1, good, thumb);
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Half of the bytes: the file starts like a real document and then breaks off, unlike the plain
  // text below, which is wrong from the first byte.
  std::ofstream(dir_ / "cut.inkmoor", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(dir_ / "text.inkmoor") << "not a drawing";
  write_document((dir_ / "no-thumb").string(), 0, good, NSData());
  // The thumbnail is present but cannot be decoded, as the bytes lack the FF D8 that opens a JPEG.
  write_document((dir_ / "bad-thumb.inkmoor").string(), 1, good, NSAny::data(NSBytes(300, 0xAB)));
  write_document((dir_ / "no-settings.inkmoor").string(), 1, NSAny(), thumb);
  write_document((dir_ / "empty").string(), 0, NSAny(), NSData());
  // Settings whose root is a list, not a dictionary.
  std::filesystem::create_directories(dir_ / "list-settings");
  write_document((dir_ / "list-settings").string(), 0, NSAny(), thumb);
  // write_document passes on only dictionaries, so the list is serialized here and put into the
  // folder by hand, after the rest of the document is written.
  const NSData list = NSPropertyListSerialization::dataWithPropertyList(NSAny::array({1, 2}),
                                                                        NSPropertyListBinaryFormat_v1_0);
  std::ofstream(dir_ / "list-settings" / "settings.plist", std::ios::binary)
      << std::string(list.bytes().begin(), list.bytes().end());
  const auto logo = UIImage::imageWithContentsOfFile(inkmoor_test::sourceDir() / "resources" / "InkmoorLogo.png");
  ASSERT_TRUE(logo);
  // The first name is never created, so it covers a path with nothing behind it.
  for (const char* name : {"missing.inkmoor", "cut.inkmoor", "text.inkmoor", "no-thumb", "bad-thumb.inkmoor",
                           "no-settings.inkmoor", "empty", "list-settings"}) {
    SCOPED_TRACE(name);
    Shown s = showPreview((dir_ / name).string());
    const auto& p = *s.preview;
    EXPECT_EQ(s.completions, 1);
    // An unusable document is not reported as an error: the completion runs once without one, and
    // the logo is the result.
    EXPECT_FALSE(s.failed);
    ASSERT_TRUE(p.imageView()->image());
    EXPECT_EQ(p.imageView()->image()->size().width, logo->size().width);
    EXPECT_EQ(p.imageView()->image()->size().height, logo->size().height);
    // Joining the three texts checks them at once; a single character in one of them fails the
    // comparison.
    EXPECT_EQ(p.titleLabel()->text() + p.resolutionLabel()->text() + p.sizeLabel()->text(), "");
    EXPECT_TRUE(p.wips()->animationImages().empty());
  }
}

TEST_F(PreviewTest, ZipWithOnlyTheQuickLookThumbnailShowsIt) {
  // The settings are JSON here and the archive has no layers. The 300 x 150 thumbnail differs in
  // shape from the 640 x 480 drawing, so the image size must come from the JPEG and the resolution
  // line from the settings.
  const std::string path = (dir_ / "elsewhere.zip").string();
  const NSData settings = NSJSONSerialization::dataWithJSONObject(
      NSAny::dictionary({{"Width", 640}, {"Height", 480}, {"Title", "Made elsewhere"}}));
  ASSERT_TRUE(write_zip(path, {{"settings.json", settings}, {"QuickLook/Thumbnail.jpg", jpeg(300, 150, 0x20A0A0)}}));
  Shown s = showPreview(path);
  const auto& p = *s.preview;
  EXPECT_EQ(s.completions, 1);
  ASSERT_TRUE(p.imageView()->image());
  EXPECT_EQ(p.imageView()->image()->size().width, 300);
  EXPECT_EQ(p.imageView()->image()->size().height, 150);
  EXPECT_EQ(p.titleLabel()->text(), "Made elsewhere");
  EXPECT_EQ(p.resolutionLabel()->text(), "640 x 480");
}

}  // namespace
