// The live stream's voice, checked with ffprobe: live pieces are mono AAC
// in M4A at the rate their bit rate asks, one per buffer with rising times;
// a piece whose container could not be finished is dropped; clips are
// recorded as CAF, sent as M4A and deleted after the upload; a clip too
// short to keep leaves nothing. The microphone hears a sine under a
// virtual clock, so a 2 s buffer arrives when the test moves the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "live/AudioClipRecorder.h"
#include "live/AudioStreamer.h"
#include "live/LiveStream.h"
#include "live/LiveStreamAudioCodec.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_paths.h"
#include "platform/media/AudioQueue.h"
#include "platform/media/AudioSession.h"
#include "tests/media/media_probe.h"
#include "tests/media/pcm_format.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/test_support.h"
#include "util/community_address.h"

namespace stream_audio_test {
namespace {

namespace fs = std::filesystem;
using media_test::ffprobe;
using media_test::waitFor;

struct Piece {
  NSBytes m4a;
  double time;
};

// The completion stands for the end of the upload. It is kept rather than run, so a test can
// inspect the files before calling it, which deletes them.
struct Clip {
  std::string path;
  NSDictionary params;
  std::function<void()> completion;
};

// Runs the stream against a fake service and catches its audio in pieces_ and clips_ through the
// output hooks. The clock, audio session, hooks and storage limit are shared by the whole process,
// so each test has to start from SetUp and give them back in TearDown.
class StreamAudio : public testing::Test {
 protected:
  void SetUp() override {
    community_set_base_address(fake_.baseAddress());
    fake_.delay("/stream/create", 600);  // the session stays, waiting for its stream
    // Starting at 100 rather than 0 shows that piece times count from the start of the recording:
    // the first piece is expected near 0, not near 100.
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    im_audio_session_reset();
    im_audio_session_set_hardware(48000, 1);
    AudioInputSource sine;
    sine.kind = AudioInputSource::Sine;
    im_audio_input_set_source(sine);
    LiveStream::setAudioOutputHook({[this](const NSBytes& m4a, const NSDictionary& params) {
                                      pieces_.push_back({m4a, params["time"].doubleValue()});
                                      EXPECT_TRUE(params["m4a"].boolValue());
                                    },
                                    [this](const std::string& path, const NSDictionary& params,
                                           std::function<void()> completion) {
                                      clips_.push_back({path, params, std::move(completion)});
                                    }});
  }
  // The stream ends while its hooks are still in place; they capture this fixture and so must be
  // gone before it is destroyed. Restoring the storage limit here also covers a test that returned
  // early from a failed ASSERT.
  void TearDown() override {
    LiveStream::endStreaming();
    LiveStream::setAudioOutputHook({});
    LiveStreamAudioCodec::setStorageLimit(size_t(256) << 20);
    im_log_set_sink(nullptr);
    im_audio_input_set_source({});
    im_audio_session_reset();
    im_clock_set(nullptr);
  }
  // A failed ASSERT in here returns from this helper only; the calling test runs on.
  void startSession(NSDictionary params) {
    LiveStream::beginStreamingSketch(nullptr, std::move(params));
    ASSERT_TRUE(LiveStream::current());
  }
  // Moves the clock by `seconds` in small steps, serving the main queue.
  void advance(double seconds) {
    const double end = clock_->now() + seconds;
    // Steps of 0.05 s let work posted to the main queue run close to its due time instead of after
    // one big jump. The min makes the last step land exactly on the end.
    while (clock_->now() < end) {
      clock_->setNow(std::min(end, clock_->now() + 0.05));
      im_run_loop_drain();
    }
  }
  // Leaves the virtual clock where it is: only the main queue is served between checks, so no
  // further buffer falls due while waiting.
  bool runUntil(const std::function<bool()>& done) {
    return waitFor([&] {
      im_run_loop_drain();
      return done();
    });
  }
  std::string save(const NSBytes& bytes, const std::string& name) {
    const std::string path = (dir_.path() / name).string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before ffprobe opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return path;
  }

