// The DOS game's resource manager over mem: archives cached above segment
// 0x2D00, off-screen buffers taken downwards from segment 0xA000, resources
// found by 4-character names, the two random generators, the 8-bit CRC and
// fatal, the game's fatal-error exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/mem.h"

// DGROUP places of the resource manager.
constexpr uint16_t DG_CACHE_NEXT = 0x7B24;
constexpr uint16_t DG_CACHE_BASE_COPY = 0x7B14;
constexpr uint16_t DG_BUF_TOP = 0x7F18;
constexpr uint16_t DG_BUF_TOP_COPY = 0x7D36;
constexpr uint16_t DG_CACHE_TABLE = 0x7D38;
constexpr uint16_t DG_BUF_SLOTS = 0x7F1E;
constexpr uint16_t DG_RAND8_COUNTER = 0x6520;
constexpr uint16_t DG_RAND8_TABLE = 0x6522;
constexpr uint16_t DG_CRT_SEED = 0x707A;
constexpr uint16_t DG_LZW_MASKS = 0x6998;
// The names the game's flow hands to the loaders: the sound archive and its four
// tunes, each a 4-character name and a NUL, one after the other.
constexpr uint16_t DG_SOUND_ARCHIVE_NAME = 0x0045;   // text, up to 10 bytes with the NUL
constexpr uint16_t DG_RESULTS_TUNE_NAME = 0x004F;    // 5 bytes
constexpr uint16_t DG_INTRO_TUNE_NAME = 0x0054;      // 5 bytes
constexpr uint16_t DG_CARS_TUNE_NAME = 0x0059;       // 5 bytes: the car selection
constexpr uint16_t DG_NAME_TUNE_NAME = 0x005E;       // 5 bytes: the name entry
constexpr uint16_t RES_TUNE_NAME_SIZE = 5;
// The game's own message texts used by fatal.
constexpr uint16_t DG_MSG_RES_NOT_FOUND = 0x63CE;   // format, the padded name
constexpr uint16_t DG_MSG_RAW_LOAD = 0x6510;        // format, the archive name
constexpr uint16_t DG_MSG_PACKED_OPEN = 0x693A;     // format, the archive name
constexpr uint16_t DG_MSG_BAD_METHOD = 0x696A;      // format, the method
constexpr uint16_t DG_MSG_BAD_COUNT = 0x6980;       // format, the bytes produced
constexpr uint16_t DG_MSG_SQ_NODES = 0x69A6;        // text
constexpr uint16_t DG_MSG_CR_WIDTH = 0x69E3;        // format, the width byte or -1
constexpr uint16_t DG_MSG_CR_EMPTY = 0x6A07;        // text
constexpr uint16_t DG_MSG_CACHE_FULL = 0x6A5C;      // format, the archive name
constexpr uint16_t DG_MSG_NO_BUF_SLOT = 0x6A78;     // text
constexpr uint16_t DG_MSG_BUF_MEETS_CACHE = 0x6A8E; // text
constexpr uint16_t DG_MSG_BUF_NOT_FOUND = 0x6AA4;   // text

constexpr uint16_t RES_CACHE_BASE_SEG = 0x2D00;
constexpr uint16_t RES_BUF_TOP_SEG = 0xA000;
constexpr int RES_CACHE_ENTRIES = 30;
constexpr int RES_CACHE_ENTRY_BYTES = 16;
constexpr int RES_CACHE_NAME_BYTES = 12;
constexpr int RES_BUF_SLOTS = 8;
constexpr size_t RES_RAW_PIECE_BYTES = 16384;
constexpr size_t RES_FATAL_MAX_CHARS = 511;

void mem_init();
// Names are NUL-terminated texts (the callers pass the game's strings).
FarPtr load_raw_archive(const char* name, uint16_t extra_paras);
FarPtr load_archive(const char* name, uint16_t extra_paras);
// Turns the directory's offsets into normalised far pointers. Slots that lie
// past room_bytes from the archive's start (a directory longer than its
// allocation) are left alone.
void archive_relocate(FarPtr archive, uint32_t room_bytes);
// name: 4 characters, may be shorter (looked up padded with spaces; the caller's
// text is left as it is).
FarPtr res_find(FarPtr archive, const char* name);
void res_find_list(FarPtr archive, const char* names, uint16_t dest_seg, uint16_t dest_off);
uint16_t cache_alloc(const char* name, uint16_t paras, uint16_t extra_paras);
uint16_t buf_alloc(uint16_t paras);
void buf_free(uint16_t seg);
// The 8-bit CRC (reflected polynomial 0xB8, no final XOR) of len bytes. The
// length counts as a signed word: one of 0x8000 or more takes one byte. A length
// of 0 takes none (bytes may be null) and gives initial.
uint8_t crc8_b8(const uint8_t* bytes, size_t len, uint8_t initial);
// The next value of the table generator: 9 bits, the low 8 being the byte stored back.
uint16_t rand8();
uint16_t crt_rand();

// The one argument of a fatal message: a text or a number. The formatter takes
// its conversions from the game image, so it never trusts them for the type.
struct FatalArg {
    bool present = false;
    bool is_text = false;
    const char* text = nullptr;
    long long number = 0;

    FatalArg() = default;
    FatalArg(const char* t) : present(true), is_text(true), text(t) {}
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    FatalArg(T n) : present(true), number(static_cast<long long>(n)) {}
};

// Formats with our own formatter: the one argument replaces the first of
// %s %d %i %u %x %X %c %ld %lu, "%%" prints '%', and every other '%' sequence
// (and a second conversion) is printed as it stands. At most 511 characters.
size_t fatal_format(char* out, size_t cap, const char* fmt, const FatalArg& arg);

// The game's fatal exit: formats the message, restores the timer and speaker,
// and ends through host_fatal (status 3).
[[noreturn]] void fatal(const char* fmt, FatalArg arg = FatalArg());
// fatal with the format read from DGROUP at fmt_off.
[[noreturn]] void fatal_dg(uint16_t fmt_off, FatalArg arg = FatalArg());

// Tests and fuzz targets: a handler that receives the final message instead of
// host_fatal. It must not return (it may throw). Null restores host_fatal.
using ResFatalHandler = void (*)(const char* text);
void res_set_fatal_handler(ResFatalHandler fn);
