// A program saving into a slot again and again, killed with SIGKILL at
// random moments: the slot it leaves opens, and every file in it is whole
// (from one save or the one before).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "documents/stats/SketchStats.h"
#include "platform/cg/cg_image_codec.h"
#include "tests/documents/slot_save_fixture.h"

namespace slot_save_test {
namespace {

pid_t startChild(const std::string& container, const std::string& uuid, int seed) {
  const std::string seedText = std::to_string(seed);
  const pid_t pid = fork();
  if (pid == 0) {
    execl(INKMOOR_SLOT_SAVE_CHILD, INKMOOR_SLOT_SAVE_CHILD, container.c_str(), uuid.c_str(), seedText.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

TEST_F(SlotSave, KilledSaveLeavesWholeFiles) {
  auto slot = newSlot();
  std::mt19937 delays(7);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const std::string saved = slot->path() + ".saved";
    fs::remove(saved);
    const pid_t pid = startChild(home_.path().string(), slot->uuid(), round);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 6000 && !fs::exists(saved); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(saved)) << "the child never finished a save";
    usleep(useconds_t(delays() % 400000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    int scratch = 0;

    // The killed write may leave its scratch file; the next save removes it.
    for (const auto& name : files(slot->path())) {
      if (name.starts_with(".") && name.find(".tmp-") != std::string::npos) {
        EXPECT_LE(++scratch, 8) << "scratch files of earlier saves were not removed: " << name;
        continue;
      }
      const NSData data = ns_data_with_contents_of_file(slot->path() + "/" + name);
      const NSBytes& b = data.bytes();
      if (name.ends_with(".png")) {
        CGImageRef image = cg_png_decode(b.data(), b.size());
        EXPECT_TRUE(image) << name;
        EXPECT_EQ(image ? CGImageGetWidth(image) : 0, 512u) << name;
      } else if (name == "thumbnail.jpg") {
        EXPECT_TRUE(cg_jpeg_decode(b.data(), b.size(), nullptr)) << name;
      } else if (name == "stats") {
        EXPECT_TRUE(SketchStats::create()->loadFromData(b)) << name;
      } else if (name == "settings.plist") {
        EXPECT_TRUE(NSPropertyListSerialization::propertyListWithData(data).isDictionary()) << name;
      } else {
        ADD_FAILURE() << "unexpected member " << name;
      }
    }
    ASSERT_TRUE(load(slot));
    EXPECT_EQ(canvas_->getCanvasSize().width, 512);
    for (uint32_t i = 0; i < 5; ++i)
      EXPECT_EQ(canvas_->getLayer(i)->isEmpty(), !fs::exists(slot->path() + "/" + std::to_string(i) + ".png")) << i;
  }
}

}  // namespace
}  // namespace slot_save_test
