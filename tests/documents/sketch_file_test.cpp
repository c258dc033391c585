// Drawings written in the three forms and read back; form detection on
// compressed, empty, foreign and hostile inputs; the member rules of each
// form; dropped data; and writes that fail on a full or broken disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "documents/IMDocumentAlerts.h"
#include "documents/IMSketchFile.h"
#include "documents/IMSketchFileReader.h"
#include "documents/IMSketchFileWriter.h"
#include "util/IMTemporaryFiles.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_property_list.h"
#include "tests/support/test_support.h"
#include "util/NSDataExtension.h"

namespace {

namespace fs = std::filesystem;

NSData bytesOf(const std::string& s) { return NSAny::data(s.data(), s.size()); }

// A linear congruential generator whose bits 16 to 23 become the bytes, because its low bits
// repeat quickly. Seed 1 gives the state 0x41C67EA6 and so the first byte 0xC6. The same seed
// gives the same bytes on every run, and they hardly compress, which the file-size tests rely on.
NSData noise(size_t n, uint32_t seed) {
  NSBytes b(n);
  for (auto& c : b) c = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  return NSAny::data(std::move(b));
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read or replaced straight away.
void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Per-layer keys end in the layer's index, and most are left out on purpose: layer 0 has only a
// name, layer 1 a blend mode and opacity, layer 2 only its visibility. The accessor test uses the
// gaps to check the defaults.
NSDictionary threeLayerSettings() {
  return NSAny::dictionary({{"Width", 640}, {"Height", 480}, {"LayerCount", 3}, {"Title", "Cat"},
                            {"BlendMode1", 3}, {"Opacity1", 0.5}, {"Visible2", false}, {"Name0", "Sky"}});
}

// Alerts collected instead of shown.
class AlertLog {
 public:
  // The presenter is shared by the whole process and captures this object, so use one log at a
  // time and do not copy or move it.
  AlertLog() {
    IMDocumentAlerts::setPresenter([this](const std::string& title, const std::string& message) {
      titles.push_back(title);
      messages.push_back(message);
    });
  }
  // Unhooks the presenter before the vectors go, as a later alert would otherwise write into a
  // destroyed object.
  ~AlertLog() { IMDocumentAlerts::setPresenter(nullptr); }
  std::vector<std::string> titles, messages;
};

// Gives each test its own container folder and a known set of members. writeDrawing and
// expectDrawing are a pair: whatever the first writes, the second expects back, so a member added
// to one must be added to the other.
class SketchFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ns_container_set_path(home_.path().string());
    // The sizes cover an ordinary layer, a single byte, and one too long for a 16-bit length,
    // which is also far above the 4096-byte limit of the disk tests.
    layers_ = {noise(5000, 1), noise(1, 2), noise(70000, 3)};
  }
  void TearDown() override {
    // The limit belongs to the class, not to a reader, so a lowered one would carry over into the
    // next test.
    IMSketchFileReader::setInflateLimitForTesting(0);
    ns_container_set_path("");
  }

  // A three-layer drawing in `format` at `path`; the bytes from finish.
  NSData writeDrawing(const std::string& path, int format) {
    IMSketchFileWriter writer(path, format);
    EXPECT_TRUE(writer.writeSettings(threeLayerSettings()));
    writer.writeStats(stats_);
    writer.writeThumbnail(thumb_);
    for (int i = 0; i < 3; ++i) writer.writeLayerIndex(i, layers_[size_t(i)]);
    // The packed forms 1 and 2 give the bytes of the whole file; the folder form 0 has no such
    // bytes and gives no data.
    return writer.finish();
  }

  void expectDrawing(IMSketchFileReader& reader) {
    EXPECT_EQ(reader.readSettings(), threeLayerSettings());
    EXPECT_EQ(reader.readStats(), stats_);
    EXPECT_EQ(reader.readThumbnail(), thumb_);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.readLayer(i), layers_[size_t(i)]) << i;
    // One past the last layer is nil, not an error, so a caller can tell a missing layer from a
    // stored one.
    EXPECT_TRUE(reader.readLayer(3).isNil());
  }

  inkmoor_test::TempDir home_;
  std::vector<NSData> layers_;
  NSData stats_ = bytesOf("saks-blob");
  NSData thumb_ = noise(900, 9);
};

