#pragma once
// The application's folders and names for new files.
#include <string>

// The user's documents folder (the container's Documents); the home folder
// plus "Documents" when none is reported.
std::string documents_directory_path();
// The home folder with "/Library/Caches/" appended (ends in a slash).
std::string caches_directory_path();
// The temporary folder.
std::string temporary_directory_path();
// The main bundle's folder (the application's resources).
std::string bundle_path();

// A new random UUID: 36 upper-case hexadecimal characters with hyphens.
std::string uuid_string_create();

// A file-name-safe form of a title: the characters / \ ? % * | " < > are
// dropped, every run of other characters that are not letters, digits or
// marks (in any script) becomes one "-" between words, with none at either
// end; "file" when nothing is left ("My Sketch #1" -> "My-Sketch-1").
std::string sanitize_file_name(const std::string& title);
// `path` when nothing exists there; else the first free "<path without
// extension> N.<extension>" for N = 2, 3, ... (without the dot when the
// path has no extension).
std::string unique_file_path(const std::string& path);
