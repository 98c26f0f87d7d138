// The kit's encoders for the ARC packing methods that the game's decoders read,
// and the writers of the DOS game's archives (raw and packed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Run-length: runs of 2 to 255 as `c 90 k`, a literal 0x90 as `90 00`.
std::vector<uint8_t> kit_rle_encode(const std::vector<uint8_t>& raw);

// Squeezed stream of raw: the run-length bytes Huffman-coded with the end leaf
// 0xFEFF; a node count word, the nodes (left, right), then the bits, least
// significant first.
std::vector<uint8_t> kit_squeeze_encode(const std::vector<uint8_t>& raw);

struct KitLzwOptions {
    int max_bits = 12;               // 9 to 16
    int width_byte = -1;             // the stream's first byte; -1: max_bits
    uint32_t clear_every = 0;        // a clear code after every n data codes (0: never)
    bool clear_when_full = false;    // a clear code whenever the table fills
};
// The standard LZW encoder (codes 0..255 bytes, 256 clear, first free 257).
std::vector<uint32_t> kit_lzw_codes(const std::vector<uint8_t>& bytes, const KitLzwOptions& opt);
// Packs codes the way the decoder reads them: it follows the decoder's group,
// width and free-code state, so whatever it packs reads back code for code.
std::vector<uint8_t> kit_lzw_pack(const std::vector<uint32_t>& codes, int max_bits);
// Crunched stream of raw: width byte, then the LZW of the run-length bytes.
std::vector<uint8_t> kit_crunch_encode(const std::vector<uint8_t>& raw, const KitLzwOptions& opt = {});

// The packed stream of raw for a method (2, 3, 4 or 8).
std::vector<uint8_t> kit_pack_stream(uint16_t method, const std::vector<uint8_t>& raw,
                                     const KitLzwOptions& lzw = {});
// A packed archive file: the 16-byte header and the stream.
std::vector<uint8_t> kit_packed_file(uint16_t method, const std::vector<uint8_t>& raw,
                                     const KitLzwOptions& lzw = {});
// The same with a stream made elsewhere (lengths given as they should read).
std::vector<uint8_t> kit_packed_file_raw(uint16_t method, const std::vector<uint8_t>& stream,
                                         uint32_t unpacked_len);

// A resource archive as it lies in memory (and in a raw archive file): total
// length, count, 4-character names, offsets from the data start, the data.
struct KitResource {
    std::string name;                // up to 4 characters; shorter ones are padded with NUL
    std::vector<uint8_t> data;
};
std::vector<uint8_t> kit_archive_build(const std::vector<KitResource>& resources);