TEST_F(SketchFile, EveryFormReadsBackItsMembers) {
  // 0 is a folder of member files, 1 a single serialized file and 2 a zip. The layers are noise
  // under .png names, so a pass also shows that members travel as raw bytes without being decoded.
  for (int format : {0, 1, 2}) {
    SCOPED_TRACE(format);
    const std::string path = (home_ / ("doc" + std::to_string(format))).string();
    const NSData bytes = writeDrawing(path, format);
    EXPECT_EQ(bytes.isData(), format != 0);
    if (format != 0) {
      // The returned bytes must be the very ones on disk, not a second serialization that could
      // differ.
      EXPECT_EQ(bytes.bytes(), ns_data_with_contents_of_file(path).bytes());
    }
    auto reader = IMSketchFileReader::load(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->format(), format);
    expectDrawing(*reader);
    // A folder's size is the sum of its six member files; a packed form counts as the one file,
    // container overhead included.
    const uint64_t expected = format == 0 ? fs::file_size(path + "/0.png") + fs::file_size(path + "/1.png") +
                                                fs::file_size(path + "/2.png") + fs::file_size(path + "/stats") +
                                                fs::file_size(path + "/thumbnail.jpg") +
                                                fs::file_size(path + "/settings.plist")
                                          : fs::file_size(path);
    EXPECT_EQ(reader->getSize(), expected);
  }
}

TEST_F(SketchFile, CompressedSingleFileOpensAsFormatOne) {
  const NSData plain = writeDrawing((home_ / "plain").string(), 1);
  // compressBound gives the worst case for the buffer. compress then overwrites zlen with the real
  // length, and the resize cuts off the unused tail, which would otherwise follow the stream as
  // stray zeros.
  uLongf zlen = compressBound(uLong(plain.length()));
  NSBytes z(zlen);
  ASSERT_EQ(compress(z.data(), &zlen, plain.bytes().data(), uLong(plain.length())), Z_OK);
  z.resize(zlen);
  const std::pair<const char*, NSData> forms[] = {{"gzip", gzipDeflate(plain)}, {"zlib", NSAny::data(z)}};
  for (const auto& [name, packed] : forms) {
    SCOPED_TRACE(name);
    const std::string path = (home_ / name).string();
    ASSERT_TRUE(ns_data_write_to_file(packed, path, true));
    auto reader = IMSketchFileReader::load(path);
    ASSERT_TRUE(reader);
    // The compression is only a layer around the file: the reader reports the form found inside
    // it.
    EXPECT_EQ(reader->format(), 1);
    expectDrawing(*reader);
    auto file = IMSketchFile::initWithData(packed);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->layerCount(), 3u);
  }
}

TEST_F(SketchFile, ForeignFilesAreNotDocuments) {
  const fs::path dir = home_ / "inputs";
  fs::create_directories(dir);
  // The last three hold only the opening bytes of a recognised form, so matching a signature is
  // not enough to be a document; the content behind it has to parse too.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "just some words\n"},
      {"magic only", "rtfd"},
      {"gzip header only", "\x1f\x8b\x08"},
      {"zip signature only", "PK\x03\x04"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeFile(dir / name, bytes);
    EXPECT_FALSE(IMSketchFileReader::load((dir / name).string()));
    // The same bytes go through the other entry point, which has no path to look at.
    EXPECT_FALSE(IMSketchFile::initWithData(bytesOf(bytes)));
  }
  EXPECT_FALSE(IMSketchFileReader::load((dir / "missing").string()));
  EXPECT_FALSE(IMSketchFile::initWithFile((dir / "missing").string()));
}

// Being a directory is enough for the folder form, so load succeeds where an empty file is
// refused. Callers must be ready for nil from each member, settings included.
TEST_F(SketchFile, EmptyFolderIsAFolderDocumentWithNothingInIt) {
  fs::create_directories(home_ / "empty");
  auto reader = IMSketchFileReader::load((home_ / "empty").string());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->format(), 0);
  EXPECT_TRUE(reader->readSettings().isNil());
  EXPECT_TRUE(reader->readLayer(0).isNil());
  EXPECT_TRUE(reader->readStats().isNil());
  EXPECT_TRUE(reader->readThumbnail().isNil());
  EXPECT_EQ(reader->getSize(), 0u);
}

