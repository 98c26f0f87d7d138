// Resource archives, the archive cache, buffers, random numbers, the 8-bit CRC
// and the fatal exit.
#include "platform/res.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/codec.h"
#include "platform/host.h"
#include "platform/timer.h"

namespace {

// Loads archives from the game's files into mem and hands out memory there. A loader first asks
// the cache table for the name; on a miss it opens the file, has cache_alloc reserve paragraphs,
// fills them and runs archive_relocate, after which res_find can return pointers from the
// directory. The cache grows up from DG_CACHE_NEXT and the buffers grow down from DG_BUF_TOP, so
// cache_alloc and buf_alloc check against the other's word. mem_init has to set both words first.
constexpr size_t NAME_MAX_CHARS = 79;          // longer names are cut for lookups
constexpr uint32_t PACKED_HEADER_BYTES = 16;

ResFatalHandler g_fatal_handler = nullptr;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The caller's name, cut to a sane length and NUL-terminated.
struct Name {
    char text[NAME_MAX_CHARS + 1] = {};
    explicit Name(const char* s) {
        const size_t n = s ? strnlen(s, NAME_MAX_CHARS) : 0;
        if (n) std::memcpy(text, s, n);
        text[n] = 0;
    }
};

// An entry is 12 name bytes, the size in paragraphs and the segment: entry 1 starts at 0x7D48, its
// size is at 0x7D54 and its segment at 0x7D56.
uint16_t entry_off(int i) { return uint16_t(DG_CACHE_TABLE + RES_CACHE_ENTRY_BYTES * i); }
uint16_t entry_size(int i) { return dg_rw(uint16_t(entry_off(i) + RES_CACHE_NAME_BYTES)); }
uint16_t entry_seg(int i) { return dg_rw(uint16_t(entry_off(i) + RES_CACHE_NAME_BYTES + 2)); }

void entry_clear(int i) {
    for (int k = 0; k < RES_CACHE_ENTRY_BYTES; ++k) dg_wb(uint16_t(entry_off(i) + k), 0);
}

bool entry_name_matches(int i, const char* name) {
    for (int k = 0; k < RES_CACHE_NAME_BYTES; ++k) {
        const char e = char(dg_rb(uint16_t(entry_off(i) + k)));
        if (name[k] == 0) return e == 0;
        if (e != name[k]) return false;
    }
    return true;   // all 12 characters equal
}

// Cache lookup: a hit gives segment:0000, a miss 0.
FarPtr cache_find(const char* name) {
    for (int i = 0; i < RES_CACHE_ENTRIES; ++i) {
        const uint16_t seg = entry_seg(i);
        // Used entries stand without gaps from entry 0, as cache_alloc fills the first free one
        // and evicts from the end, so the first zero segment ends the search.
        if (seg == 0) break;
        if (entry_name_matches(i, name)) return far_make(seg, 0);
    }
    return 0;
}

// Bytes of mem that an archive at seg may fill: its allocation, and never past mem.
uint32_t room_at(uint16_t seg, uint32_t paras) {
    const uint32_t base = uint32_t(seg) * 16u;
    const uint32_t alloc = paras * 16u;
    return base >= MEM_SIZE ? 0 : std::min(alloc, MEM_SIZE - base);
}

// Paragraphs for len bytes; more than a word can hold ends in the loader's message.
uint16_t paras_for(uint32_t len, uint16_t msg, const char* name) {
    // Rounds down and adds one, so at least one byte is left over: 32 bytes take 3 paragraphs, 33
    // also 3, and 0 takes 1.
    const uint32_t paras = len / 16u + 1u;
    if (paras > 0xFFFF) fatal_dg(msg, name);
    return uint16_t(paras);
}

File open_game_file(const char* name) {
    char* path = host_game_path(name, false);
    if (!path) return nullptr;
    File f(std::fopen(path, "rb"));
    host_free(path);
    return f;
}

size_t file_read(void* ctx, uint8_t* dst, size_t n) {
    return std::fread(dst, 1, n, static_cast<std::FILE*>(ctx));
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void append(char* out, size_t cap, size_t* n, const char* s, size_t len) {
    for (size_t i = 0; i < len && *n + 1 < cap; ++i) out[(*n)++] = s[i];
}

}  // namespace

void mem_init() {
    dg_ww(DG_CACHE_NEXT, RES_CACHE_BASE_SEG);
    dg_ww(DG_CACHE_BASE_COPY, RES_CACHE_BASE_SEG);
    dg_ww(DG_BUF_TOP, RES_BUF_TOP_SEG);
    dg_ww(DG_BUF_TOP_COPY, RES_BUF_TOP_SEG);
}

// Takes the first free entry and places the archive right behind the one before it, below the
// buffers. When that gap is too small, entries are evicted from the last one down, and the start
// moves back to the evicted archive's segment. Far pointers into evicted archives must no longer
// be used.
uint16_t cache_alloc(const char* name, uint16_t paras, uint16_t extra_paras) {
    const Name nm(name);
    int i = 0;
    while (i < RES_CACHE_ENTRIES && uint32_t(entry_seg(i)) + entry_size(i) != 0) ++i;
    uint16_t cand;
    if (i == RES_CACHE_ENTRIES) {
        i = RES_CACHE_ENTRIES - 1;                  // all in use: the last one is taken over
        cand = entry_seg(i);
        dg_ww(DG_CACHE_NEXT, cand);
    } else if (i == 0) {
        cand = dg_rw(DG_CACHE_NEXT);
    } else {
        cand = uint16_t(entry_seg(i - 1) + entry_size(i - 1));
    }
    // Summed in 32 bits, as two words can exceed 0xFFFF. From 0x2D00 to buffers at 0xA000 the gap
    // is 0x7300 paragraphs. The extra paragraphs only have to be free now: they are not recorded,
    // and the next archive may be placed in them.
    const uint32_t need = uint32_t(paras) + extra_paras;
    while (uint16_t(dg_rw(DG_BUF_TOP) - cand) < need) {
        entry_clear(i);
        if (i == 0) fatal_dg(DG_MSG_CACHE_FULL, nm.text);
        --i;
        cand = entry_seg(i);
    }
    entry_clear(i);
    for (int k = 0; k < RES_CACHE_NAME_BYTES; ++k) {
        dg_wb(uint16_t(entry_off(i) + k), uint8_t(nm.text[k]));
        if (nm.text[k] == 0) break;
    }
    dg_ww(uint16_t(entry_off(i) + RES_CACHE_NAME_BYTES), paras);
    dg_ww(uint16_t(entry_off(i) + RES_CACHE_NAME_BYTES + 2), cand);
    dg_ww(DG_CACHE_NEXT, uint16_t(cand + paras));
    return cand;
}

// The file starts with its length as a 32-bit little-endian value, which stays part of the archive
// in memory. A cache hit returns without touching the file or checking extra_paras.
FarPtr load_raw_archive(const char* name, uint16_t extra_paras) {
    const Name nm(name);
    if (FarPtr hit = cache_find(nm.text)) return hit;
    File f = open_game_file(nm.text);
    uint8_t len_bytes[4];
    if (!f || std::fread(len_bytes, 1, 4, f.get()) != 4) fatal_dg(DG_MSG_RAW_LOAD, nm.text);
    const uint32_t len = le32(len_bytes);
    const uint16_t paras = paras_for(len, DG_MSG_RAW_LOAD, nm.text);
    const uint16_t seg = cache_alloc(nm.text, paras, extra_paras);
    const uint32_t room = room_at(seg, paras);

    // Read again from the start, in 16 KiB pieces, never past the file's end.
    if (std::fseek(f.get(), 0, SEEK_SET) != 0) fatal_dg(DG_MSG_RAW_LOAD, nm.text);
    uint8_t* dst = mem + uint32_t(seg) * 16u;
    uint32_t done = 0;
    const uint32_t want = std::min(len, room);
    while (done < want) {
        const size_t piece = std::min<size_t>(RES_RAW_PIECE_BYTES, want - done);
        const size_t got = std::fread(dst + done, 1, piece, f.get());
        if (std::ferror(f.get())) fatal_dg(DG_MSG_RAW_LOAD, nm.text);
        done += uint32_t(got);
        if (got < piece) break;                     // the file ends here
    }
    f.reset();
    const FarPtr archive = far_make(seg, 0);
    archive_relocate(archive, room);
    return archive;
}

// Works like load_raw_archive, but a 16-byte header gives the packed length at 4, the unpacked
// length at 8 and the method at 12. Space is reserved by the unpacked length, and the data is
// unpacked straight into it.
FarPtr load_archive(const char* name, uint16_t extra_paras) {
    const Name nm(name);
    if (FarPtr hit = cache_find(nm.text)) return hit;
    File f = open_game_file(nm.text);
    uint8_t header[PACKED_HEADER_BYTES];
    if (!f || std::fread(header, 1, sizeof header, f.get()) != sizeof header)
        fatal_dg(DG_MSG_PACKED_OPEN, nm.text);
    const uint32_t packed_len = le32(header + 4);
    const uint32_t unpacked_len = le32(header + 8);
    const uint16_t method = uint16_t(header[12] | header[13] << 8);

    const uint16_t paras = paras_for(unpacked_len, DG_MSG_PACKED_OPEN, nm.text);
    const uint16_t seg = cache_alloc(nm.text, paras, extra_paras);
    const uint32_t room = room_at(seg, paras);

    uint8_t masks[9];
    for (int k = 0; k < 9; ++k) masks[k] = dg_rb(uint16_t(DG_LZW_MASKS + k));
    const CodecPolicy policy = codec_policy_dos(masks);
    CodecSink sink;
    sink.data = mem + uint32_t(seg) * 16u;
    sink.capacity = std::min(unpacked_len, room);
    CodecInput input(file_read, f.get(), packed_len);
    const CodecResult r = codec_unpack(method, input, sink, policy);
    f.reset();

    switch (r.status) {
    case CodecStatus::ok: break;
    case CodecStatus::bad_method: fatal_dg(DG_MSG_BAD_METHOD, r.detail);
    case CodecStatus::bad_node_count: fatal_dg(DG_MSG_SQ_NODES);
    case CodecStatus::bad_code_width: fatal_dg(DG_MSG_CR_WIDTH, r.detail);
    case CodecStatus::empty_crunch: fatal_dg(DG_MSG_CR_EMPTY);
    }
    if (sink.count != unpacked_len) fatal_dg(DG_MSG_BAD_COUNT, sink.count);
    const FarPtr archive = far_make(seg, 0);
    archive_relocate(archive, room);
    return archive;
}

// The directory holds a count word at 4, n names of 4 bytes from 6, then n 32-bit offsets counted
// from the data behind them. With n = 2 the offsets are at 14 and 18 and the data starts at 22.
// For an archive at 0x2D00:0000, offset 0 becomes linear 0x2D016, stored as 0x2D01:0006. It must
// run once per load: a second pass would take the finished pointers for offsets.
void archive_relocate(FarPtr archive, uint32_t room_bytes) {
    const uint16_t seg = far_seg(archive);
    const uint16_t off = far_off(archive);
    const uint32_t n = mem_rw(seg, uint16_t(off + 4));
    const uint16_t data_start = uint16_t(6 + 8 * n);
    const uint32_t reach = std::min<uint32_t>(room_bytes, 0x10000u - off);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t rel = 6 + 4 * n + 4 * i;
        if (rel + 4 > reach) break;                 // past the allocation: left alone
        const uint16_t slot = uint16_t(off + rel);
        const uint64_t a = uint64_t(seg) * 16u + off + data_start + mem_rd(seg, slot);
        mem_wfar(seg, slot, far_make(uint16_t(a >> 4), uint16_t(a & 15)));
    }
}

