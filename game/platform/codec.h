// The decoders of the ARC packing methods, shared by the DOS game's archives
// and the Amiga program's packed files: stored (2), run-length with marker 0x90
// (3), squeezed (4: Huffman, then run-length) and crunched (8: LZW in the
// manner of compress in block mode, then run-length).
//
// Input comes through a CodecInput (a block buffer over a reader, or bytes in
// memory) that ends after the packed length or at the reader's end, whichever
// comes first. Output goes through a CodecSink that counts every byte produced
// but stores only inside its allocation. A CodecPolicy holds the few rules in
// which the two users differ.
#pragma once

#include <cstddef>
#include <cstdint>

enum CodecMethod : uint16_t {
    CODEC_STORED = 2,
    CODEC_PACKED = 3,
    CODEC_SQUEEZED = 4,
    CODEC_CRUNCHED = 8,
};

constexpr uint8_t CODEC_RLE_MARKER = 0x90;
constexpr int CODEC_SQUEEZE_MAX_NODES = 256;
constexpr uint16_t CODEC_SQUEEZE_END = 0xFEFF;     // the end leaf, -257
constexpr uint16_t CODEC_LZW_CLEAR = 256;
constexpr uint16_t CODEC_LZW_FIRST = 257;
constexpr int CODEC_LZW_MIN_BITS = 9;
constexpr int CODEC_LZW_MAX_BITS = 16;
constexpr int CODEC_LZW_DOS_BITS = 12;
constexpr size_t CODEC_BLOCK_BYTES = 1024;

struct CodecPolicy {
    // false: a squeezed node count above 256 is an error; true: it is read as 256.
    bool clamp_node_count = false;
    // false: the crunched code width must be 12; true: 9 to 16 are taken, any
    // other value is read as 12.
    bool any_code_width = false;
    // true: a crunched stream without a first code is an error; false: it ends quietly.
    bool empty_crunch_is_error = true;
    // Mask of the last byte a code touches, by the number k of its bits that
    // belong to the code (k = 0..8).
    uint8_t lzw_masks[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
};

// The DOS game's archives: node count above 256 and widths other than 12 are
// errors; the mask table comes from the game image.
CodecPolicy codec_policy_dos(const uint8_t masks[9]);
// The Amiga program's packed files: node count clamped, widths 9 to 16.
CodecPolicy codec_policy_amiga();

// Where decoded bytes go. Every byte counts; it is stored only while the count
// (this byte included) does not exceed the capacity.
struct CodecSink {
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    uint64_t count = 0;

    void put(uint8_t b) {
        if (count < capacity) data[count] = b;
        ++count;
    }
    // n copies of b; the ones past the capacity are only counted.
    void put_run(uint8_t b, uint32_t n) {
        while (n > 0 && count < capacity) {
            data[count++] = b;
            --n;
        }
        count += n;
    }
};

// The packed input: read through a 1024-byte block buffer, at most packed_len
// bytes in all. The input ends when the packed length is used up or when the
// reader gives nothing (a file shorter than its header claims): it never asks
// again after a zero-byte read and never hands out a stale block.
class CodecInput {
public:
    // Reads up to n bytes into dst; returns the number read, 0 at the end or on error.
    using ReadFn = size_t (*)(void* ctx, uint8_t* dst, size_t n);

    CodecInput(ReadFn read, void* ctx, uint64_t packed_len);
    // Bytes already in memory; still at most packed_len of them.
    CodecInput(const uint8_t* data, size_t size, uint64_t packed_len);

    // The next byte, or -1 at the end of the input.
    int get() {
        if (pos_ < len_) return block_[pos_++];
        return refill() ? block_[pos_++] : -1;
    }
    // Up to n bytes into dst; fewer only at the end of the input.
    size_t read(uint8_t* dst, size_t n);
    bool ended() const { return ended_ && pos_ >= len_; }

private:
    bool refill();

    ReadFn read_fn_ = nullptr;
    void* ctx_ = nullptr;
    const uint8_t* mem_ = nullptr;
    size_t mem_size_ = 0;
    size_t mem_pos_ = 0;
    uint64_t left_ = 0;             // packed bytes not yet taken into the block
    bool ended_ = false;
    size_t pos_ = 0, len_ = 0;
    uint8_t block_[CODEC_BLOCK_BYTES] = {};
};

enum class CodecStatus {
    ok,
    bad_method,        // detail: the method
    bad_node_count,    // squeezed: count above 256 or missing; detail: the count or -1
    bad_code_width,    // crunched: detail: the width byte, -1 when the stream is empty
    empty_crunch,      // crunched: no first code
};

struct CodecResult {
    CodecStatus status = CodecStatus::ok;
    int32_t detail = 0;
};

// The run-length decoder: feed it bytes, it writes to the sink.
struct CodecRle {
    bool after_marker = false;
    uint8_t last = 0;

    void feed(uint8_t b, CodecSink& out) {
        if (!after_marker) {
            if (b == CODEC_RLE_MARKER) {
                after_marker = true;
            } else {
                out.put(b);
                last = b;
            }
            return;
        }
        after_marker = false;
        if (b == 0) {
            out.put(CODEC_RLE_MARKER);          // the last byte stays as it was
        } else {
            out.put_run(last, uint32_t(b - 1));
        }
    }
};

// Unpacks the whole stream by method.
CodecResult codec_unpack(uint16_t method, CodecInput& in, CodecSink& out, const CodecPolicy& pol);
// The single methods.
void codec_stored(CodecInput& in, CodecSink& out);
void codec_packed(CodecInput& in, CodecSink& out);
CodecResult codec_squeezed(CodecInput& in, CodecSink& out, const CodecPolicy& pol);
CodecResult codec_crunched(CodecInput& in, CodecSink& out, const CodecPolicy& pol);
