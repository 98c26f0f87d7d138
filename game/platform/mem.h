// The emulated DOS real-mode memory and the loader of VNEGA.EXE.
//
// Every address is formed from a 16-bit segment and a 16-bit offset, so the
// highest index is 0xFFFF*16 + 0xFFFF = 0x10FFEF and no access can leave mem.
// A multi-byte access wraps its offset inside the segment.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MEM_SIZE = 0x110000;
constexpr uint16_t MEM_LOAD_SEG = 0x1000;     // the load module starts at mem 0x10000
constexpr uint16_t MEM_DGROUP_SEG = 0x1C9A;   // the game's data segment
constexpr uint32_t MEM_DGROUP_BASE = 0x1C9A0;
constexpr uint32_t MEM_DGROUP_END = 0x2C9A0;  // the load module may not reach past this
constexpr uint32_t MEM_DGROUP_MODULE_OFFSET = MEM_DGROUP_BASE - 0x10000;   // 0xC9A0
// The BIOS data area and the one word of it that the game touches.
constexpr uint16_t MEM_BIOS_SEG = 0x0040;
constexpr uint16_t MEM_BIOS_EQUIPMENT = 0x0010;   // word: equipment list; bits 4-5 the initial video mode

extern uint8_t mem[MEM_SIZE];
extern uint32_t mem_image_size;

// Far pointer: segment in the high half, offset in the low half.
using FarPtr = uint32_t;
constexpr FarPtr far_make(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 16) | off; }
constexpr uint16_t far_seg(FarPtr p) { return uint16_t(p >> 16); }
constexpr uint16_t far_off(FarPtr p) { return uint16_t(p); }
// Offset arithmetic wraps inside the segment.
constexpr FarPtr far_add(FarPtr p, int32_t d) { return (p & 0xFFFF0000u) | uint16_t(uint16_t(p) + d); }
// Normalised form: offset below 16.
constexpr FarPtr far_norm(FarPtr p) {
    return far_make(uint16_t(far_seg(p) + (far_off(p) >> 4)), uint16_t(far_off(p) & 15));
}
constexpr uint32_t mem_addr(uint16_t seg, uint16_t off) { return uint32_t(seg) * 16u + off; }
constexpr uint32_t far_addr(FarPtr p) { return mem_addr(far_seg(p), far_off(p)); }

inline uint8_t mem_rb(uint16_t seg, uint16_t off) { return mem[mem_addr(seg, off)]; }
inline void mem_wb(uint16_t seg, uint16_t off, uint8_t v) { mem[mem_addr(seg, off)] = v; }
inline uint16_t mem_rw(uint16_t seg, uint16_t off) {
    return uint16_t(mem[mem_addr(seg, off)] | (mem[mem_addr(seg, uint16_t(off + 1))] << 8));
}
inline void mem_ww(uint16_t seg, uint16_t off, uint16_t v) {
    mem[mem_addr(seg, off)] = uint8_t(v);
    mem[mem_addr(seg, uint16_t(off + 1))] = uint8_t(v >> 8);
}
inline uint32_t mem_rd(uint16_t seg, uint16_t off) {
    return mem_rw(seg, off) | (uint32_t(mem_rw(seg, uint16_t(off + 2))) << 16);
}
inline void mem_wd(uint16_t seg, uint16_t off, uint32_t v) {
    mem_ww(seg, off, uint16_t(v));
    mem_ww(seg, uint16_t(off + 2), uint16_t(v >> 16));
}
// A far pointer stored the DOS way: offset word, then segment word.
inline FarPtr mem_rfar(uint16_t seg, uint16_t off) {
    return far_make(mem_rw(seg, uint16_t(off + 2)), mem_rw(seg, off));
}
inline void mem_wfar(uint16_t seg, uint16_t off, FarPtr p) {
    mem_ww(seg, off, far_off(p));
    mem_ww(seg, uint16_t(off + 2), far_seg(p));
}
// Through a far pointer.
inline uint8_t far_rb(FarPtr p) { return mem_rb(far_seg(p), far_off(p)); }
inline void far_wb(FarPtr p, uint8_t v) { mem_wb(far_seg(p), far_off(p), v); }
inline uint16_t far_rw(FarPtr p) { return mem_rw(far_seg(p), far_off(p)); }
inline void far_ww(FarPtr p, uint16_t v) { mem_ww(far_seg(p), far_off(p), v); }

// DGROUP accessors: DG:x.
inline uint8_t dg_rb(uint16_t off) { return mem_rb(MEM_DGROUP_SEG, off); }
inline void dg_wb(uint16_t off, uint8_t v) { mem_wb(MEM_DGROUP_SEG, off, v); }
inline uint16_t dg_rw(uint16_t off) { return mem_rw(MEM_DGROUP_SEG, off); }
inline void dg_ww(uint16_t off, uint16_t v) { mem_ww(MEM_DGROUP_SEG, off, v); }
inline int16_t dg_rs(uint16_t off) { return int16_t(dg_rw(off)); }
inline uint32_t dg_rd(uint16_t off) { return mem_rd(MEM_DGROUP_SEG, off); }
inline void dg_wd(uint16_t off, uint32_t v) { mem_wd(MEM_DGROUP_SEG, off, v); }
inline FarPtr dg_rfar(uint16_t off) { return mem_rfar(MEM_DGROUP_SEG, off); }
inline void dg_wfar(uint16_t off, FarPtr p) { mem_wfar(MEM_DGROUP_SEG, off, p); }
// A NUL-terminated text in DGROUP, copied out (at most cap-1 bytes, wrapping in the segment).
size_t dg_text(uint16_t off, char* out, size_t cap);

// Loads and checks VNEGA.EXE. On failure err holds one message, cut to err_size.
bool mem_load_exe(const char* path, char* err, size_t err_size);
// Loads from a buffer already in memory (the fuzz target and tests); path names it in messages.
bool mem_load_exe_bytes(const uint8_t* data, size_t size, const char* path, char* err, size_t err_size);
// The places of the build identity in DGROUP.
constexpr uint16_t DG_BUILD_DIGITS = 0x00DE;      // 20 ASCII digits, no NUL
constexpr uint16_t DG_ROAD_SHAPE_NAME = 0x08F5;   // 12 characters "ROADDATA.SHP", no NUL

// The identity check: "ROADDATA.SHP" at DG_ROAD_SHAPE_NAME and the build digits
// at DG_BUILD_DIGITS. expected_digits is a 20-digit string, or empty to accept any 20 ASCII digits.
bool mem_check_build(const char* expected_digits);
// The expected build digits of this build (the VN_BUILD_DIGITS setting), "" when unset.
const char* mem_build_digits();
