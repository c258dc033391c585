// A recording killed with SIGKILL: the part keeps every whole 10-second
// fragment (ffprobe decodes it up to the last one), and the next launch
// resumes into a new part unless the recording was paused.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "tests/live/recorder_fixture.h"

namespace {

using RecorderKillTest = RecorderTest;

// The last frame count the child logged.
int loggedFrames(const std::string& path) {
  std::ifstream in(path);
  int frames = 0;
  for (std::string line; std::getline(in, line);)
    if (line.size() > 2 && line[0] == 'F' && !in.eof()) frames = std::stoi(line.substr(2));
  return frames;
}

TEST_F(RecorderKillTest, AKilledRecordingKeepsItsFragmentsAndResumesIntoANewPart) {
  const std::string container = home_.path().string(), log = (home_ / "child.log").string();
  std::string program = INKMOOR_RECORDER_CHILD, home = container, logPath = log;
  char* argv[] = {program.data(), home.data(), logPath.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // 25 s of recording: 500 frames at 20 a second.
  const bool recorded = media_test::waitFor([&] { return loggedFrames(log) >= 500; }, 120);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(recorded);
  ASSERT_TRUE(WIFSIGNALED(status));
  const int written = loggedFrames(log);

  const auto probe = media_test::ffprobe(IMVideoRecorder::getFilenameForPart(0), "stream=codec_name,nb_read_frames",
                                         "-count_frames");
  EXPECT_EQ(probe.at("codec_name"), "h264");
  const int decoded = std::stoi(probe.at("nb_read_frames"));
  EXPECT_GE(decoded, 400);  // two whole fragments at least
  EXPECT_LE(decoded, written);

  // The next launch: paused, it waits; otherwise it resumes into part 1.
  NSUserDefaults::standardUserDefaults()->setBool(true, "recPaused");
  EXPECT_FALSE(IMVideoRecorder::checkForUnfinished());
  NSUserDefaults::standardUserDefaults()->setBool(false, "recPaused");
  ASSERT_TRUE(IMVideoRecorder::checkForUnfinished());
  NSUserDefaults::standardUserDefaults()->setFloat(1, "recResSize");
  IMVideoRecorder::resumeWithView(canvas_);
  EXPECT_TRUE(IMVideoRecorder::isRecording());
  EXPECT_TRUE(exists(IMVideoRecorder::getFilenameForPart(1)));
  auto recorder = IMVideoRecorder::currentRecorder();
  changeAndRecord(recorder, 1);
  finish(recorder);
  EXPECT_EQ(media_test::ffprobe(IMVideoRecorder::getFilenameForPart(1), "stream=nb_read_frames", "-count_frames")
                .at("nb_read_frames"),
            "1");
}

}  // namespace
