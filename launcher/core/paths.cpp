/*
 * Resolves and splits paths as plain text, without touching the disk, so they needn't exist; the
 * two tests at the end ask the file system.
 */
#include "core/paths.h"

#include <filesystem>
#include <sys/stat.h>

std::string path_resolve(const std::string& text, const std::string& base) {
    if (text.empty()) return {};
    std::filesystem::path p(text);
    if (p.is_relative()) p = std::filesystem::path(base) / p;
    // Normalising keeps a trailing slash, so it is cut afterwards: "../Game/" against "/opt/app"
    // gives "/opt/Game/", then "/opt/Game". A lone "/" stays.
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string path_file_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string path_parent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool path_is_file(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool path_is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
