// The EXE writer: plain MZ, or EXEPACK in the long or the short header form.
//
// The EXEPACK loader unpacks in place and backwards: it reads commands from
// the end of the packed data and writes the module from its end down, into the
// same buffer. A command must therefore never write over packed bytes that are
// still to be read. The writer keeps that balance: with the module split into
// segments (fill runs and copy stretches) and S_k the running sum of
// (output length - encoded length) over the segments before k, the segments
// before k0 (the last index of the minimum of S) stay a verbatim prefix at the
// start of the packed data, where the loader leaves them alone, and only the
// segments from k0 on are encoded. Then the write position never passes below
// the read position, and the command of segment k0 is the last one executed.
#include "kit/kit.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t KIT_EXEPACK_SIGNATURE = 0x4252;   // "RB"
constexpr char KIT_EXEPACK_TEXT[] = "Packed file is corrupt";
constexpr size_t MIN_FILL_RUN = 8;                   // shorter runs stay in a copy
constexpr size_t MAX_COMMAND_LEN = 0xFFFF;
// The commands (their last byte): a fill run, a verbatim copy, the end bit, and
// a kind the unpacker does not know.
constexpr uint8_t KIT_EXEPACK_FILL = 0xB0;
constexpr uint8_t KIT_EXEPACK_COPY = 0xB2;
constexpr uint8_t KIT_EXEPACK_LAST = 0x01;
constexpr uint8_t KIT_EXEPACK_BAD = 0xB4;

struct Segment {
    bool fill = false;
    size_t start = 0;
    size_t len = 0;
    size_t encoded() const { return fill ? 4 : len + 3; }
};

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void push16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

std::vector<Segment> split(const std::vector<uint8_t>& m) {
    std::vector<Segment> segs;
    // Segments of one kind over [from, end), none longer than a command can say.
    auto add = [&](bool fill, size_t from, size_t end) {
        for (size_t at = from; at < end;) {
            const size_t len = std::min(end - at, MAX_COMMAND_LEN);
            segs.push_back({fill, at, len});
            at += len;
        }
    };
    size_t copy_start = 0;
    size_t i = 0;
    while (i < m.size()) {
        size_t run = 1;
        while (i + run < m.size() && m[i + run] == m[i]) ++run;
        if (run < MIN_FILL_RUN) {
            i += run;
            continue;
        }
        add(false, copy_start, i);
        add(true, i, i + run);
        i += run;
        copy_start = i;
    }
    add(false, copy_start, m.size());
    return segs;
}

// The packed data (padded with 0xFF to whole paragraphs) and the length of the
// verbatim prefix.
std::vector<uint8_t> pack(const std::vector<uint8_t>& m, const KitExeOptions& opt,
                          size_t* prefix_len) {
    std::vector<Segment> segs = split(m);
    // k0: the last index of the minimum of S.
    size_t k0 = 0;
    int64_t s = 0, s_min = 0;
    for (size_t k = 0; k < segs.size(); ++k) {
        s += int64_t(segs[k].len) - int64_t(segs[k].encoded());
        if (s <= s_min) {
            s_min = s;
            k0 = k + 1;
        }
    }
    // Nothing worth packing: a copy of nothing carries the end bit.
    if (k0 == segs.size()) segs.push_back({false, m.size(), 0});

    *prefix_len = segs[k0].start;
    std::vector<uint8_t> out(m.begin(), m.begin() + std::ptrdiff_t(segs[k0].start));
    for (size_t k = k0; k < segs.size(); ++k) {
        const Segment& sg = segs[k];
        uint8_t cmd = sg.fill ? KIT_EXEPACK_FILL : KIT_EXEPACK_COPY;
        if (sg.fill)
            out.push_back(m[sg.start]);
        else
            out.insert(out.end(), m.begin() + std::ptrdiff_t(sg.start),
                       m.begin() + std::ptrdiff_t(sg.start + sg.len));
        push16(out, uint32_t(sg.len));
        if (k == k0) {
            if (!opt.fault_no_end_bit) cmd |= KIT_EXEPACK_LAST;
            if (opt.fault_bad_opcode) cmd = KIT_EXEPACK_BAD | KIT_EXEPACK_LAST;
        }
        out.push_back(cmd);
    }
    while (out.size() % 16) out.push_back(0xFF);
    return out;
}

std::vector<uint8_t> mz_header(size_t header_paras, size_t module_len, uint32_t reloc_count,
                               uint32_t init_cs, uint32_t min_alloc) {
    std::vector<uint8_t> h(header_paras * 16, 0);
    const size_t total = h.size() + module_len;
    put16(h, 0x00, 0x5A4D);
    put16(h, 0x02, uint32_t(total % 512));
    put16(h, 0x04, uint32_t((total + 511) / 512));
    put16(h, 0x06, reloc_count);
    put16(h, 0x08, uint32_t(header_paras));
    put16(h, 0x0A, min_alloc);
    put16(h, 0x0C, 0xFFFF);          // max alloc
    put16(h, 0x16, init_cs);
    put16(h, 0x18, 0x1C);            // relocation table
    return h;
}