TEST_F(SketchFile, NilLayerDeletesOnlyInTheFolderForm) {
  const std::string folder = (home_ / "folder").string();
  writeDrawing(folder, 0);
  // A writer opened on an existing folder edits it in place: the other members stay, and the
  // deletion takes effect without a call to finish.
  IMSketchFileWriter(folder, 0).writeLayerIndex(1, NSAny());
  EXPECT_FALSE(fs::exists(folder + "/1.png"));
  EXPECT_TRUE(fs::exists(folder + "/0.png"));
  IMSketchFileWriter(folder, 0).writeLayerIndex(7, NSAny());  // missing: not an error

  for (int format : {1, 2}) {
    const std::string path = (home_ / ("f" + std::to_string(format))).string();
    IMSketchFileWriter writer(path, format);
    writer.writeLayerIndex(0, layers_[0]);
    // In the packed forms nil is ignored, so the data given just before survives. To drop a layer
    // there, leave it out of the new file.
    writer.writeLayerIndex(0, NSAny());
    ASSERT_TRUE(writer.finish().isData());
    // These files have no settings, yet the reader opens them; IMSketchFile refuses such a
    // document.
    EXPECT_EQ(IMSketchFileReader::load(path)->readLayer(0), layers_[0]) << format;
  }
}

// A single file assembled member by member, for the form's reading rules.
NSData singleFile(const std::map<std::string, NSData>& members) {
  // Builds the same form the writer makes for format 1, but with any mix of members, such as both
  // thumbnails at once or no settings.
  auto dir = NSFileWrapper::initDirectoryWithFileWrappers({});
  for (const auto& [name, data] : members) dir->addRegularFileWithContents(data, name);
  return dir->serializedRepresentation();
}

TEST_F(SketchFile, ThumbnailOrderDiffersBetweenReaderAndAccessor) {
  const NSData settings = NSPropertyListSerialization::dataWithPropertyList(threeLayerSettings(),
                                                                           NSPropertyListBinaryFormat_v1_0);
  const NSData png = bytesOf("png-thumb"), jpg = bytesOf("jpg-thumb");
  const std::string path = (home_ / "both").string();
  ASSERT_TRUE(ns_data_write_to_file(
      singleFile({{"settings.plist", settings}, {"thumbnail.png", png}, {"thumbnail.jpg", jpg}}), path, true));
  // With both present, the reader takes the PNG and the accessor the JPEG. The two texts differ so
  // that a swapped order shows up.
  EXPECT_EQ(IMSketchFileReader::load(path)->readThumbnail(), png);
  EXPECT_EQ(IMSketchFile::initWithFile(path)->thumbnailData(), jpg);

  ASSERT_TRUE(ns_data_write_to_file(
      singleFile({{"settings.plist", settings}, {"thumbnail.png", NSAny::data()}, {"thumbnail.jpg", jpg}}), path, true));
  EXPECT_EQ(IMSketchFileReader::load(path)->readThumbnail(), jpg);  // an empty PNG does not count
}

TEST_F(SketchFile, DataRootedSettingsAreUnwrappedForTheSingleFileOnly) {
  const NSData inner = NSPropertyListSerialization::dataWithPropertyList(threeLayerSettings(),
                                                                        NSPropertyListBinaryFormat_v1_0);
  // A property list whose root is a data value, which in turn holds the real property list.
  const NSData outer = NSPropertyListSerialization::dataWithPropertyList(inner, NSPropertyListBinaryFormat_v1_0);
  const std::string file = (home_ / "file").string(), folder = (home_ / "folder").string();
  ASSERT_TRUE(ns_data_write_to_file(singleFile({{"settings.plist", outer}}), file, true));
  fs::create_directories(folder);
  ASSERT_TRUE(ns_data_write_to_file(outer, folder + "/settings.plist", true));
  EXPECT_EQ(IMSketchFileReader::load(file)->readSettings(), threeLayerSettings());
  // The folder form returns the root as it stands, so the caller receives the inner bytes and not
  // a dictionary.
  EXPECT_EQ(IMSketchFileReader::load(folder)->readSettings(), inner);
}