// Searches the names in order, so the first of two equal ones wins. With n = 2, entry 1 has its
// name at 10 and its pointer at 18. The archive must have been relocated, as the slot is returned
// unchanged.
FarPtr res_find(FarPtr archive, const char* wanted) {
    // A short name is padded with spaces in a copy of our own, never in the
    // caller's text (a name at the end of a list has no room after it).
    char name[5] = {' ', ' ', ' ', ' ', 0};
    std::memcpy(name, wanted, strnlen(wanted, 4));
    const uint16_t seg = far_seg(archive);
    const uint16_t off = far_off(archive);
    const uint16_t n = mem_rw(seg, uint16_t(off + 4));
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t at = uint16_t(off + 6 + 4 * i);
        bool match = true;
        for (int k = 0; k < 4; ++k) {
            const char a = char(mem_rb(seg, uint16_t(at + k)));
            if (a != name[k]) {
                // A stored name may end in a NUL where the wanted one has its padding, and what
                // follows that NUL is not compared.
                match = a == 0 && name[k] == ' ';
                break;
            }
        }
        if (match) return mem_rfar(seg, uint16_t(off + 6 + 4 * uint32_t(n) + 4 * i));
    }
    fatal_dg(DG_MSG_RES_NOT_FOUND, name);
}

// The names stand 4 characters apart without separators: "ABCDEF" asks for "ABCD" and then "EF".
// The pointers go to dest in the same order, 4 bytes each, with no end mark.
void res_find_list(FarPtr archive, const char* names, uint16_t dest_seg, uint16_t dest_off) {
    for (uint32_t i = 0;; ++i) {
        const char* at = names + 4 * i;
        if (at[0] == 0) return;
        char one[5] = {};
        const size_t len = strnlen(at, 4);
        std::memcpy(one, at, len);
        mem_wfar(dest_seg, uint16_t(dest_off + 4 * i), res_find(archive, one));
        if (len < 4) return;                        // the list ended inside this name
    }
}

