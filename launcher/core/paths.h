// Path helpers: field texts are resolved against the launcher's folder.
#pragma once

#include <string>

// text made absolute against base (when relative) and normalised lexically
// (no "." or ".." parts, no trailing separator). Empty text gives empty.
std::string path_resolve(const std::string& text, const std::string& base);
// The last part of a path ("" for "/").
std::string path_file_name(const std::string& path);
// The folder part of a path.
std::string path_parent(const std::string& path);
bool path_is_file(const std::string& path);     // an existing regular file (links followed)
bool path_is_folder(const std::string& path);   // an existing folder (links followed)
