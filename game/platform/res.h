// The DOS game's resource manager over mem: archives cached above segment
// 0x2D00, off-screen buffers taken downwards from segment 0xA000, resources
// found by 4-character names, the two random generators, the 8-bit CRC and
// fatal, the game's fatal-error exit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mem.h"

void mem_init();
// Names are NUL-terminated texts (the callers pass the game's strings).
FarPtr load_raw_archive(const char* name, uint16_t extra_paras);
FarPtr load_archive(const char* name, uint16_t extra_paras);
// name: 4 characters, may be shorter; a shorter name is padded with spaces in place,
// so the buffer must hold 5 bytes.
FarPtr res_find(FarPtr archive, char* name);
void res_find_list(FarPtr archive, const char* names, uint16_t dest_seg, uint16_t dest_off);
uint16_t cache_alloc(const char* name, uint16_t paras, uint16_t extra_paras);
uint16_t buf_alloc(uint16_t paras);
void buf_free(uint16_t seg);
uint8_t crc8_b8(const uint8_t* bytes, size_t len, uint8_t initial);
uint8_t rand8();
uint16_t crt_rand();
// The game's fatal exit: the format is one of the game's own message texts.
[[noreturn]] void fatal(const char* fmt, ...);
// fatal with the format read from DGROUP at fmt_off.
[[noreturn]] void fatal_dg(uint16_t fmt_off, ...);