std::vector<uint8_t> build_plain(const std::vector<uint8_t>& m,
                                 const std::vector<uint32_t>& relocs) {
    // The loader looks for an EXEPACK header at CS:0; if the module happens to
    // hold its signature there, the entry segment is put past the module.
    uint32_t cs = 0;
    if (m.size() >= 18 && (m[14] | (m[15] << 8)) == KIT_EXEPACK_SIGNATURE) cs = uint32_t(m.size() / 16);
    if (m.size() >= 18 && (m[16] | (m[17] << 8)) == KIT_EXEPACK_SIGNATURE) cs = uint32_t(m.size() / 16);
    const size_t header_paras = (0x1C + relocs.size() * 4 + 15) / 16;
    std::vector<uint8_t> out = mz_header(header_paras, m.size(), uint32_t(relocs.size()), cs, 0);
    for (size_t i = 0; i < relocs.size(); ++i) {
        put16(out, 0x1C + i * 4, relocs[i] & 0xF);
        put16(out, 0x1C + i * 4 + 2, relocs[i] >> 4);
    }
    out.insert(out.end(), m.begin(), m.end());
    return out;
}

std::vector<uint8_t> build_exepack(const std::vector<uint8_t>& m,
                                   const std::vector<uint32_t>& relocs, const KitExeOptions& opt) {
    const bool long_form = opt.packing == KitPacking::exepack_long;
    size_t prefix_len = 0;
    std::vector<uint8_t> module = pack(m, opt, &prefix_len);
    // The entry segment CS = packed paragraphs + skip - 1 must fit in a word.
    const int max_skip = std::max(1, int(0x10000 - std::min<size_t>(module.size() / 16, 0xFFFF)));
    const uint32_t skip = long_form ? uint32_t(std::clamp(opt.skip_len, 1, max_skip)) : 1;
    module.resize(module.size() + (skip - 1) * 16, 0xFF);
    const size_t e = module.size();

    uint32_t dest_paras = uint32_t(m.size() / 16);
    if (opt.fault_small_dest) {
        const size_t encoded_out = m.size() - prefix_len;
        dest_paras = encoded_out > 0 ? uint32_t((encoded_out - 1) / 16) : 0;
    }

    // The block: header, a stub of our own (never run), the text, the table.
    std::vector<uint8_t> block(long_form ? 18 : 16, 0);
    static const char stub[] = "vantora-kit unpacker stand-in";
    for (char c : stub) block.push_back(uint8_t(c));   // with its NUL
    const size_t text_len = opt.fault_short_text ? sizeof KIT_EXEPACK_TEXT - 2 : sizeof KIT_EXEPACK_TEXT - 1;
    for (size_t i = 0; i < text_len; ++i) block.push_back(uint8_t(KIT_EXEPACK_TEXT[i]));
    for (uint32_t section = 0; section < 16; ++section) {
        std::vector<uint16_t> offs;
        for (uint32_t r : relocs)
            if ((r >> 16) == section) offs.push_back(uint16_t(r));
        push16(block, uint32_t(offs.size()));
        for (uint16_t o : offs) push16(block, o);
    }
    put16(block, 0, 0);                          // real IP
    put16(block, 2, 0);                          // real CS
    put16(block, 4, 0);                          // memory start
    put16(block, 6, uint32_t(block.size() - (opt.fault_truncated_table ? 1 : 0)));
    put16(block, 8, 0x0800);                     // real SP
    put16(block, 10, 0);                         // real SS
    put16(block, 12, dest_paras);
    if (long_form) {
        put16(block, 14, skip);
        put16(block, 16, KIT_EXEPACK_SIGNATURE);
    } else {
        put16(block, 14, KIT_EXEPACK_SIGNATURE);
    }
    module.insert(module.end(), block.begin(), block.end());

    const uint32_t module_paras = uint32_t((module.size() + 15) / 16);
    const uint32_t min_alloc = dest_paras > module_paras ? dest_paras - module_paras : 0;
    std::vector<uint8_t> out = mz_header(2, module.size(), 0, uint32_t(e / 16), min_alloc);
    out.insert(out.end(), module.begin(), module.end());
    return out;
}

}   // namespace

std::vector<uint8_t> kit_exe_build(const std::vector<uint8_t>& module,
                                   const std::vector<uint32_t>& relocs, const KitExeOptions& opt) {
    std::vector<uint8_t> m = module;
    m.resize((m.size() + 15) / 16 * 16, 0);   // whole paragraphs in every packing
    if (opt.packing == KitPacking::plain) return build_plain(m, relocs);
    return build_exepack(m, relocs, opt);
}