TEST_F(SketchFile, AccessorInterpretsLayerSettings) {
  NSDictionary settings = threeLayerSettings();
  // A LayerCount of zero counts as unset and MaxLayers takes over, giving five layers though only
  // one image is stored.
  settings.setObject(0, "LayerCount");
  settings.setObject(5, "MaxLayers");
  auto file = IMSketchFile::initWithData(singleFile(
      {{"settings.plist", NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0)},
       {"1.png", layers_[1]}}));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->layerCount(), 5u);
  EXPECT_EQ(file->canvasSize().width, 640);
  EXPECT_EQ(file->canvasSize().height, 480);
  EXPECT_EQ(file->layerBlend(1), 3u);
  EXPECT_EQ(file->layerBlend(0), 0u);
  EXPECT_FLOAT_EQ(file->layerOpacity(1), 0.5f);
  EXPECT_EQ(file->layerName(0).string(), "Sky");
  EXPECT_TRUE(file->layerName(1).isNil());
  // A missing visibility key does not mean one thing throughout: layers 0 and 1 come out visible,
  // 3 and 4 hidden.
  const bool visible[] = {true, true, false, false, false};  // Visible2 = NO; 3 and 4 absent
  for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(file->layerVisible(i), visible[i]) << i;
  EXPECT_EQ(file->layerImageData(1), layers_[1]);
  // Layer 0 has a name in the settings but no 0.png, so its image is nil.
  EXPECT_TRUE(file->layerImageData(0).isNil());

  settings.setObject(100000, "LayerCount");  // a hostile count is held to the layer limit
  settings.removeObjectForKey("Width");      // and a missing width leaves the size zero
  file = IMSketchFile::initWithData(singleFile(
      {{"settings.plist", NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0)}}));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->layerCount(), IMSketchFile::kMaxLayers);
  EXPECT_EQ(file->canvasSize().width, 0);
  // Height is still 480 in the settings, but half a size is not used: both sides become zero.
  EXPECT_EQ(file->canvasSize().height, 0);

  // The accessor needs readable settings. A broken property list, or a layer with no settings
  // beside it, gives no object at all.
  EXPECT_FALSE(IMSketchFile::initWithData(singleFile({{"settings.plist", bytesOf("not a plist")}})));
  EXPECT_FALSE(IMSketchFile::initWithData(singleFile({{"0.png", layers_[0]}})));
}

TEST_F(SketchFile, DroppedDataOpensAsWrapperOrTemporaryZip) {
  const NSData file = writeDrawing((home_ / "single").string(), 1);
  auto reader = IMSketchFileReader::objectWithItemProviderData(file, "com.inkmoor.sketch");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->format(), 1);
  // The single-file form is read from memory, so no temporary file is made.
  EXPECT_TRUE(reader->tempZipPath().empty());
  EXPECT_EQ(reader->getSize(), 0u);  // no path
  expectDrawing(*reader);

  const NSData zip = writeDrawing((home_ / "archive").string(), 2);
  // The type name is deliberately meaningless: the form is recognised from the bytes.
  reader = IMSketchFileReader::objectWithItemProviderData(zip, "anything");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->format(), 2);
  const std::string temp = reader->tempZipPath();
  ASSERT_FALSE(temp.empty());
  // NSTemporaryDirectory ends in a slash, so its parent_path is the directory itself; the
  // comparison says the file lies directly in it.
  EXPECT_EQ(fs::path(temp).parent_path(), fs::path(NSTemporaryDirectory()).parent_path());
  EXPECT_TRUE(fs::exists(temp));
  // The hold keeps a clearing of temporary files from deleting the zip while the reader still
  // reads from it.
  EXPECT_TRUE(IMTemporaryFiles::isHeld(temp));
  expectDrawing(*reader);
  // The reader owns the temporary zip, and destroying it both deletes the file and gives up the
  // hold.
  reader.reset();
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(IMTemporaryFiles::isHeld(temp));

  reader = IMSketchFileReader::objectWithItemProviderData(bytesOf("garbage"), "com.inkmoor.sketch");
  // A non-null reader therefore proves nothing here; look at wrapper() or zip() to learn whether
  // the data was understood.
  ASSERT_TRUE(reader);  // a reader all the same, with nothing to read
  EXPECT_FALSE(reader->zip());
  EXPECT_TRUE(reader->readSettings().isNil());
  const std::string garbage = reader->tempZipPath();
  reader.reset();
  EXPECT_FALSE(fs::exists(garbage));
  EXPECT_EQ(IMSketchFileReader::readableTypeIdentifiersForItemProvider(), std::vector<std::string>{"com.inkmoor.sketch"});
}

