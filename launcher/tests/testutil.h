// Small helpers of the launcher's tests: temporary folders and files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

// Gives a test a folder of its own that is deleted with the object, and helpers to write files,
// read them back and wait for a condition. write_script goes through write_file, which makes
// missing parent folders.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vnl-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, hence the writable buffer; on failure path_ is
        // empty.
        path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
        EXPECT_FALSE(path_.empty());
    }
    ~TempDir() {
        std::error_code ec;
        // Without owner permissions on the folder, its entries could not be removed; the error
        // code replaces a throw from the destructor.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void write_file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Calls done every 5 ms until it returns true; false after timeout_ms.
inline bool poll_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    // Only the sleeps are counted, 4000 by default, not the time spent in done.
    for (int waited = 0; waited < timeout_ms; waited += 5) {
        if (done()) return true;
        usleep(5000);
    }
    // A last check after the final sleep, and the only one when timeout_ms is 0.
    return done();
}

// An executable shell script.
inline void write_script(const std::string& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    // Replaces the whole mode, giving 0750.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}
