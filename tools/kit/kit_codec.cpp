// The kit's ARC encoders and archive writers.
#include "kit/kit_codec.h"

#include <algorithm>
#include <memory>
#include <queue>
#include <unordered_map>

namespace {

// Turns raw bytes into ARC-style packed streams and wraps them in a packed-file or
// resource-archive header. Squeeze and crunch both start from the run-length bytes: squeeze
// Huffman-codes them, while crunch makes LZW codes first and then packs those into bit groups.
// kit_pack_stream picks the encoder by method number, and kit_packed_file puts the header in front
// of its result. No state outlives a call. The LZW packer works out code widths from the codes
// alone, so it must get the same max_bits as the step that made them. Header and tree numbers go
// out low byte first.
void put_u16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
    put_u16(v, uint16_t(x));
    put_u16(v, uint16_t(x >> 16));
}

constexpr uint8_t MARKER = 0x90;
constexpr uint16_t END_SYMBOL = 256;

}  // namespace

std::vector<uint8_t> kit_rle_encode(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < raw.size()) {
        const uint8_t c = raw[i];
        // A literal marker is escaped one at a time and never joins a run, so 90 90 becomes 90 00
        // 90 00.
        if (c == MARKER) {
            out.push_back(MARKER);
            out.push_back(0);
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < raw.size() && raw[i + run] == c && run < 255) ++run;
        out.push_back(c);
        // The count includes the byte already written: 41 41 41 41 42 gives 41 90 04 42. A run of
        // 300 is cut at 255 and starts afresh, giving 41 90 FF 41 90 2D.
        if (run >= 2) {
            out.push_back(MARKER);
            out.push_back(uint8_t(run));
        }
        i += run;
    }
    return out;
}

std::vector<uint8_t> kit_squeeze_encode(const std::vector<uint8_t>& raw) {
    const std::vector<uint8_t> rle = kit_rle_encode(raw);
    std::vector<uint64_t> freq(257, 0);
    for (uint8_t b : rle) ++freq[b];
    // The end symbol is counted once even for empty input, so the queue below is never empty.
    freq[END_SYMBOL] = 1;

    // Huffman tree: leaves 0..256 are symbols, tree nodes follow.
    struct TreeNode {
        int left = -1, right = -1;   // children (tree ids), -1 for leaves
    };
    // The first 257 entries stay reserved for leaves, which lets id < 257 serve as the leaf test
    // everywhere below.
    std::vector<TreeNode> tree(257);
    using Item = std::pair<uint64_t, int>;   // weight, tree id (ties by id: deterministic)
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (int s = 0; s < 257; ++s)
        if (freq[s]) q.push({freq[s], s});
    int root;
    // Only empty input leaves a single symbol. A node with that leaf on both sides still gives it
    // a one-bit code; the whole output is then 01 00 FF FE FF FE 00.
    if (q.size() == 1) {
        tree.push_back({q.top().second, q.top().second});
        root = int(tree.size()) - 1;
    } else {
        while (q.size() > 1) {
            const Item a = q.top();
            q.pop();
            const Item b = q.top();
            q.pop();
            tree.push_back({a.second, b.second});
            q.push({a.first + b.first, int(tree.size()) - 1});
        }
        root = q.top().second;
    }

    // Number the inner nodes breadth first, the root as node 0.
    std::vector<int> index(tree.size(), -1);
    std::vector<int> order{root};
    index[root] = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        for (int child : {tree[order[k]].left, tree[order[k]].right}) {
            if (child >= 257 && index[child] < 0) {
                index[child] = int(order.size());
                order.push_back(child);
            }
        }
    }
    // A leaf is stored as -(symbol + 1), so symbol 0 reads FFFF and the end symbol 256 reads FEFF.
    // Inner nodes are stored as their breadth-first number, which has the high bit clear.
    auto value = [&](int id) -> uint16_t {
        return id < 257 ? uint16_t(-(id + 1)) : uint16_t(index[id]);
    };
    std::vector<uint8_t> out;
    put_u16(out, uint16_t(order.size()));
    for (int id : order) {
        put_u16(out, value(tree[id].left));
        put_u16(out, value(tree[id].right));
    }

    // Codes of the symbols (bit strings from the root).
    std::vector<std::vector<uint8_t>> code(257);
    struct Walk {
        int id;
        std::vector<uint8_t> bits;
    };
    std::vector<Walk> stack{{root, {}}};
    while (!stack.empty()) {
        Walk w = std::move(stack.back());
        stack.pop_back();
        const int kids[2] = {tree[w.id].left, tree[w.id].right};
        for (int bit = 0; bit < 2; ++bit) {
            std::vector<uint8_t> b = w.bits;
            b.push_back(uint8_t(bit));
            if (kids[bit] < 257) {
                // Keeps the first code found when both children are the same leaf, so the lone end
                // symbol gets bit 0.
                if (code[kids[bit]].empty()) code[kids[bit]] = b;
            } else {
                stack.push_back({kids[bit], std::move(b)});
            }
        }
    }
    uint8_t acc = 0;
    int nbits = 0;
    auto emit = [&](int sym) {
        for (uint8_t bit : code[sym]) {
            // The bit nearest the root goes into the lowest free position: the path 1, 0, 1 in an
            // empty byte gives 05.
            acc = uint8_t(acc | (bit << nbits));
            if (++nbits == 8) {
                out.push_back(acc);
                acc = 0;
                nbits = 0;
            }
        }
    };
    for (uint8_t b : rle) emit(b);
    emit(END_SYMBOL);
    if (nbits) out.push_back(acc);
    return out;
}

