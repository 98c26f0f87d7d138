// The ARC decoders: stored, run-length, squeezed and crunched.
#include "platform/codec.h"

#include <algorithm>
#include <cstring>

namespace {

// The LZW table and the stack that strings are unwound into: the program's own
// memory, reused by every load, big enough for 16-bit codes.
constexpr uint32_t LZW_TABLE_MAX = 1u << CODEC_LZW_MAX_BITS;
uint16_t g_lzw_prefix[LZW_TABLE_MAX];
uint8_t g_lzw_suffix[LZW_TABLE_MAX];
uint8_t g_lzw_stack[LZW_TABLE_MAX];

// Squeeze nodes: left and right child of each node.
uint16_t g_sq_nodes[CODEC_SQUEEZE_MAX_NODES][2];

// One byte of the input, or 0xFF past its end (the squeezed header reads so).
int get_or_ff(CodecInput& in, bool* missing) {
    const int b = in.get();
    if (b < 0) {
        if (missing) *missing = true;
        return 0xFF;
    }
    return b;
}

}  // namespace

CodecPolicy codec_policy_dos(const uint8_t masks[9]) {
    CodecPolicy p;
    p.clamp_node_count = false;
    p.any_code_width = false;
    p.empty_crunch_is_error = true;
    std::memcpy(p.lzw_masks, masks, sizeof p.lzw_masks);
    return p;
}

CodecPolicy codec_policy_amiga() {
    CodecPolicy p;
    p.clamp_node_count = true;
    p.any_code_width = true;
    p.empty_crunch_is_error = false;
    return p;
}

CodecInput::CodecInput(ReadFn read, void* ctx, uint64_t packed_len)
    : read_fn_(read), ctx_(ctx), left_(packed_len) {}

CodecInput::CodecInput(const uint8_t* data, size_t size, uint64_t packed_len)
    : mem_(data), mem_size_(data ? size : 0), left_(packed_len) {}

bool CodecInput::refill() {
    pos_ = len_ = 0;
    if (ended_) return false;
    const size_t want = size_t(std::min<uint64_t>(left_, CODEC_BLOCK_BYTES));
    size_t got = 0;
    if (want > 0) {
        if (read_fn_) {
            got = std::min(read_fn_(ctx_, block_, want), want);
        } else {
            got = std::min(want, mem_size_ - mem_pos_);
            if (got) std::memcpy(block_, mem_ + mem_pos_, got);
            mem_pos_ += got;
        }
    }
    if (got == 0) {
        // The packed length is used up, or the file ended before it: the input ends.
        ended_ = true;
        left_ = 0;
        return false;
    }
    left_ -= got;
    len_ = got;
    return true;
}

size_t CodecInput::read(uint8_t* dst, size_t n) {
    size_t done = 0;
    while (done < n) {
        if (pos_ >= len_ && !refill()) break;
        const size_t k = std::min(n - done, len_ - pos_);
        std::memcpy(dst + done, block_ + pos_, k);
        pos_ += k;
        done += k;
    }
    return done;
}

void codec_stored(CodecInput& in, CodecSink& out) {
    for (int b; (b = in.get()) >= 0;) out.put(uint8_t(b));
}

void codec_packed(CodecInput& in, CodecSink& out) {
    CodecRle rle;
    for (int b; (b = in.get()) >= 0;) rle.feed(uint8_t(b), out);
}

CodecResult codec_squeezed(CodecInput& in, CodecSink& out, const CodecPolicy& pol) {
    bool missing = false;
    const int lo = get_or_ff(in, &missing);
    const int hi = get_or_ff(in, &missing);
    uint32_t count = uint32_t(lo | (hi << 8));
    if (missing && !pol.clamp_node_count) return {CodecStatus::bad_node_count, -1};
    if (count > CODEC_SQUEEZE_MAX_NODES) {
        if (!pol.clamp_node_count) return {CodecStatus::bad_node_count, int32_t(count)};
        count = CODEC_SQUEEZE_MAX_NODES;
    }
    // Nodes a stream does not define lead back to node 0; nothing of an earlier load stays.
    std::memset(g_sq_nodes, 0, sizeof g_sq_nodes);
    g_sq_nodes[0][0] = g_sq_nodes[0][1] = CODEC_SQUEEZE_END;
    for (uint32_t i = 0; i < count; ++i) {
        for (int side = 0; side < 2; ++side) {
            const int l = get_or_ff(in, nullptr);
            const int h = get_or_ff(in, nullptr);
            g_sq_nodes[i][side] = uint16_t(l | (h << 8));
        }
    }

    CodecRle rle;
    unsigned node = 0;
    int byte = 0;
    int bits_left = 0;
    for (;;) {
        if (bits_left == 0) {
            byte = in.get();
            if (byte < 0) break;            // the end of the input ends the data
            bits_left = 8;
        }
        const int bit = byte & 1;
        byte >>= 1;
        --bits_left;
        const uint16_t v = g_sq_nodes[node][bit];
        if (v < 0x8000) {
            // A child past the node table cannot be walked: it ends the data.
            if (v >= CODEC_SQUEEZE_MAX_NODES) break;
            node = v;
            continue;
        }
        if (v == CODEC_SQUEEZE_END) break;
        rle.feed(uint8_t(~v), out);
        node = 0;
    }
    return {};
}

