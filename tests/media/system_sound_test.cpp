// Interface sounds: the bundle's record sounds become ids and are heard
// once each; a missing or broken file gives id 0 and plays nothing, and a
// disposed id plays nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/media/SystemSound.h"
#include "tests/support/test_support.h"

namespace {

TEST(SystemSound, FilesBecomeIdsThatPlayOnce) {
  im_system_sounds_clear_played();
  const std::string resources = (inkmoor_test::sourceDir() / "resources").string();
  SystemSoundID blip = 0, blop = 0;
  ASSERT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(resources + "/RecordBlip.aiff"), &blip), noErr);
  ASSERT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(resources + "/RecordBlop.aiff"), &blop), noErr);
  EXPECT_NE(blip, 0u);
  EXPECT_NE(blip, blop);

  inkmoor_test::TempDir dir;
  std::ofstream(dir / "broken.aiff") << "FORM not a sound";
  const struct {
    std::string path;
    OSStatus status;
  } bad[] = {{(dir / "missing.aiff").string(), kAudioFileFileNotFoundError},
             {(dir / "broken.aiff").string(), kAudioFileInvalidFileError}};
  for (const auto& c : bad) {
    SystemSoundID id = 77;
    EXPECT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(c.path), &id), c.status) << c.path;
    EXPECT_EQ(id, 0u);
  }
  AudioServicesPlaySystemSound(blip);
  AudioServicesPlaySystemSound(0);
  AudioServicesPlaySystemSound(blop);
  EXPECT_EQ(AudioServicesDisposeSystemSoundID(blip), noErr);
  AudioServicesPlaySystemSound(blip);
  EXPECT_EQ(im_system_sounds_played(), (std::vector<std::string>{"RecordBlip.aiff", "RecordBlop.aiff"}));
  AudioServicesDisposeSystemSoundID(blop);
}

}  // namespace