// Greedy matching: w holds the code of the longest known string so far, or -1 before the first
// byte. The bytes 41 42 41 42 41 give 41, 42, 257, 41, where 257 was entered for 41 42.
std::vector<uint32_t> kit_lzw_codes(const std::vector<uint8_t>& bytes, const KitLzwOptions& opt) {
    const uint32_t table_size = 1u << opt.max_bits;
    std::unordered_map<uint32_t, uint32_t> dict;
    uint32_t free_code = 257;
    std::vector<uint32_t> codes;
    uint32_t since_clear = 0;
    int64_t w = -1;
    auto clear = [&] {
        codes.push_back(256);
        dict.clear();
        free_code = 257;
        since_clear = 0;
    };
    for (uint8_t c : bytes) {
        if (w < 0) {
            w = c;
            continue;
        }
        // Prefix codes stay below 65536 for max_bits up to 16, so the shifted prefix and the byte
        // fit in 32 bits without two pairs sharing a key.
        const uint32_t key = (uint32_t(w) << 8) | c;
        auto it = dict.find(key);
        if (it != dict.end()) {
            w = it->second;
            continue;
        }
        codes.push_back(uint32_t(w));
        ++since_clear;
        // Once the table is full, no more strings are entered, but the existing ones go on
        // matching.
        if (free_code < table_size) dict[key] = free_code++;
        w = c;
        // The clear comes after w has been set to the single byte c, so the pending prefix doesn't
        // depend on the dictionary being dropped.
        if ((opt.clear_every && since_clear >= opt.clear_every) ||
            (opt.clear_when_full && free_code >= table_size))
            clear();
    }
    if (w >= 0) codes.push_back(uint32_t(w));
    return codes;
}

