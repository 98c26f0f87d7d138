// The emulated DOS memory and the loader of VNEGA.EXE.
//
// The loader does what DOS did with the file: it reads the MZ header, undoes
// the EXEPACK packing (the run-length packer that DOS linkers applied; the
// packed data is unpacked in place, from its end backwards), relocates the
// module for load segment 0x1000 and checks the build. Everything in the file
// is treated as hostile: each read is bounds-checked against what is there.
#include "platform/mem.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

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

namespace {

constexpr uint16_t MZ_SIGNATURE = 0x5A4D;         // "MZ"
constexpr uint16_t EXEPACK_SIGNATURE = 0x4252;    // "RB"
constexpr char EXEPACK_TEXT[] = "Packed file is corrupt";
constexpr size_t EXEPACK_TEXT_LEN = sizeof EXEPACK_TEXT - 1;   // 22
constexpr int EXEPACK_SECTIONS = 16;
// The EXEPACK commands: the last byte of each, read backwards. The low bit marks
// the last command; the rest selects the kind. Both carry a 16-bit length.
constexpr uint8_t EXEPACK_CMD_FILL = 0xB0;   // a run of one byte (the byte before the length)
constexpr uint8_t EXEPACK_CMD_COPY = 0xB2;   // that many bytes copied verbatim
constexpr uint8_t EXEPACK_CMD_LAST = 0x01;   // end bit

constexpr size_t BUILD_DIGITS_LEN = 20;
constexpr char ROAD_SHAPE_NAME[] = "ROADDATA.SHP";

struct Reloc {
    uint16_t seg = 0;
    uint16_t off = 0;
};

void set_err(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void set_err(char* buf, size_t size, const char* fmt, ...) {
    if (!buf || size == 0) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
}

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Unpacks the EXEPACK stream in buf in place. r is the packed length, w the
// destination length; both are within buf. False when the stream is corrupt.
bool exepack_unpack(uint8_t* buf, int64_t r, int64_t w) {
    // Padding 0xFF is skipped before the first command.
    while (r > 0 && buf[r - 1] == 0xFF) --r;
    if (r == 0) return false;
    while (r > 2) {
        const uint8_t cmd = buf[r - 1];
        const int64_t len = rd16(buf + r - 3);
        switch (cmd & uint8_t(~EXEPACK_CMD_LAST)) {
        case EXEPACK_CMD_FILL: {
            if (!(r - 3 > 0) || len > w) return false;
            const uint8_t fill = buf[r - 4];   // read before the write may cover it
            r -= 4;
            w -= len;
            std::memset(buf + w, fill, size_t(len));
            break;
        }
        case EXEPACK_CMD_COPY:
            if (len > r - 3 || len > w) return false;
            r = r - 3 - len;
            w -= len;
            std::memmove(buf + w, buf + r, size_t(len));
            break;
        default:
            return false;
        }
        if (cmd & EXEPACK_CMD_LAST) return true;
    }
    return false;   // ran out of data before the last command
}

bool load(const uint8_t* data, size_t size, const char* path, char* err, size_t err_size) {
    // The MZ signature.
    if (size <= 27 || rd16(data) != MZ_SIGNATURE) {
        set_err(err, err_size, "%s is not a DOS executable", path);
        return false;
    }

    // Image and header sizes. The arithmetic is signed: a last page above
    // 512 bytes grows the image, and anything is cut to the file's size.
    const uint16_t last_page = rd16(data + 0x02);
    const uint16_t pages = rd16(data + 0x04);
    const uint16_t reloc_count = rd16(data + 0x06);
    const uint16_t header_paras = rd16(data + 0x08);
    const uint16_t init_cs = rd16(data + 0x16);
    const uint16_t reloc_table = rd16(data + 0x18);

    int32_t image = int32_t(pages) * 512;
    if (last_page != 0) image -= 512 - int32_t(last_page);
    if (int64_t(image) > int64_t(size)) image = int32_t(size);   // the file is the smaller
    const int32_t header = int32_t(header_paras) * 16;
    if (header >= image) {
        set_err(err, err_size, "%s: bad MZ header", path);
        return false;
    }
    const uint8_t* module = data + header;
    int64_t n = image - header;

    std::vector<Reloc> relocs;
    std::vector<uint8_t> unpacked;

    // An EXEPACK header at the initial code segment, long or short form.
    const int64_t e = int64_t(init_cs) * 16;
    bool packed = false;
    uint16_t skip_len = 1;
    if (n >= e + 18) {
        const uint8_t* h = module + e;
        if (rd16(h + 16) == EXEPACK_SIGNATURE) {
            packed = true;
            skip_len = rd16(h + 14);
        } else if (rd16(h + 14) == EXEPACK_SIGNATURE) {
            packed = true;
        }
    }

    if (packed) {
        const uint8_t* h = module + e;
        const int64_t exepack_size = rd16(h + 6);
        const int64_t dest_len = int64_t(rd16(h + 12)) * 16;

        // The EXEPACK block and the text that ends its unpacker.
        const int64_t block_len = std::min(exepack_size, n - e);
        const uint8_t* block_end = h + block_len;
        const uint8_t* text = block_end;
        if (block_len > 21)
            text = std::search(h, block_end, EXEPACK_TEXT, EXEPACK_TEXT + EXEPACK_TEXT_LEN);
        if (text == block_end) {
            set_err(err, err_size, "EXEPACK relocation table not found");
            return false;
        }

        // Sixteen sections of (count, offsets); section i is segment i*0x1000.
        const uint8_t* p = text + EXEPACK_TEXT_LEN;
        for (int i = 0; i < EXEPACK_SECTIONS; ++i) {
            if (block_end - p < 2) {
                set_err(err, err_size, "EXEPACK relocation table truncated");
                return false;
            }
            const size_t count = rd16(p);
            p += 2;
            if (size_t(block_end - p) < count * 2) {
                set_err(err, err_size, "EXEPACK relocation table truncated");
                return false;
            }
            try {
                relocs.reserve(relocs.size() + count);
            } catch (const std::bad_alloc&) {
                set_err(err, err_size, "out of memory");
                return false;
            }
            for (size_t k = 0; k < count; ++k, p += 2)
                relocs.push_back({uint16_t(i * 0x1000), rd16(p)});
        }

        // The packed data; it must lie inside the module.
        const int64_t packed_len = e - (int64_t(skip_len) - 1) * 16;
        if (packed_len <= 0 || packed_len > n) {
            set_err(err, err_size, "EXEPACK data is corrupt");
            return false;
        }
        try {
            unpacked.assign(size_t(std::max(packed_len, dest_len)), 0);
        } catch (const std::bad_alloc&) {
            set_err(err, err_size, "out of memory");
            return false;
        }
        std::memcpy(unpacked.data(), module, size_t(packed_len));

        // Unpack backwards, in place.
        if (!exepack_unpack(unpacked.data(), packed_len, dest_len)) {
            set_err(err, err_size, "EXEPACK data is corrupt");
            return false;
        }
        module = unpacked.data();
        n = dest_len;
    } else {
        // The MZ relocation table; a table cut by the end of the file is
        // used as far as it goes.
        size_t at = reloc_table;
        for (uint32_t k = 0; k < reloc_count && at + 4 <= size; ++k, at += 4)
            relocs.push_back({rd16(data + at + 2), rd16(data + at)});
    }

    // The module must end inside DGROUP.
    if (0x10000 + n > int64_t(MEM_DGROUP_END)) {
        set_err(err, err_size, "%s: load image too large", path);
        return false;
    }

    // Copy and relocate.
    std::memset(mem, 0, sizeof mem);
    std::memcpy(mem + 0x10000, module, size_t(n));
    for (const Reloc& rl : relocs) {
        const int64_t a = int64_t(rl.seg) * 16 + rl.off;
        if (a + 2 > n) continue;
        uint8_t* p = mem + 0x10000 + a;
        const uint16_t v = uint16_t(rd16(p) + MEM_LOAD_SEG);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
    mem_image_size = uint32_t(n);

    // Check the build.
    if (!mem_check_build(mem_build_digits())) {
        set_err(err, err_size, "%s is not the expected VNEGA.EXE (EGA build of Vantora 1987)", path);
        return false;
    }
    return true;
}

}   // namespace

bool mem_load_exe_bytes(const uint8_t* data, size_t size, const char* path, char* err,
                        size_t err_size) {
    if (!data) size = 0;
    return load(data, size, path, err, err_size);
}

bool mem_load_exe(const char* path, char* err, size_t err_size) {
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        set_err(err, err_size, "cannot read %s: %s", path, std::strerror(errno));
        return false;
    }
    int read_errno = 0;
    try {
        uint8_t chunk[65536];
        for (;;) {
            const size_t got = std::fread(chunk, 1, sizeof chunk, f);
            data.insert(data.end(), chunk, chunk + got);
            if (got < sizeof chunk) {
                if (std::ferror(f)) read_errno = errno ? errno : EIO;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        read_errno = ENOMEM;
    }
    std::fclose(f);
    if (read_errno) {
        set_err(err, err_size, "cannot read %s: %s", path, std::strerror(read_errno));
        return false;
    }
    return load(data.data(), data.size(), path, err, err_size);
}

bool mem_check_build(const char* expected_digits) {
    if (std::memcmp(mem + MEM_DGROUP_BASE + DG_ROAD_SHAPE_NAME, ROAD_SHAPE_NAME,
                    sizeof ROAD_SHAPE_NAME - 1) != 0)
        return false;
    const uint8_t* digits = mem + MEM_DGROUP_BASE + DG_BUILD_DIGITS;
    if (!expected_digits || !*expected_digits) {
        for (size_t i = 0; i < BUILD_DIGITS_LEN; ++i)
            if (digits[i] < '0' || digits[i] > '9') return false;
        return true;
    }
    return std::strlen(expected_digits) == BUILD_DIGITS_LEN &&
           std::memcmp(digits, expected_digits, BUILD_DIGITS_LEN) == 0;
}