CodecResult codec_crunched(CodecInput& in, CodecSink& out, const CodecPolicy& pol) {
    const int width_byte = in.get();
    int max_bits = CODEC_LZW_DOS_BITS;
    if (width_byte != CODEC_LZW_DOS_BITS) {
        if (!pol.any_code_width) return {CodecStatus::bad_code_width, width_byte};
        if (width_byte >= CODEC_LZW_MIN_BITS && width_byte <= CODEC_LZW_MAX_BITS)
            max_bits = width_byte;
    }
    const uint32_t table_size = 1u << max_bits;

    // Clear every entry a load may walk. A code is read one bit wider than the
    // widest table code only at width 9: the table is full at 512 and the width
    // still grows to 10, so codes up to 1023 can come.
    const uint32_t code_limit = std::min<uint32_t>(LZW_TABLE_MAX, table_size << 1);
    std::memset(g_lzw_prefix, 0, code_limit * sizeof g_lzw_prefix[0]);
    std::memset(g_lzw_suffix, 0, code_limit);

    // The code reader: groups of as many bytes as the current width.
    uint8_t group[CODEC_LZW_MAX_BITS + 4] = {};
    int n_bits = CODEC_LZW_MIN_BITS;
    uint32_t max_code = (1u << n_bits) - 1;
    uint32_t free_code = CODEC_LZW_FIRST;
    bool clear_flag = false;
    int offset = 0;
    int size_bits = 0;
    auto get_code = [&]() -> int32_t {
        if (clear_flag || offset >= size_bits || free_code > max_code) {
            if (free_code > max_code) {
                ++n_bits;
                max_code = n_bits == max_bits ? table_size : (1u << n_bits) - 1;
            }
            if (clear_flag) {
                n_bits = CODEC_LZW_MIN_BITS;
                max_code = (1u << n_bits) - 1;
                clear_flag = false;
            }
            const size_t got = in.read(group, size_t(n_bits));
            if (got == 0) return -1;
            std::memset(group + got, 0, sizeof group - got);
            offset = 0;
            size_bits = int(got) * 8 - (n_bits - 1);
            if (size_bits <= 0) return -1;    // too short to hold one code
        }
        const int first = offset >> 3;
        const int end_bit = offset + n_bits - 1;
        const int last = end_bit >> 3;
        uint32_t v = 0;
        for (int i = first; i <= last; ++i) {
            uint8_t b = group[i];
            if (i == last) b &= pol.lzw_masks[(end_bit & 7) + 1];
            v |= uint32_t(b) << (8 * (i - first));
        }
        const int r_off = offset & 7;
        offset += n_bits;
        // Whatever the mask table says, a code has no more bits than its width.
        return int32_t((v >> r_off) & ((1u << n_bits) - 1));
    };

    int32_t code = get_code();
    if (code < 0) {
        if (pol.empty_crunch_is_error) return {CodecStatus::empty_crunch, 0};
        return {};
    }
    CodecRle rle;
    uint32_t old_code = uint32_t(code);
    uint8_t fin_char = uint8_t(code);
    rle.feed(fin_char, out);

    while ((code = get_code()) >= 0) {
        if (code == CODEC_LZW_CLEAR) {
            std::memset(g_lzw_prefix, 0, 256 * sizeof g_lzw_prefix[0]);
            free_code = CODEC_LZW_CLEAR;
            clear_flag = true;
            if ((code = get_code()) < 0) break;
        }
        const uint32_t in_code = uint32_t(code);
        uint32_t c = in_code;
        size_t sp = 0;
        if (c >= free_code) {               // not yet in the table: old string + its first byte
            g_lzw_stack[sp++] = fin_char;
            c = old_code;
        }
        // Corrupt prefixes can form a cycle: a string is cut at the table size.
        while (c >= 256 && sp < table_size - 1) {
            g_lzw_stack[sp++] = g_lzw_suffix[c];
            c = g_lzw_prefix[c];
        }
        fin_char = c >= 256 ? g_lzw_suffix[c] : uint8_t(c);
        g_lzw_stack[sp++] = fin_char;
        while (sp > 0) rle.feed(g_lzw_stack[--sp], out);

        if (free_code < table_size) {
            g_lzw_prefix[free_code] = uint16_t(old_code);
            g_lzw_suffix[free_code] = fin_char;
            ++free_code;
        }
        old_code = in_code;
    }
    return {};
}

CodecResult codec_unpack(uint16_t method, CodecInput& in, CodecSink& out, const CodecPolicy& pol) {
    switch (method) {
    case CODEC_STORED:
        codec_stored(in, out);
        return {};
    case CODEC_PACKED:
        codec_packed(in, out);
        return {};
    case CODEC_SQUEEZED:
        return codec_squeezed(in, out, pol);
    case CODEC_CRUNCHED:
        return codec_crunched(in, out, pol);
    default:
        return {CodecStatus::bad_method, method};
    }
}