std::vector<uint8_t> kit_lzw_pack(const std::vector<uint32_t>& codes, int max_bits) {
    const uint32_t table_size = 1u << max_bits;
    std::vector<uint8_t> out;
    std::vector<uint8_t> group;
    int n_bits = 9;
    uint32_t max_code = 511;
    uint32_t free_code = 257;
    bool clear_flag = false, first = true, after_clear = false;
    int offset = 0, size_bits = 0;
    for (uint32_t code : codes) {
        // A group is n_bits bytes and holds eight codes. A clear or a width change abandons the
        // rest of it, and the unused bytes are still written as zeros to keep the reader aligned.
        if (clear_flag || offset >= size_bits || free_code > max_code) {
            out.insert(out.end(), group.begin(), group.end());     // the old group, whole
            if (free_code > max_code) {
                ++n_bits;
                // At full width the limit becomes table_size, which free_code can reach but not
                // pass. With max_bits 12 that is 4096, so the width stays at 12.
                max_code = n_bits == max_bits ? table_size : (1u << n_bits) - 1;
            }
            if (clear_flag) {
                n_bits = 9;
                max_code = 511;
                clear_flag = false;
            }
            group.assign(size_t(n_bits), 0);
            offset = 0;
            // This is the first bit offset at which a whole code no longer fits. At 9 bits it is
            // 64: the eighth code starts at 63 and is accepted, then offset 72 forces a new group.
            size_bits = 8 * n_bits - (n_bits - 1);
        }
        for (int b = 0; b < n_bits; ++b)
            if ((code >> b) & 1) group[size_t((offset + b) >> 3)] |= uint8_t(1u << ((offset + b) & 7));
        offset += n_bits;
        // What the decoder does with this code.
        if (first) {
            first = false;
        } else if (code == 256 && !after_clear) {
            // Starts one below the first free code because the next code will raise it to 257,
            // which matches the state after the first code of a stream.
            free_code = 256;
            clear_flag = true;
            after_clear = true;
        } else {
            after_clear = false;
            if (free_code < table_size) ++free_code;
        }
    }
    // The last group only as far as its bits reach, so that nothing more reads from it.
    out.insert(out.end(), group.begin(), group.begin() + (offset + 7) / 8);
    return out;
}

std::vector<uint8_t> kit_crunch_encode(const std::vector<uint8_t>& raw, const KitLzwOptions& opt) {
    std::vector<uint8_t> out;
    // width_byte changes only this leading byte; the codes are still made and packed with
    // max_bits.
    out.push_back(uint8_t(opt.width_byte >= 0 ? opt.width_byte : opt.max_bits));
    const std::vector<uint8_t> packed = kit_lzw_pack(kit_lzw_codes(kit_rle_encode(raw), opt), opt.max_bits);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::vector<uint8_t> kit_pack_stream(uint16_t method, const std::vector<uint8_t>& raw,
                                     const KitLzwOptions& lzw) {
    switch (method) {
    case 3: return kit_rle_encode(raw);
    case 4: return kit_squeeze_encode(raw);
    case 8: return kit_crunch_encode(raw, lzw);
    // Method 2 lands here with any number not listed, and the bytes pass through unchanged.
    default: return raw;
    }
}

std::vector<uint8_t> kit_packed_file_raw(uint16_t method, const std::vector<uint8_t>& stream,
                                         uint32_t unpacked_len) {
    std::vector<uint8_t> out;
    put_u32(out, 0);
    put_u32(out, uint32_t(stream.size()));
    // Written as given and not compared with the stream. kit_packed_file passes the raw size,
    // taken before run-length coding.
    put_u32(out, unpacked_len);
    put_u16(out, method);
    put_u16(out, 0);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::vector<uint8_t> kit_packed_file(uint16_t method, const std::vector<uint8_t>& raw,
                                     const KitLzwOptions& lzw) {
    return kit_packed_file_raw(method, kit_pack_stream(method, raw, lzw), uint32_t(raw.size()));
}

std::vector<uint8_t> kit_archive_build(const std::vector<KitResource>& resources) {
    std::vector<uint8_t> out;
    const size_t n = resources.size();
    size_t data_len = 0;
    for (const KitResource& r : resources) data_len += r.data.size();
    // Six bytes of length and count, then eight per resource for name and offset. Two resources of
    // 3 and 5 bytes make 6 + 16 + 8 = 30, with offsets 0 and 3.
    put_u32(out, uint32_t(6 + 8 * n + data_len));
    put_u16(out, uint16_t(n));
    for (const KitResource& r : resources)
        for (size_t k = 0; k < 4; ++k) out.push_back(k < r.name.size() ? uint8_t(r.name[k]) : 0);
    uint32_t at = 0;
    for (const KitResource& r : resources) {
        put_u32(out, at);
        at += uint32_t(r.data.size());
    }
    for (const KitResource& r : resources) out.insert(out.end(), r.data.begin(), r.data.end());
    return out;
}
