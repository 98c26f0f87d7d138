// Resource archives, buffers, random numbers and the fatal exit.
// (Buffers only for now; the archives come with the resource manager.)
#include "platform/res.h"

#include <cstdarg>
#include <cstdio>

#include "platform/host.h"

namespace {
constexpr uint16_t DG_CACHE_NEXT = 0x7B24;
constexpr uint16_t DG_BUF_TOP = 0x7F18;
constexpr uint16_t DG_BUF_SLOTS = 0x7F1E;
constexpr int BUF_SLOT_COUNT = 8;
}

void mem_init() {
    dg_ww(DG_CACHE_NEXT, 0x2D00);
    dg_ww(0x7B14, 0x2D00);
    dg_ww(DG_BUF_TOP, 0xA000);
    dg_ww(0x7D36, 0xA000);
}

uint16_t buf_alloc(uint16_t paras) {
    for (int i = 0; i < BUF_SLOT_COUNT; ++i) {
        const uint16_t slot = uint16_t(DG_BUF_SLOTS + 4 * i);
        if (dg_rw(slot) != 0) continue;
        const uint16_t seg = uint16_t(dg_rw(DG_BUF_TOP) - paras);
        if (dg_rw(DG_CACHE_NEXT) >= seg) fatal("buffer collides with the cache");
        dg_ww(DG_BUF_TOP, seg);
        dg_ww(slot, seg);
        dg_ww(uint16_t(slot + 2), paras);
        return seg;
    }
    fatal("no free buffer slot");
}

void buf_free(uint16_t seg) {
    for (int i = 0; i < BUF_SLOT_COUNT; ++i) {
        const uint16_t slot = uint16_t(DG_BUF_SLOTS + 4 * i);
        if (dg_rw(slot) != seg) continue;
        const uint16_t end = uint16_t(seg + dg_rw(uint16_t(slot + 2)));
        if (end >= dg_rw(DG_BUF_TOP)) dg_ww(DG_BUF_TOP, end);
        dg_ww(slot, 0);
        dg_ww(uint16_t(slot + 2), 0);
        return;
    }
    fatal("buffer not found");
}

void fatal(const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    host_fatal("%s", text);
}
