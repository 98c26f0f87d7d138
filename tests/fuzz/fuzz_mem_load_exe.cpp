// Fuzz target: the executable loader on a buffer in memory.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char err[256];
    if (!mem_load_exe_bytes(data, size, "FUZZ.EXE", err, sizeof err)) {
        // Exactly one message, NUL-terminated inside the buffer.
        if (std::memchr(err, 0, sizeof err) == nullptr || err[0] == 0) __builtin_trap();
    }
    if (mem_image_size > MEM_DGROUP_END - 0x10000) __builtin_trap();
    return 0;
}
