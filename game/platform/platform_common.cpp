// Backend selection and the file-system and clock helpers every backend shares.
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

static const PlatBackend* g_backend = nullptr;

void plat_select(const PlatBackend* backend) { g_backend = backend; }

const PlatBackend* plat_backend() {
    if (!g_backend) g_backend = plat_headless();
    return g_backend;
}

bool plat_path_exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

bool plat_list_dir(const char* path, std::vector<std::string>* names) {
    names->clear();
    DIR* d = ::opendir(path);
    if (!d) return false;
    while (struct dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        names->push_back(std::move(n));
    }
    ::closedir(d);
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
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

uint64_t plat_monotonic_ns() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void plat_nanosleep(uint64_t ns) {
    struct timespec ts;
    ts.tv_sec = time_t(ns / 1000000000ull);
    ts.tv_nsec = long(ns % 1000000000ull);
    while (::nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}
