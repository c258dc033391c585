// The three document forms behind one writer. The single file collects its
// members in a directory wrapper and the zip streams into a scratch archive
// beside the destination; both reach the destination only through a rename
// in `finish`, so a failed export never truncates an earlier file.
#include "documents/IMSketchFileWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>

#include "documents/IMDocumentAlerts.h"
#include "util/IMTemporaryFiles.h"
#include "documents/Util.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_string.h"
#include "util/paths.h"

namespace {

std::atomic<bool> g_single_attempt{false};

constexpr int kStored = 0;
constexpr int kDeflated = Z_DEFAULT_COMPRESSION;

std::string layerName(int index) { return std::to_string(index) + ".png"; }

// A scratch name beside `path` that an atomic write would also use, so a
// held destination protects it in the temporary folder.
std::string scratchBeside(const std::string& path) {
  const std::string dir = NSString::stringByDeletingLastPathComponent(path);
  const std::string name = "." + NSString::lastPathComponent(path) + ".tmp-" + uuid_string_create();
  return dir.empty() ? name : NSString::stringByAppendingPathComponent(dir, name);
}

zip_fileinfo nowInfo() {
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  info.tmz_date = {uInt(local.tm_sec), uInt(local.tm_min), uInt(local.tm_hour),
                   uInt(local.tm_mday), uInt(local.tm_mon), uInt(local.tm_year + 1900)};
  return info;
}

}  // namespace

IMSketchFileWriter::IMSketchFileWriter(std::string path, int format) : format_(format), path_(std::move(path)) {
  if (format_ == kFormatFolder) {
    auto fm = NSFileManager::defaultManager();
    fm->createDirectoryAtPath(path_, true);
    // Scratch files of a write that was killed half-way (".<member>.tmp-…");
    // one writer at a time writes a folder, so none of them is in use.
    for (const std::string& name : fm->contentsOfDirectoryAtPath(path_)) {
      if (name.starts_with(".") && name.find(".tmp-") != std::string::npos) fm->removeItemAtPath(path_ + "/" + name);
    }
  } else if (format_ == kFormatFile) {
    fileWraps_ = NSFileWrapper::initDirectoryWithFileWrappers({});
  } else if (format_ == kFormatZip) {
    zipTempPath_ = scratchBeside(path_);
    zip_ = zipOpen64(zipTempPath_.c_str(), APPEND_STATUS_CREATE);
    zipFailed_ = zip_ == nullptr;
  }
}

IMSketchFileWriter::~IMSketchFileWriter() {
  if (zip_) {
    zipClose(static_cast<zipFile>(zip_), nullptr);
    std::remove(zipTempPath_.c_str());
  }
}

void IMSketchFileWriter::writeLayerIndex(int index, const NSData& data) {
  if (!data.isData()) {
    if (format_ != kFormatFolder) return;
    auto fm = NSFileManager::defaultManager();
    const std::string file = NSString::stringByAppendingPathComponent(path_, layerName(index));
    if (fm->fileExistsAtPath(file) && !fm->removeItemAtPath(file)) failed_ = true;
    return;
  }
  writeMember(layerName(index), data, kStored);
}

std::string IMSketchFileWriter::holdTemporaryFile() {
  const std::string path = Util::getTempFilename();
  IMTemporaryFiles::hold(path);
  return path;
}

void IMSketchFileWriter::releaseTemporaryFile(const std::string& path) { IMTemporaryFiles::release(path); }

bool IMSketchFileWriter::writeSettings(const NSDictionary& settings) {
  if (format_ == kFormatZip) {
    const NSData json = NSJSONSerialization::dataWithJSONObject(settings, 0);
    if (!json.isData()) return false;
    std::lock_guard lock(mutex_);
    const bool ok = addZipMember("settings.json", json, kDeflated);
    if (!ok) failed_ = true;
    return ok;
  }
  const NSData plist = NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0);
  if (!plist.isData()) {
    failed_ = true;
    return false;
  }
  if (format_ == kFormatFolder) return writeFolderFile(plist, "settings.plist");
  writeMember("settings.plist", plist, kDeflated);
  return format_ == kFormatFile;
}

void IMSketchFileWriter::writeStats(const NSData& data) { writeMember("stats", data, kDeflated); }

