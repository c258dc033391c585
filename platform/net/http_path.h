#pragma once
// Request paths of the embedded HTTP server, made safe before anything
// routes on them or maps them to a file: the query and fragment are cut,
// %XX escapes are decoded exactly once, and "." and ".." are resolved. A
// path that would climb above "/", that is not absolute, or that holds a
// NUL or a broken escape has no resolution at all.
//
//   http_path_resolve("/a/./b/../%74humb/x.jpg?s=1")   // "/a/thumb/x.jpg"
//   http_path_resolve("/%2e%2e/etc/passwd")            // nothing
#include <optional>
#include <string>
#include <string_view>

// The path as "/" followed by its segments joined by "/", without empty
// segments; a trailing "/" is kept when the request had one ("/" alone
// for the root).
std::optional<std::string> http_path_resolve(std::string_view uri);

// Whether `path` is `root` itself or lies inside it, compared segment by
// segment ("/a/bc" does not lie inside "/a/b"). Both are taken as given.
bool http_path_is_inside(std::string_view path, std::string_view root);
