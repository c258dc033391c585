// Encodes a live audio piece through an M4A audio file whose storage is a
// growing byte buffer (read, write, size and set-size callbacks), wrapped
// as an extended audio file that converts the PCM to AAC. Every step must
// succeed for the buffer to count: a container whose finishing failed is
// not a playable piece.
#include "live/LiveStreamAudioCodec.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/base/im_log.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioFormat.h"
#include "platform/media/ExtAudioFile.h"

namespace {

// Turns PCM into an in-memory M4A and gives status codes readable names. encodeAacFromData opens
// an audio file over a MemoryFile, and the audio library then reads and writes it through the four
// mem callbacks. Each status passes through step, which logs a failure by way of OSStatusToStr.
// The storage limit is the one value shared between calls; it is atomic, and the callbacks load it
// at each write or resize, so a new limit also affects an encoding in progress.
std::atomic<size_t> g_storageLimit{size_t(256) << 20};

// Passed to the callbacks as their client pointer, so it must stay in place until AudioFileClose
// has returned.
struct MemoryFile {
  NSBytes bytes;
};

// Reads are clamped to the buffer. With 100 bytes stored, 20 bytes asked at 90 give 10 and noErr,
// while a read at 120 gives 0 and the end-of-file error. Asking for 0 bytes succeeds anywhere from
// position 0 up.
OSStatus memRead(void* client, SInt64 position, UInt32 count, void* buffer, UInt32* actual) {
  auto& bytes = static_cast<MemoryFile*>(client)->bytes;
  if (position < 0) return kAudioFilePositionError;
  const size_t at = std::min(size_t(position), bytes.size());
  const size_t n = std::min(size_t(count), bytes.size() - at);
  if (n) std::memcpy(buffer, bytes.data() + at, n);
  *actual = UInt32(n);
  return n || !count ? noErr : kAudioFileEndOfFileError;
}

OSStatus memWrite(void* client, SInt64 position, UInt32 count, const void* buffer, UInt32* actual) {
  auto& bytes = static_cast<MemoryFile*>(client)->bytes;
  *actual = 0;
  if (position < 0) return kAudioFilePositionError;
  const size_t end = size_t(position) + count;
  // Checked before the buffer grows, so a refused write changes nothing and reports 0 bytes. With
  // a limit of 1000, 10 bytes at 990 still fit and 11 do not.
  if (end > g_storageLimit.load()) return kAudioFilePermissionsError;
  if (end > bytes.size()) bytes.resize(end);  // a write beyond the end first extends the buffer
  if (count) std::memcpy(bytes.data() + position, buffer, count);
  *actual = count;
  return noErr;
}

SInt64 memSize(void* client) { return SInt64(static_cast<MemoryFile*>(client)->bytes.size()); }

OSStatus memSetSize(void* client, SInt64 size) {
  if (size < 0 || size_t(size) > g_storageLimit.load()) return kAudioFilePermissionsError;
  static_cast<MemoryFile*>(client)->bytes.resize(size_t(size));
  return noErr;
}

// Logs a failed step; true when it succeeded.
bool step(OSStatus status) {
  if (status == noErr) return true;
  im_log("Error: %s", LiveStreamAudioCodec::OSStatusToStr(status).c_str());
  return false;
}

AudioStreamBasicDescription outputFormat(int kbps) {
  AudioStreamBasicDescription f;
  f.mFormatID = kAudioFormatMPEG4AAC;
  f.mChannelsPerFrame = 1;
  f.mSampleRate = LiveStreamAudioCodec::sampleRateForKbps(kbps);
  UInt32 size = sizeof f;
  // The library fills in the remaining fields of the AAC description from the three set above.
  step(AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &f));
  return f;
}

}  // namespace

double LiveStreamAudioCodec::sampleRateForKbps(int kbps) {
  return kbps == 24 ? 32000 : kbps == 32 ? 44100 : 22050;
}

size_t LiveStreamAudioCodec::storageLimit() { return g_storageLimit.load(); }
void LiveStreamAudioCodec::setStorageLimit(size_t bytes) { g_storageLimit = bytes; }

