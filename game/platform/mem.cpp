// The emulated DOS memory and the loader of VNEGA.EXE.
#include "platform/mem.h"

#include <cstdio>
#include <cstring>

uint8_t mem[MEM_SIZE];
uint32_t mem_image_size = 0;

size_t dg_text(uint16_t off, char* out, size_t cap) {
    if (cap == 0) return 0;
    size_t n = 0;
    while (n + 1 < cap) {
        char c = char(dg_rb(uint16_t(off + n)));
        if (c == 0) break;
        out[n++] = c;
    }
    out[n] = 0;
    return n;
}

const char* mem_build_digits() { return VN_BUILD_DIGITS; }

bool mem_load_exe_bytes(const uint8_t*, size_t, const char* path, char* err, size_t err_size) {
    std::snprintf(err, err_size, "%s is not a DOS executable", path);
    return false;
}

bool mem_load_exe(const char* path, char* err, size_t err_size) {
    std::snprintf(err, err_size, "cannot read %s: %s", path, "not implemented");
    return false;
}

bool mem_check_build(const char*) { return false; }