// Takes the first free slot and moves the top down: 0x0FA0 paragraphs (64000 bytes) below 0xA000
// give segment 0x9060. Nothing is written before the check against the cache.
uint16_t buf_alloc(uint16_t paras) {
    for (int i = 0; i < RES_BUF_SLOTS; ++i) {
        const uint16_t slot = uint16_t(DG_BUF_SLOTS + 4 * i);
        if (dg_rw(slot) != 0) continue;
        const uint16_t seg = uint16_t(dg_rw(DG_BUF_TOP) - paras);
        if (dg_rw(DG_CACHE_NEXT) >= seg) fatal_dg(DG_MSG_BUF_MEETS_CACHE);
        dg_ww(DG_BUF_TOP, seg);
        dg_ww(slot, seg);
        dg_ww(uint16_t(slot + 2), paras);
        return seg;
    }
    fatal_dg(DG_MSG_NO_BUF_SLOT);
}

void buf_free(uint16_t seg) {
    for (int i = 0; i < RES_BUF_SLOTS; ++i) {
        const uint16_t slot = uint16_t(DG_BUF_SLOTS + 4 * i);
        if (dg_rw(slot) != seg) continue;
        const uint16_t end = uint16_t(seg + dg_rw(uint16_t(slot + 2)));
        // The top only rises here. With 0x1000 paragraphs each at 0x9000 and 0x8000, freeing the
        // upper buffer sets it to 0xA000, and freeing the lower one then leaves it there. Free the
        // newest buffer first, so that no buf_alloc in between is given memory still in use.
        if (end >= dg_rw(DG_BUF_TOP)) dg_ww(DG_BUF_TOP, end);
        dg_ww(slot, 0);
        dg_ww(uint16_t(slot + 2), 0);
        return;
    }
    fatal_dg(DG_MSG_BUF_NOT_FOUND);
}