std::optional<NSBytes> LiveStreamAudioCodec::encodeAacFromData(const NSBytes& pcm,
                                                               const AudioStreamBasicDescription* format, int kbps) {
  // The frame count further down divides by mBytesPerFrame, so zero has to be turned away here.
  if (!format || format->mBytesPerFrame == 0) return std::nullopt;
  const AudioStreamBasicDescription out = outputFormat(kbps);
  MemoryFile memory;
  // Half the PCM size is only a starting capacity that saves regrowth; memWrite can still extend
  // the buffer.
  memory.bytes.reserve(pcm.size() / 2);
  bool ok = true;
  AudioFileID file = nullptr;
  ok = step(AudioFileInitializeWithCallbacks(&memory, memRead, memWrite, memSize, memSetSize, kAudioFileM4AType, &out,
                                             0, &file));
  if (!ok) return std::nullopt;
  ExtAudioFileRef ext = nullptr;
  ok = step(ExtAudioFileWrapAudioFileID(file, true, &ext));
  // From here on a failure doesn't return early, because the wrapper must still be disposed and
  // the file closed. Writing step(...) before "&& ok" makes each call run even when an earlier one
  // has failed.
  if (ext) {
    // Tells the wrapper what the caller's samples look like. It has to come before the converter
    // is fetched, since the converter goes from this format to AAC.
    ok = step(ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ClientDataFormat, sizeof *format, format)) && ok;
    AudioConverterRef converter = nullptr;
    UInt32 size = sizeof converter;
    ok = step(ExtAudioFileGetProperty(ext, kExtAudioFileProperty_AudioConverter, &size, &converter)) && ok;
    // The property is in bits per second: 32 kbit/s becomes 32000.
    const UInt32 bitRate = UInt32(kbps) * 1000;
    ok = step(AudioConverterSetProperty(converter, kAudioConverterEncodeBitRate, sizeof bitRate, &bitRate)) && ok;
    // The bit rate was set directly on the converter, behind the wrapper's back. Setting a null
    // configuration makes the wrapper take up the converter's changed settings.
    const void* none = nullptr;
    ok = step(ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ConverterConfig, sizeof none, &none)) && ok;
    AudioBufferList list;
    list.mBuffers[0].mNumberChannels = format->mChannelsPerFrame;
    list.mBuffers[0].mDataByteSize = UInt32(pcm.size());
    list.mBuffers[0].mData = const_cast<uint8_t*>(pcm.data());
    // The length is given in frames: 4096 bytes of 16-bit mono, 2 bytes a frame, are 2048 frames.
    // Bytes left over after the last whole frame are not counted.
    ok = step(ExtAudioFileWrite(ext, UInt32(pcm.size() / format->mBytesPerFrame), &list)) && ok;
    // Disposing flushes what the converter still holds into the file, so it must precede the
    // close. It does not close a wrapped file, hence the separate AudioFileClose.
    ok = step(ExtAudioFileDispose(ext)) && ok;
  }
  ok = step(AudioFileClose(file)) && ok;
  if (!ok) return std::nullopt;
  // The explicit move is needed because a member of a local is not moved on return by itself.
  return std::move(memory.bytes);
}

std::string LiveStreamAudioCodec::OSStatusToStr(OSStatus status) {
  static const struct {
    OSStatus code;
    const char* name;
  } kNames[] = {
      {kAudioFileUnspecifiedError, "kAudioFileUnspecifiedError"},
      {kAudioFileUnsupportedFileTypeError, "kAudioFileUnsupportedFileTypeError"},
      {kAudioFileUnsupportedDataFormatError, "kAudioFileUnsupportedDataFormatError"},
      {kAudioFileUnsupportedPropertyError, "kAudioFileUnsupportedPropertyError"},
      {kAudioFileBadPropertySizeError, "kAudioFileBadPropertySizeError"},
      {kAudioFilePermissionsError, "kAudioFilePermissionsError"},
      {kAudioFileNotOptimizedError, "kAudioFileNotOptimizedError"},
      {kAudioFileInvalidChunkError, "kAudioFileInvalidChunkError"},
      {kAudioFileDoesNotAllow64BitDataSizeError, "kAudioFileDoesNotAllow64BitDataSizeError"},
      {kAudioFileInvalidPacketOffsetError, "kAudioFileInvalidPacketOffsetError"},
      {kAudioFileInvalidFileError, "kAudioFileInvalidFileError"},
      {kAudioFileOperationNotSupportedError, "kAudioFileOperationNotSupportedError"},
      {kAudioFileNotOpenError, "kAudioFileNotOpenError"},
      {kAudioFileEndOfFileError, "kAudioFileEndOfFileError"},
      {kAudioFilePositionError, "kAudioFilePositionError"},
      {kAudioFileFileNotFoundError, "kAudioFileFileNotFoundError"},
  };
  for (const auto& entry : kNames)
    if (entry.code == status) return entry.name;
  // The code is split with its highest byte first: 0x666D743F gives 'fmt?'. A status of -50 has
  // unprintable bytes and comes out as "-50".
  const auto u = uint32_t(status);
  char c[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
  if (std::all_of(c, c + 4, [](char ch) { return std::isprint(static_cast<unsigned char>(ch)) != 0; }))
    return "'" + std::string(c, 4) + "'";
  return std::to_string(status);
}

void LiveStreamAudioCodec::checkAvailableCodecs() {
  const AudioFormatID aac = kAudioFormatMPEG4AAC;
  UInt32 size = 0;
  // The first query returns only the size in bytes, from which the number of entries follows; the
  // second fills the list.
  if (AudioFormatGetPropertyInfo(kAudioFormatProperty_Encoders, sizeof aac, &aac, &size) != noErr) return;
  std::vector<AudioClassDescription> encoders(size / sizeof(AudioClassDescription));
  if (encoders.empty() ||
      AudioFormatGetProperty(kAudioFormatProperty_Encoders, sizeof aac, &aac, &size, encoders.data()) != noErr)
    return;
  auto four = [](UInt32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  for (const auto& e : encoders)
    im_log("type: %.4s  subtype: %.4s  manufacturer: %.4s", four(e.mType).c_str(), four(e.mSubType).c_str(),
           four(e.mManufacturer).c_str());
}