void IMSketchFileWriter::writeThumbnail(const NSData& data) { writeMember("thumbnail.jpg", data, kStored); }

bool IMSketchFileWriter::writeMember(const std::string& name, const NSData& data, int zipLevel) {
  if (!data.isData()) return false;
  if (format_ == kFormatFolder) return writeFolderFile(data, name);
  std::lock_guard lock(mutex_);
  if (format_ == kFormatFile) {
    fileWraps_->addRegularFileWithContents(data, name);
  } else if (format_ == kFormatZip && !addZipMember(name, data, zipLevel)) {
    failed_ = true;
    return false;
  }
  return true;
}

// Called with mutex_ held. A failed member spoils the whole archive.
bool IMSketchFileWriter::addZipMember(const std::string& name, const NSData& data, int zipLevel) {
  if (!zip_ || zipFailed_) return false;
  auto* zf = static_cast<zipFile>(zip_);
  const NSBytes& bytes = data.bytes();
  const zip_fileinfo info = nowInfo();
  const int method = zipLevel == kStored ? 0 : Z_DEFLATED;
  const int zip64 = bytes.size() >= 0xffffffffu ? 1 : 0;
  bool ok = zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, zipLevel, zip64) ==
            ZIP_OK;
  for (size_t done = 0; ok && done < bytes.size();) {
    const unsigned part = unsigned(std::min<size_t>(bytes.size() - done, UINT_MAX));
    ok = zipWriteInFileInZip(zf, bytes.data() + done, part) == ZIP_OK;
    done += part;
  }
  if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
  if (!ok) zipFailed_ = true;
  return ok;
}

NSData IMSketchFileWriter::finish() {
  std::lock_guard lock(mutex_);
  if (format_ == kFormatZip) return finishZip();
  if (format_ == kFormatFile) return finishFile();
  return NSAny();
}

NSData IMSketchFileWriter::finishZip() {
  if (!zip_) return NSAny();
  const bool closed = zipClose(static_cast<zipFile>(zip_), nullptr) == ZIP_OK;
  zip_ = nullptr;
  const NSData bytes = closed && !zipFailed_ ? ns_data_with_contents_of_file(zipTempPath_) : NSAny();
  if (!bytes.isData() || std::rename(zipTempPath_.c_str(), path_.c_str()) != 0) {
    std::remove(zipTempPath_.c_str());
    return NSAny();
  }
  return bytes;
}

NSData IMSketchFileWriter::finishFile() {
  if (!fileWraps_) return NSAny();
  const NSData bytes = fileWraps_->serializedRepresentation();
  if (!bytes.isData() || !ns_data_write_to_file(bytes, path_, true)) return NSAny();
  return bytes;
}

void IMSketchFileWriter::setSingleAttemptWrites(bool single) { g_single_attempt = single; }

namespace {

// One atomic write; when it fails (and retries are allowed), the caches and
// the unheld temporary files are freed and it is tried once more.
bool write_with_retry(const NSData& data, const std::string& path, NSErrorPtr* error) {
  if (ns_data_write_to_file(data, path, true)) return true;
  if (g_single_attempt) return false;
  IMTemporaryFiles::clearUnheld();
  Util::cleanUpCaches();
  return ns_data_write_to_file(data, path, true, error);
}

void alert_saving_error(const NSErrorPtr& error) {
  const std::string message = ns_format(
      "There was a saving error. Make sure there is enough free space on the device. Try clearing caches. If the "
      "problem persists please contact support for help with this error message: %@",
      error ? error->description() : std::string("unknown error"));
  IMDocumentAlerts::alertWithTitle(NSLocalizedString("Error", ""), message);
}

}  // namespace

bool IMSketchFileWriter::safeWrite(const NSData& data, const std::string& path) {
  NSErrorPtr error;
  if (write_with_retry(data, path, &error)) return true;
  if (!g_single_attempt) alert_saving_error(error);
  return false;
}

bool IMSketchFileWriter::writeFolderFile(const NSData& data, const std::string& name) {
  NSErrorPtr error;
  if (write_with_retry(data, NSString::stringByAppendingPathComponent(path_, name), &error)) return true;
  failed_ = true;
  if (!g_single_attempt && alerts_ && !alerted_.exchange(true)) alert_saving_error(error);
  return false;
}