// Without a final XOR, the result can be passed as initial to go on with more bytes. One byte 0x01
// from 0 gives 0x64.
uint8_t crc8_b8(const uint8_t* bytes, size_t len, uint8_t initial) {
    uint8_t crc = initial;
    // There is no byte to take when the length is 0: the CRC stays as it was.
    if (len == 0) return crc;
    int left = int16_t(uint16_t(len));      // a signed word: negatives take one byte
    size_t i = 0;
    do {
        crc ^= bytes[i++];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0xB8) : uint8_t(crc >> 1);
    } while (--left > 0);
    return crc;
}

// Each table byte is a shift register: it moves left and takes its old top bit, inverted, at the
// bottom. 0x7F gives 0xFF; 0x80 gives 0x100, of which 0x00 is stored. The counter's low byte walks
// down the table, once through in 256 calls.
uint16_t rand8() {
    const uint16_t counter = uint16_t(dg_rw(DG_RAND8_COUNTER) - 1);
    dg_ww(DG_RAND8_COUNTER, counter);
    const uint16_t at = uint16_t(DG_RAND8_TABLE + (counter & 0xFF));
    const uint8_t b = dg_rb(at);
    const uint16_t r = uint16_t(b * 2 + (b < 0x80 ? 1 : 0));
    dg_wb(at, uint8_t(r));
    return r;
}

