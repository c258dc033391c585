#pragma once
// NSFileWrapper: a regular file or a directory of named wrappers held in
// memory, and the platform's serialized representation of a directory.
//
//   auto dir = NSFileWrapper::initDirectoryWithFileWrappers({});
//   dir->addRegularFileWithContents(NSAny::data(bytes), "0.png");
//   NSAny blob = dir->serializedRepresentation();            // "rtfd" ...
//   auto back = NSFileWrapper::initWithSerializedRepresentation(blob);  // nullptr if malformed
//   NSAny png = back->fileWrappers().at("0.png")->regularFileContents();
//
// Serialized form (all integers 32-bit little-endian): "rtfd", 0, then the
// root record. A record is its type and body: type 1, a length and that many
// content bytes (a regular file); type 3, a directory: an entry count N, N
// names (a length and the bytes; or the long form 0x80000000|length, a
// padding length, the padding, the bytes), N record lengths, N records.
// "__@PreferredName@__" and "__@UTF8PreferredName@__" hold the directory's
// own name as a type-1 record; "." and type-2 records (links) are skipped.
// The parser bounds every count, length and the nesting depth by the bytes
// it was given and refuses anything that does not add up exactly; it never
// allocates more than the input holds.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"

class NSFileWrapper {
 public:
  // Children by name, kept sorted so serialized bytes are deterministic.
  using Children = std::map<std::string, std::shared_ptr<NSFileWrapper>>;

  // Deepest directory nesting the parser accepts (the root is depth 1).
  static constexpr int kMaxDepth = 64;

  static std::shared_ptr<NSFileWrapper> initRegularFileWithContents(NSAny data);
  // Each child takes its key as preferred file name.
  static std::shared_ptr<NSFileWrapper> initDirectoryWithFileWrappers(Children children);
  // A directory wrapper from its serialized form; nullptr for anything else.
  static std::shared_ptr<NSFileWrapper> initWithSerializedRepresentation(const NSAny& data);

  bool isDirectory() const { return directory_; }
  bool isRegularFile() const { return !directory_; }
  const std::string& preferredFilename() const { return preferredName_; }
  void setPreferredFilename(std::string name) { preferredName_ = std::move(name); }

  // The children of a directory (empty for a file).
  const Children& fileWrappers() const { return children_; }
  // The contents of a regular file; nil for a directory.
  NSAny regularFileContents() const { return directory_ ? NSAny() : contents_; }
  // The contents of the regular-file child `name`; nil when there is none.
  NSAny regularFileContentsOfChild(const std::string& name) const {
    auto it = children_.find(name);
    return it == children_.end() ? NSAny() : it->second->regularFileContents();
  }
  // Adds (or replaces) a regular-file child; returns its name.
  std::string addRegularFileWithContents(NSAny data, const std::string& name);
  // Adds (or replaces) a child under its preferred file name; returns it.
  std::string addFileWrapper(std::shared_ptr<NSFileWrapper> child);
  // Removes the child named `name`; false when there is none.
  bool removeFileWrapper(const std::string& name) { return children_.erase(name) != 0; }

  // The serialized form of a directory; nil for a regular file.
  NSAny serializedRepresentation() const;

  NSFileWrapper(bool directory, NSAny contents) : directory_(directory), contents_(std::move(contents)) {}

 private:
  friend class NSFileWrapperCodec;
  bool directory_;
  NSAny contents_;
  std::string preferredName_;
  Children children_;
};
