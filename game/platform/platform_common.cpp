// Backend selection and the file-system and clock helpers every backend shares.
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

// Holds the one backend table that the program runs on, and does the file, clock and sleep work
// that needs no particular backend. plat_select stores a pointer without taking ownership, and
// plat_backend hands it back, so selection has to come before the first use. A lookup by name only
// finds a table and leaves the selection alone. The BMP writer, the clock and the sleep are plain
// functions that backends put in their own tables or call.
static const PlatBackend* g_backend = nullptr;

void plat_select(const PlatBackend* backend) { g_backend = backend; }

const PlatBackend* plat_backend() {
    if (!g_backend) {
        // A call before plat_select is a fault of the program, not of the player's setup.
        std::fputs("platform: no backend selected (plat_select was not called)\n", stderr);
        std::abort();
    }
    return g_backend;
}

const PlatBackend* plat_backend_named(const char* name) {
    if (!name) return nullptr;
    // Both tables are static, so asking for them starts nothing. The match is exact, including
    // case, and an unknown name gives null.
    for (const PlatBackend* b : {plat_sdl2(), plat_headless()})
        if (std::strcmp(b->name, name) == 0) return b;
    return nullptr;
}

bool plat_path_exists(const char* path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

bool plat_list_dir(const char* path, std::vector<std::string>* names) {
    // Cleared before the directory is opened, so a failed call leaves an empty list, not the
    // caller's old names.
    names->clear();
    std::error_code ec;
    fs::directory_iterator it(fs::path(path), ec);
    if (ec) return false;
    // An entry that cannot be read ends the listing, as a failed readdir would.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        names->push_back(it->path().filename().string());
    // Directory order is unspecified; sorting makes it repeatable. The comparison is by byte, so
    // "B" comes before "a".
    std::sort(names->begin(), names->end());
    return true;
}

bool plat_write_bmp(const char* path, const uint32_t* pixels, int w, int h, int pitch_bytes) {
    if (w <= 0 || h <= 0 || !pixels) return false;
    const uint32_t image = uint32_t(w) * uint32_t(h) * 4;
    uint8_t hdr[54] = {};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) hdr[at + i] = uint8_t(v >> (8 * i));
    };
    hdr[0] = 'B';
    hdr[1] = 'M';
    // The file size is the 54 header bytes plus four bytes per pixel: a 2x2 image gives 54 + 16 =
    // 70.
    put32(2, 54 + image);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    hdr[26] = 1;
    hdr[28] = 32;
    put32(34, image);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(hdr, 1, sizeof hdr, f) == sizeof hdr;
    std::vector<uint8_t> line(size_t(w) * 4);
    // A positive height in the header means that rows are stored bottom up, so the last row is
    // written first.
    for (int y = h - 1; ok && y >= 0; --y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch_bytes));
        for (int x = 0; x < w; ++x) {
            line[size_t(x) * 4 + 0] = uint8_t(row[x]);
            line[size_t(x) * 4 + 1] = uint8_t(row[x] >> 8);
            line[size_t(x) * 4 + 2] = uint8_t(row[x] >> 16);
            line[size_t(x) * 4 + 3] = 0;
        }
        ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    }
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

uint64_t plat_monotonic_ns() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

void plat_nanosleep(uint64_t ns) {
    // The whole wait, whatever wakes the thread early.
    constexpr uint64_t MAX_NS = uint64_t(INT64_MAX);
    // The duration is signed. Without the clamp a count above INT64_MAX would turn negative and
    // not wait at all.
    std::this_thread::sleep_for(std::chrono::nanoseconds(int64_t(std::min(ns, MAX_NS))));
}
