// System sounds: ids name files checked at creation through FFmpeg's
// reader; playing records the file's name.
#include "platform/media/SystemSound.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/media/ff_media_input.h"

namespace {

struct Sounds {
  std::mutex mutex;
  std::map<SystemSoundID, std::string> files;
  std::vector<std::string> played;
  SystemSoundID next = 4096;
};

Sounds& sounds() {
  static Sounds s;
  return s;
}

// noErr when the file holds a sound FFmpeg decodes.
OSStatus checkSoundFile(const std::string& path) {
  FFMediaInput input;
  std::string why;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return kAudioFileFileNotFoundError;
  if (!input.open(path, false, &why)) return kAudioFileInvalidFileError;
  for (const auto& stream : input.streams())
    if (!stream.video) return noErr;
  return kAudioFileInvalidFileError;
}

std::string fileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OSStatus AudioServicesCreateSystemSoundID(const std::shared_ptr<NSURL>& url, SystemSoundID* outID) {
  if (!outID) return kAudioFileUnspecifiedError;
  *outID = 0;
  if (!url || !url->isFileURL()) return kAudioFileFileNotFoundError;
  const std::string path = url->path();
  if (OSStatus status = checkSoundFile(path); status != noErr) return status;
  std::lock_guard<std::mutex> hold(sounds().mutex);
  *outID = sounds().next++;
  sounds().files[*outID] = path;
  return noErr;
}

OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID id) {
  std::lock_guard<std::mutex> hold(sounds().mutex);
  return sounds().files.erase(id) ? noErr : kAudioFileNotOpenError;
}

void AudioServicesPlaySystemSound(SystemSoundID id) {
  std::lock_guard<std::mutex> hold(sounds().mutex);
  auto it = sounds().files.find(id);
  if (it != sounds().files.end()) sounds().played.push_back(fileName(it->second));
}

std::vector<std::string> im_system_sounds_played() {
  std::lock_guard<std::mutex> hold(sounds().mutex);
  return sounds().played;
}

void im_system_sounds_clear_played() {
  std::lock_guard<std::mutex> hold(sounds().mutex);
  sounds().played.clear();
}
