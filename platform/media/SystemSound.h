#pragma once
// Short interface sounds: a sound file (aiff, wav, caf) becomes a sound id,
// and playing an id plays the file once in the background. There is no
// sound output here: a played sound is decoded (so a broken file fails at
// creation) and noted in the log of played sounds that tests read. The
// bundle's "RecordBlip.aiff" and "RecordBlop.aiff" were made with
// `ffmpeg -f lavfi -i sine=f=1320:d=0.09` (660 Hz, 0.12 s for the blop).
//
//   SystemSoundID blip = 0;
//   AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path), &blip);
//   AudioServicesPlaySystemSound(blip);
//   AudioServicesDisposeSystemSoundID(blip);
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_url.h"
#include "platform/media/AudioTypes.h"

using SystemSoundID = UInt32;

// A missing or unreadable file is kAudioFileFileNotFoundError or
// kAudioFileInvalidFileError, and *outID stays 0.
OSStatus AudioServicesCreateSystemSoundID(const std::shared_ptr<NSURL>& url, SystemSoundID* outID);
OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID id);
// Id 0 or a disposed id plays nothing.
void AudioServicesPlaySystemSound(SystemSoundID id);

// --- the stand-in's record (tests) ---------------------------------------
// File names (without folder) of the sounds played, oldest first.
std::vector<std::string> im_system_sounds_played();
void im_system_sounds_clear_played();