// A linear congruential generator modulo 2^32 that returns bits 16 to 30 of the new seed: a seed
// of 1 becomes 2745024 and gives 41.
uint16_t crt_rand() {
    const uint32_t seed = dg_rd(DG_CRT_SEED) * 214013u + 2531011u;
    dg_wd(DG_CRT_SEED, seed);
    return uint16_t((seed >> 16) & 0x7FFF);
}

// The type of arg decides over the conversion: a text prints as text under %d, and a number in
// decimal under %s. A cap of 0 writes nothing, not even the NUL; otherwise the output is cut to
// cap - 1 characters.
size_t fatal_format(char* out, size_t cap, const char* fmt, const FatalArg& arg) {
    if (cap == 0) return 0;
    size_t n = 0;
    bool used = false;
    char num[32];
    for (size_t i = 0; fmt[i] != 0 && n + 1 < cap;) {
        if (fmt[i] != '%') {
            out[n++] = fmt[i++];
            continue;
        }
        if (fmt[i + 1] == '%') {
            out[n++] = '%';
            i += 2;
            continue;
        }
        // The sequence: '%', an optional 'l' before d or u, and the conversion.
        size_t seq = fmt[i + 1] == 0 ? 1 : 2;
        char conv = fmt[i + 1];
        if (conv == 'l' && (fmt[i + 2] == 'd' || fmt[i + 2] == 'u')) {
            conv = fmt[i + 2];
            seq = 3;
        }
        const bool known = conv == 's' || conv == 'd' || conv == 'i' || conv == 'u' ||
                           conv == 'x' || conv == 'X' || conv == 'c';
        // An unknown sequence counts as two characters, so "%5d" prints "%5" and then "d" as plain
        // text. A lone '%' at the end counts as one, which keeps the NUL from being skipped.
        if (!known || used || !arg.present) {
            // Not ours to interpret: printed as it stands.
            append(out, cap, &n, fmt + i, seq);
            i += seq;
            continue;
        }
        used = true;
        i += seq;
        const char* text = arg.text ? arg.text : "(null)";
        if (arg.is_text && conv != 'c') {
            append(out, cap, &n, text, strnlen(text, RES_FATAL_MAX_CHARS));
            continue;
        }
        const long long v = arg.is_text ? (unsigned char)text[0] : arg.number;
        int len = 0;
        switch (conv) {
        case 's':
        case 'd':
        case 'i': len = std::snprintf(num, sizeof num, "%lld", v); break;
        case 'u':
            len = v < 0 ? std::snprintf(num, sizeof num, "%" PRIu32, uint32_t(v))
                        : std::snprintf(num, sizeof num, "%llu", (unsigned long long)v);
            break;
        case 'x': len = std::snprintf(num, sizeof num, "%llx", (unsigned long long)v & 0xFFFFFFFFull); break;
        case 'X': len = std::snprintf(num, sizeof num, "%llX", (unsigned long long)v & 0xFFFFFFFFull); break;
        case 'c': num[0] = char(v); len = 1; break;
        default: break;
        }
        append(out, cap, &n, num, size_t(len));
    }
    out[n] = 0;
    return n;
}

void res_set_fatal_handler(ResFatalHandler fn) { g_fatal_handler = fn; }

// The text lives in this frame, so a handler that throws must copy it; one that returns is
// followed by host_fatal.
void fatal(const char* fmt, FatalArg arg) {
    char text[RES_FATAL_MAX_CHARS + 1];
    fatal_format(text, sizeof text, fmt ? fmt : "", arg);
    timer_restore();
    if (g_fatal_handler) g_fatal_handler(text);
    host_fatal("%s", text);
}

void fatal_dg(uint16_t fmt_off, FatalArg arg) {
    char fmt[RES_FATAL_MAX_CHARS + 1];
    dg_text(fmt_off, fmt, sizeof fmt);
    fatal(fmt, arg);
}
