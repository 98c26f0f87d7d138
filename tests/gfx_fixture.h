// Test helpers for the EGA layer: a fresh mem with the demo kit's items, and
// pixel access to a target that goes through its descriptor, not the code
// under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kit_fixture.h"
#include "platform/gfx.h"
#include "platform/mem.h"
#include "platform/res.h"

inline void gfx_test_load_kit() {
    test_load_kit_module();
    mem_init();
    gfx_set_overlay(nullptr, nullptr);
    gfx_init();
}

// A target as seen through a descriptor in segment 0x1000.
struct TestTarget {
    uint16_t desc = 0;
    uint16_t seg(int p) const { return mem_rw(0x1000, uint16_t(desc + 2 + 2 * p)); }
    bool card() const { return seg(0) == 0xA000; }
    uint16_t row(int y) const { return mem_rw(0x1000, uint16_t(mem_rw(0x1000, uint16_t(desc + 10)) + 2 * y)); }
    int bpr() const { return mem_rw(0x1000, uint16_t(desc + 20)); }
    int height() const { return card() ? 200 : mem_rw(seg(0), 2); }
    uint8_t* byte(int p, int x, int y) const {
        const uint16_t off = uint16_t(row(y) + (x >> 3));
        if (card()) return &ega.planes[p][off];
        if (!seg(p)) return nullptr;
        return &mem[mem_addr(seg(p), off)];
    }
    int pixel(int x, int y) const {
        int c = 0;
        for (int p = 0; p < 4; ++p) {
            const uint8_t* b = byte(p, x, y);
            if (b && (*b & (0x80 >> (x & 7)))) c |= 1 << p;
        }
        return c;
    }
    void set_pixel(int x, int y, int c) const {
        for (int p = 0; p < 4; ++p) {
            uint8_t* b = byte(p, x, y);
            if (!b) continue;
            const uint8_t m = uint8_t(0x80 >> (x & 7));
            *b = (c & (1 << p)) ? uint8_t(*b | m) : uint8_t(*b & ~m);
        }
    }
    std::vector<int> pixels() const {
        std::vector<int> v;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < 8 * bpr(); ++x) v.push_back(pixel(x, y));
        return v;
    }
};

inline TestTarget test_target(FarPtr handle) { return TestTarget{far_off(handle)}; }

inline FarPtr test_put_bytes(uint16_t seg, uint16_t off, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) mem_wb(seg, uint16_t(off + i), bytes[i]);
    return far_make(seg, off);
}
