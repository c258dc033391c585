#pragma once
// The application's container folder and its standard folders.
//
// The container is $INKMOOR_HOME, or ~/.local/share/inkmoor when that is
// unset; it is created on first use with Documents/, Library/PrivateDocuments/,
// Library/Caches/, Library/Preferences/ and tmp/.
//
//   NSHomeDirectory()              -> "/home/u/.local/share/inkmoor"
//   NSTemporaryDirectory()         -> ".../inkmoor/tmp/"  (ends with "/")
//   NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0]
//                                  -> ".../inkmoor/Documents"
#include <string>
#include <vector>

std::string NSHomeDirectory();
std::string NSTemporaryDirectory();

enum NSSearchPathDirectory {
  NSDocumentDirectory,
  NSLibraryDirectory,
  NSCachesDirectory,
};
enum NSSearchPathDomainMask { NSUserDomainMask = 1 };

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domains, bool expandTilde);

// Library/PrivateDocuments and Library/Preferences of the container.
std::string ns_private_documents_directory();
std::string ns_preferences_directory();

// Points the container somewhere else (tests); "" goes back to the
// environment. The folders are created at once.
void ns_container_set_path(const std::string& path);