// Gzip of `total` zero bytes, made in pieces (the zeros are never held).
NSData gzipOfZeros(size_t total) {
  z_stream strm{};
  // Window bits of 31 are 15 for the largest window plus 16, which asks zlib for a gzip header and
  // trailer.
  EXPECT_EQ(deflateInit2(&strm, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> zeros(1 << 20, 0), out;
  std::vector<uint8_t> buf(1 << 16);
  for (size_t done = 0; done < total; done += zeros.size()) {
    strm.next_in = zeros.data();
    strm.avail_in = uInt(zeros.size());
    // Only the last piece finishes the stream. Whole pieces are fed, so a total that is not a
    // multiple of 1 MB is rounded up; 512 MB is exactly 512 pieces.
    const int flush = done + zeros.size() >= total ? Z_FINISH : Z_NO_FLUSH;
    do {
      strm.next_out = buf.data();
      strm.avail_out = uInt(buf.size());
      deflate(&strm, flush);
      // A full output buffer means deflate may have more to give, so the loop goes on until a call
      // leaves room. Stopping earlier would lose output, as the next piece replaces next_in.
      out.insert(out.end(), buf.data(), buf.data() + (buf.size() - strm.avail_out));
    } while (strm.avail_out == 0);
  }
  deflateEnd(&strm);
  return NSAny::data(std::move(out));
}

// The peak only ever rises, so memory that was taken and already freed still shows. Linux reports
// it in kilobytes.
long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(SketchFile, InflationStopsAtTheLimit) {
  // A small document under the limit opens; the same document over it does not.
  const NSData plain = writeDrawing((home_ / "plain").string(), 1);
  const NSData packed = gzipDeflate(plain);
  // The limit is inclusive: a document of exactly that many inflated bytes opens, and one byte
  // less in the limit refuses it. wrapper() is checked because the reader itself comes back in
  // both cases.
  IMSketchFileReader::setInflateLimitForTesting(plain.length());
  EXPECT_TRUE(IMSketchFileReader::objectWithItemProviderData(packed, "")->wrapper());
  IMSketchFileReader::setInflateLimitForTesting(plain.length() - 1);
  EXPECT_FALSE(IMSketchFileReader::objectWithItemProviderData(packed, "")->wrapper());
  EXPECT_FALSE(IMSketchFile::initWithData(packed));

  // 512 MB of zeros in about 500 KB: refused within a 16 MB limit, without
  // the process growing by anything like the inflated size (the allowance
  // covers the sanitizer keeping freed buffers for a while).
  IMSketchFileReader::setInflateLimitForTesting(16 << 20);
  const NSData bomb = gzipOfZeros(size_t(512) << 20);
  // Confirms that the input is tiny, so growth measured below could only come from inflating it.
  ASSERT_LT(bomb.length(), 1u << 20);
  const std::string path = (home_ / "bomb").string();
  ASSERT_TRUE(ns_data_write_to_file(bomb, path, true));
  // Taken after the data is built and written, so that work is already part of the baseline.
  const long before = peakRssKb();
  EXPECT_FALSE(IMSketchFileReader::load(path));
  // In kilobytes, so 128 MB: well above the 16 MB limit but a quarter of the full inflated size.
  EXPECT_LT(peakRssKb() - before, 128 * 1024);
  EXPECT_FALSE(IMSketchFile::initWithFile(path));
  EXPECT_FALSE(IMSketchFileReader::objectWithItemProviderData(bomb, "")->wrapper());
}

TEST_F(SketchFile, FailedFinishKeepsTheEarlierFile) {
  // A zip whose folder is missing: every call does nothing, finish gives nil.
  {
    IMSketchFileWriter writer((home_ / "no-such-folder" / "a.zip").string(), 2);
    EXPECT_FALSE(writer.writeSettings(threeLayerSettings()));
    writer.writeLayerIndex(0, layers_[0]);
    EXPECT_TRUE(writer.finish().isNil());
  }
  IMSketchFileWriter file((home_ / "no-such-folder" / "a.inkmoor").string(), 1);
  file.writeLayerIndex(0, layers_[0]);
  EXPECT_TRUE(file.finish().isNil());

  // Over an existing file, in a child held to a 4 KB file size: the bigger
  // document cannot be written and the old bytes stay.
  for (int format : {1, 2}) {
    SCOPED_TRACE(format);
    const fs::path path = home_ / ("old" + std::to_string(format));
    writeFile(path, "old contents");
    // The limit is set in a child because a lowered hard limit cannot normally be raised again,
    // and the ignored signal would also stay for later tests.
    const pid_t pid = fork();
    if (pid == 0) {
      // By default SIGXFSZ kills the process when a write passes the limit. Ignored, the write
      // fails with an error instead, which is the path under test.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      IMSketchFileWriter writer(path.string(), format);
      writer.writeSettings(threeLayerSettings());
      // 70000 bytes of noise stay far above 4096 even when zipped, so both packed forms run into
      // the limit.
      writer.writeLayerIndex(0, layers_[2]);
      // _exit skips destructors and test teardown, which in the child would delete the folder the
      // parent is about to inspect. The exit code carries the result, since a failed EXPECT in the
      // child would not reach the parent.
      _exit(writer.finish().isNil() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status of its own, so both parts are needed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(path), "old contents");
    // A failed atomic write must also remove its scratch file, whose name contains ".tmp-".
    for (const auto& entry : fs::directory_iterator(home_.path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

TEST_F(SketchFile, FolderWritesThatFailTwiceAlertOncePerWriter) {
  AlertLog alerts;
  const std::string folder = (home_ / "slot").string();
  IMSketchFileWriter writer(folder, 0);
  // Done after the writer is constructed, so the folder disappears under a live writer. With a
  // plain file in its place no member path can be created, whatever the user's permissions.
  fs::remove_all(folder);
  writeFile(folder, "a file where the folder was");

  // A file held by a running save survives the retry; an unheld one goes.
  const std::string tmp = NSTemporaryDirectory();
  fs::create_directories(tmp);
  const std::string held = tmp + "temp_held", loose = tmp + "temp_loose";
  writeFile(held, "layer being encoded");
  writeFile(loose, "left over");
  IMTemporaryFileHold hold(held);

  // The first write fails, unheld temporary files are cleared to gain space, and the write is
  // tried again. The two files made above show that this clearing ran and what it spared.
  EXPECT_FALSE(writer.writeSettings(threeLayerSettings()));
  writer.writeLayerIndex(0, layers_[0]);
  writer.writeStats(stats_);
  writer.writeThumbnail(thumb_);
  // Layers, statistics and thumbnails report nothing from their own calls, so this flag is how a
  // caller learns that one of them failed.
  EXPECT_TRUE(writer.writeFailed());
  ASSERT_EQ(alerts.titles.size(), 1u);  // four members failed
  EXPECT_EQ(alerts.titles[0], "Error");
  EXPECT_NE(alerts.messages[0].find("There was a saving error. Make sure there is enough free space"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(held));
  EXPECT_FALSE(fs::exists(loose));
  EXPECT_TRUE(writer.finish().isNil());

  // A writer whose owner shows its own alert fails the same, silently.
  IMSketchFileWriter quiet(folder, 0);
  quiet.setAlertsOnFailure(false);
  EXPECT_FALSE(quiet.writeSettings(threeLayerSettings()));
  quiet.writeLayerIndex(0, layers_[0]);
  EXPECT_TRUE(quiet.writeFailed());
  // The count still stands at the first writer's one alert, while writeFailed reports the loss as
  // before.
  EXPECT_EQ(alerts.titles.size(), 1u);
}

TEST_F(SketchFile, FullDiskFailsTheWriteAndAlertsOnce) {
  const std::string folder = (home_ / "slot").string();
  IMSketchFileWriter(folder, 0);
  const pid_t pid = fork();
  if (pid == 0) {
    int alerts = 0;
    // Counting by reference is fine because the child leaves through _exit before the counter goes
    // out of scope.
    IMDocumentAlerts::setPresenter([&alerts](const std::string&, const std::string&) { ++alerts; });
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    IMSketchFileWriter writer(folder, 0);
    writer.writeLayerIndex(2, layers_[2]);                 // too big: fails twice, one alert
    // One failed member does not block the next: the settings are under 4096 bytes and are
    // written, and the alert count stays at one.
    const bool small = writer.writeSettings(threeLayerSettings());  // fits
    // A switch for the whole process, set only in the child, so it ends with it.
    IMSketchFileWriter::setSingleAttemptWrites(true);
    const bool single = IMSketchFileWriter::safeWrite(layers_[2], folder + "/x");  // no alert
    // All three results are folded into one exit code, the only thing the parent receives.
    _exit(alerts == 1 && small && !single ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The oversized layer must leave no cut-off file behind, which a reader would take for a stored
  // layer, while the settings written after it are in place.
  EXPECT_FALSE(fs::exists(folder + "/2.png"));
  EXPECT_TRUE(fs::exists(folder + "/settings.plist"));
}

}  // namespace
