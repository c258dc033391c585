#pragma once
// Opens a drawing in any of its three forms (0 folder, 1 single file, 2
// zip) and reads its members. A single file may be gzip- or zlib-compressed
// as a whole; inflation stops at kMaxInflatedLength (the document then
// reads as nil), and memory grows only with the bytes actually produced.
//
//   auto reader = IMSketchFileReader::load(path);   // nullptr: not a document
//   NSAny settings = reader->readSettings();
//   NSAny png = reader->readLayer(0);
//
// Every read takes the zip when there is one, else the wrapper, else the
// folder. A folder's members are read only as regular files of their own
// (never through a link, never a pipe or device), each within its length
// limit below. A reader is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/IMTemporaryFiles.h"
#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"

class IMZip;
class NSFileWrapper;

class IMSketchFileReader {
 public:
  // Largest inflated single file (2 GiB); larger ones are not documents.
  static constexpr uint64_t kMaxInflatedLength = uint64_t(1) << 31;
  // A compressed single file is mostly layer PNGs, which deflate hardly
  // shrinks: inflated it holds at most this many times its compressed
  // bytes plus kInflateSlack. A gzip file declaring more (its size field)
  // is refused before inflating; others stop inflating there.
  static constexpr uint64_t kMaxInflateRatio = 16;
  static constexpr uint64_t kInflateSlack = uint64_t(8) << 20;
  // Largest members read, whatever a document declares: settings,
  // statistics, thumbnails; a layer file is at most maxLayerLength().
  static constexpr uint64_t kMaxSettingsLength = uint64_t(16) << 20;
  static constexpr uint64_t kMaxStatsLength = uint64_t(64) << 20;
  static constexpr uint64_t kMaxThumbnailLength = uint64_t(16) << 20;
  // The largest PNG of a layer within the device's layer memory: its
  // pixels unfiltered, a filter byte a row and the zlib and chunk framing.
  static uint64_t maxLayerLength();

  // The reader for the document at `path`, or nullptr when nothing is there
  // or it is neither a folder, a serialized wrapper nor a zip.
  static std::shared_ptr<IMSketchFileReader> load(const std::string& path);

  // Dropped data: a serialized wrapper (inflated when compressed), or else a
  // zip kept in a temporary file that goes with the reader. Always a reader,
  // even when neither opened; the type identifier is not consulted.
  static std::shared_ptr<IMSketchFileReader> objectWithItemProviderData(const NSData& data,
                                                                        const std::string& typeIdentifier,
                                                                        NSErrorPtr* error = nullptr);
  static std::vector<std::string> readableTypeIdentifiersForItemProvider() { return {"com.inkmoor.sketch"}; }

  // Settings dictionary (or whatever the member decodes to), or nil. The
  // single-file form unwraps a data root holding a property list once.
  NSAny readSettings();
  NSData readLayer(int index);
  NSData readStats();
  // Single file: "thumbnail.png" when non-empty, else "thumbnail.jpg"; zip:
  // "thumbnail.jpg", else "QuickLook/Thumbnail.jpg"; folder: "thumbnail.jpg".
  NSData readThumbnail();
  // Zip or single file: the size of the file at `path` (0 without a path);
  // folder: the sizes of its immediate entries added up.
  uint64_t getSize();

  // Test hook: a lower inflation limit (0 restores kMaxInflatedLength).
  static void setInflateLimitForTesting(uint64_t limit);

  int format() const { return format_; }
  const std::string& path() const { return path_; }
  std::string tempZipPath() const { return tempZip_ ? tempZip_->path() : std::string(); }
  std::shared_ptr<NSFileWrapper> wrapper() const { return wrapper_; }
  std::shared_ptr<IMZip> zip() const { return zip_; }

  IMSketchFileReader() = default;
  ~IMSketchFileReader();
  IMSketchFileReader(const IMSketchFileReader&) = delete;
  IMSketchFileReader& operator=(const IMSketchFileReader&) = delete;

  // The directory wrapper held in `bytes`, inflated first when they are
  // gzip or zlib data; nullptr otherwise. Shared with IMSketchFile.
  static std::shared_ptr<NSFileWrapper> wrapperFromBytes(const NSData& bytes);

 private:
  NSData member(const std::string& name, uint64_t maxLength);
  NSData wrapperMember(const std::string& name) const;

  int format_ = 0;
  std::string path_;
  std::unique_ptr<IMTemporaryFileHold> tempZip_;  // deleted with the reader
  std::shared_ptr<NSFileWrapper> wrapper_;
  std::shared_ptr<IMZip> zip_;
};