  inkmoor_test::TempDir dir_;
  inkmoor_test::FakeCommunityService fake_;
  std::shared_ptr<ImVirtualClock> clock_;
  std::vector<Piece> pieces_;
  std::vector<Clip> clips_;
};

TEST_F(StreamAudio, LivePiecesAreMonoAacAtTheRateOfTheirBitRate) {
  // The rate does not simply grow with the bit rate: it climbs to 44100 at 32 kbps, yet 64 kbps is
  // expected at 22050 again.
  const struct {
    int kbps;
    int rate;
  } cases[] = {{16, 22050}, {24, 32000}, {32, 44100}, {64, 22050}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kbps);
    pieces_.clear();
    startSession(NSAny::dictionary({{"realtimeAudio", "true"},
                                    {"realtimeAudioDuration", "2"},
                                    {"realtimeAudioKbps", std::to_string(c.kbps)}}));
    ASSERT_TRUE(LiveStream::realtimeAudio());
    ASSERT_NE(LiveStream::beginRecording(), nullptr);
    auto streamer = LiveStream::audioStreamer();
    // 48000 frames of 2 bytes in one channel make 96000 bytes a second, so 192000 for 2 s.
    EXPECT_EQ(streamer->computeRecordBufferSizeForFormat(streamer->recordFormat(), 2), 96000 * 2);
    EXPECT_TRUE(LiveStream::isRecording());
    // Each 2 s move fills one buffer, and its piece is awaited before the clock moves again.
    for (size_t n = 1; n <= 2; ++n) {
      advance(2.0);
      ASSERT_TRUE(runUntil([&] { return pieces_.size() >= n; }));
    }
    LiveStream::endRecording();
    EXPECT_FALSE(LiveStream::isRecording());
    // A piece carries the time its buffer began, so the second says 2, not 4. The tolerance is
    // just over one 0.05 s step of advance().
    EXPECT_NEAR(pieces_[0].time, 0.0, 0.06);
    EXPECT_NEAR(pieces_[1].time, 2.0, 0.06);
    const std::string path = save(pieces_[0].m4a, "piece" + std::to_string(c.kbps) + ".m4a");
    auto s = ffprobe(path, "stream=codec_name,channels,sample_rate,bit_rate:format=format_name,duration",
                     "-select_streams a:0");
    EXPECT_EQ(s["codec_name"], "aac");
    EXPECT_EQ(s["channels"], "1");
    EXPECT_EQ(s["sample_rate"], std::to_string(c.rate));
    // So short a piece may stray from the requested rate; at 16 kbps the 35 % allows 10400 to
    // 21600 bits a second.
    EXPECT_NEAR(std::stod(s["bit_rate"]), c.kbps * 1000.0, c.kbps * 1000.0 * 0.35);
    EXPECT_NEAR(std::stod(s["duration"]), 2.0, 0.1);
    auto tags = ffprobe(path, "format_tags=major_brand");
    // Brands in the container are four characters long, hence the trailing space.
    EXPECT_EQ(tags["TAG:major_brand"], "M4A ");
    LiveStream::endStreaming();
  }
}

TEST_F(StreamAudio, BuffersHoldTheirDurationOfTheHardwareFormat) {
  // The audio session is initialized by hand because this test uses a streamer directly, without
  // starting a LiveStream.
  ASSERT_EQ(AudioSessionInitialize(nullptr, nullptr, nullptr, nullptr), noErr);
  AudioStreamer streamer;
  ASSERT_TRUE(streamer.startWithBufferDuration(2, 16));
  EXPECT_EQ(streamer.recordFormat().mSampleRate, 48000);
  EXPECT_EQ(streamer.computeRecordBufferSizeForFormat(streamer.recordFormat(), 2), 96000 * 2);
  AudioStreamBasicDescription aac;  // no fixed frame size: packets of the largest size
  aac.mSampleRate = 48000;
  aac.mFramesPerPacket = 1024;
  aac.mBytesPerPacket = 6;
  // 2 s hold 96000 / 1024 = 93.75 packets; the count is rounded down to 93, giving 558 bytes.
  EXPECT_EQ(streamer.computeRecordBufferSizeForFormat(aac, 2), 93 * 6);
  aac.mFramesPerPacket = 0;
  // With no frames per packet given, each frame counts as a packet: 0.01 s at 48000 Hz is 480
  // packets of 6 bytes.
  EXPECT_EQ(streamer.computeRecordBufferSizeForFormat(aac, 0.01f), 480 * 6);
  streamer.stop();
  EXPECT_FALSE(streamer.running());
  EXPECT_EQ(streamer.queue(), nullptr);
}

TEST_F(StreamAudio, APieceWhoseContainerCannotBeFinishedIsNotSent) {
  const NSBytes pcm(48000 * 2, 0);
  const auto format = media_test::s16Format(48000, 1);
  const auto whole = LiveStreamAudioCodec::encodeAacFromData(pcm, &format, 16);
  ASSERT_TRUE(whole);
  LiveStreamAudioCodec::setStorageLimit(whole->size() - 1);  // the container's last write fails
  EXPECT_FALSE(LiveStreamAudioCodec::encodeAacFromData(pcm, &format, 16));
  // A limit equal to the full size is enough, one byte less is not. This relies on the same input
  // encoding to the same size each time.
  LiveStreamAudioCodec::setStorageLimit(whole->size());
  EXPECT_TRUE(LiveStreamAudioCodec::encodeAacFromData(pcm, &format, 16));

  // Through the stream: the first piece fails, the second arrives alone.
  std::mutex mutex;
  int errors = 0;
  // The lock guards the counter against lines logged from another thread while the test reads it.
  // rfind from position 0 matches only lines that begin with the prefix.
  im_log_set_sink([&](std::string_view line) {
    std::lock_guard<std::mutex> hold(mutex);
    errors += std::string(line).rfind("Error: ", 0) == 0;
  });
  LiveStreamAudioCodec::setStorageLimit(64);
  startSession(NSAny::dictionary({{"realtimeAudio", "true"}, {"realtimeAudioDuration", "1"}}));
  ASSERT_NE(LiveStream::beginRecording(), nullptr);
  advance(1.0);
  // The failure must be logged before the limit is raised, or the first piece might still be
  // written under the larger one.
  ASSERT_TRUE(runUntil([&] {
    std::lock_guard<std::mutex> hold(mutex);
    return errors > 0;
  }));
  LiveStreamAudioCodec::setStorageLimit(size_t(256) << 20);
  advance(1.0);
  ASSERT_TRUE(runUntil([&] { return !pieces_.empty(); }));
  // One piece, timed at 1 s, shows that the failed piece was neither sent later nor its time given
  // to the next.
  ASSERT_EQ(pieces_.size(), 1u);
  EXPECT_NEAR(pieces_[0].time, 1.0, 0.06);
}

TEST_F(StreamAudio, ClipsAreRecordedAsCafSentAsM4aAndDeletedAfterTheUpload) {
  // Set before the recording starts, and different from the 48000 Hz mono of SetUp, so the probed
  // CAF shows that the hardware format was taken over.
  im_audio_session_set_hardware(44100, 2);
  startSession(NSAny::dictionary());
  auto session = LiveStream::current();
  const std::string tmp = NSTemporaryDirectory();
  for (int clip = 0; clip < 2; ++clip) {
    SCOPED_TRACE(clip);
    // Recordings are numbered from 0 but the files sent from 1: recording0.caf becomes 1.m4a.
    const std::string caf = tmp + "recording" + std::to_string(clip) + ".caf";
    ASSERT_NE(LiveStream::beginRecording(), nullptr);
    // A PCM packet is one frame whatever the number of channels, so 1 s at 44100 Hz must reach
    // packet 44100.
    advance(1.0);
    // Both buffers of the second are in the file before the stop.
    ASSERT_TRUE(waitFor([] { return LiveStream::clipRecorder()->recordPacket() == 44100; }));
    LiveStream::endRecording();
    EXPECT_EQ(session->audioFrame(), uint32_t(clip + 1));
    // The value is 1 in both rounds, so it covers the latest clip and is not a running total.
    EXPECT_DOUBLE_EQ(session->audioDuration(), 1.0);
    ASSERT_TRUE(runUntil([&] { return clips_.size() == size_t(clip + 1); }));
    const Clip& sent = clips_.back();
    EXPECT_EQ(sent.path, tmp + std::to_string(clip + 1) + ".m4a");
    // The reply to /stream/create is held back, so the session has no stream id yet and the clip
    // carries 0.
    EXPECT_EQ(sent.params["streamId"].string(), "0");
    EXPECT_EQ(sent.params["duration"].string(), "1.000000");
    auto recorded = ffprobe(caf, "stream=codec_name,sample_rate,channels:format=format_name");
    EXPECT_EQ(recorded["format_name"], "caf");
    EXPECT_EQ(recorded["codec_name"], "pcm_s16le");
    EXPECT_EQ(recorded["sample_rate"], "44100");
    EXPECT_EQ(recorded["channels"], "2");
    EXPECT_EQ(ffprobe(sent.path, "stream=codec_name")["codec_name"], "aac");
    sent.completion();
    EXPECT_FALSE(fs::exists(caf));
    EXPECT_FALSE(fs::exists(sent.path));
  }
  // A clip of 0.1 s is dropped with its file.
  ASSERT_NE(LiveStream::beginRecording(), nullptr);
  advance(0.1);
  LiveStream::endRecording();
  EXPECT_FALSE(fs::exists(tmp + "recording2.caf"));
  // The dropped clip still uses up a number, although nothing is sent for it.
  EXPECT_EQ(session->audioFrame(), 3u);
  // Gives a clip queued by mistake the chance to reach the hook before the count is checked.
  im_run_loop_drain();
  EXPECT_EQ(clips_.size(), 2u);
  EXPECT_FALSE(fs::exists(tmp + "3.m4a"));
}

TEST_F(StreamAudio, AnInterruptionOrARouteChangeEndsTheRecordingButACategoryChangeDoesNot) {
  startSession(NSAny::dictionary({{"realtimeAudio", "true"}}));
  ASSERT_NE(LiveStream::beginRecording(), nullptr);
  im_audio_session_route_change(kAudioSessionRouteChangeReason_CategoryChange);
  // The queue is drained first so that a handler reacting to the category change would have run
  // before the recording is found still going.
  im_run_loop_drain();
  EXPECT_TRUE(LiveStream::isRecording());
  im_audio_session_route_change(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
  ASSERT_TRUE(runUntil([] { return !LiveStream::isRecording(); }));
  ASSERT_NE(LiveStream::beginRecording(), nullptr);  // the same streamer again
  im_audio_session_interrupt(true);
  ASSERT_TRUE(runUntil([] { return !LiveStream::isRecording(); }));
}

TEST(StreamAudioCodec, StatusNames) {
  // Known codes give their constant's name, whether four characters or a small negative number.
  // Others appear as quoted characters if all four bytes are printable, as in 'abcd', and as a
  // decimal otherwise: 0x01020304 gives 16909060. Zero has no name of its own.
  const struct {
    OSStatus status;
    const char* name;
  } cases[] = {
      {OSStatus(im_fourcc("wht?")), "kAudioFileUnspecifiedError"},
      {OSStatus(im_fourcc("typ?")), "kAudioFileUnsupportedFileTypeError"},
      {OSStatus(im_fourcc("fmt?")), "kAudioFileUnsupportedDataFormatError"},
      {OSStatus(im_fourcc("pty?")), "kAudioFileUnsupportedPropertyError"},
      {OSStatus(im_fourcc("!siz")), "kAudioFileBadPropertySizeError"},
      {OSStatus(im_fourcc("prm?")), "kAudioFilePermissionsError"},
      {OSStatus(im_fourcc("optm")), "kAudioFileNotOptimizedError"},
      {OSStatus(im_fourcc("chk?")), "kAudioFileInvalidChunkError"},
      {OSStatus(im_fourcc("off?")), "kAudioFileDoesNotAllow64BitDataSizeError"},
      {OSStatus(im_fourcc("pck?")), "kAudioFileInvalidPacketOffsetError"},
      {OSStatus(im_fourcc("dta?")), "kAudioFileInvalidFileError"},
      {OSStatus(im_fourcc("op??")), "kAudioFileOperationNotSupportedError"},
      {-38, "kAudioFileNotOpenError"},
      {-39, "kAudioFileEndOfFileError"},
      {-40, "kAudioFilePositionError"},
      {-43, "kAudioFileFileNotFoundError"},
      {OSStatus(im_fourcc("abcd")), "'abcd'"},
      {-1, "-1"},
      {0x01020304, "16909060"},
      {0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(LiveStreamAudioCodec::OSStatusToStr(c.status), c.name) << c.status;
}

}  // namespace
}  // namespace stream_audio_test
