// The shots' PNG writer. No compression: the image data goes in stored deflate
// blocks, which every PNG reader accepts, so the writer needs no library.
#include "platform/pngout.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A stored block's length field has 16 bits, so 65535 bytes is the most one block can carry.
constexpr size_t STORED_BLOCK_MAX = 65535;
constexpr uint32_t ADLER_MOD = 65521;

std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // The polynomial is in reflected form, so bits leave at the low end; the lookup in
        // pngout_crc32 relies on the same order.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        // Reducing both sums at each byte keeps them below 65521, so each fits its half of the
        // result. A single zero byte gives a = 1, b = 1 and so 0x00010001.
        a = (a + byte) % ADLER_MOD;
        b = (b + a) % ADLER_MOD;
    }
    return (b << 16) | a;
}

void put_be32(std::string* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char((v >> shift) & 0xFF));
}

void put_chunk(std::string* out, const char* type, const std::string& body) {
    put_be32(out, uint32_t(body.size()));
    // The CRC covers the type and the body but not the length, so the two are joined before the
    // sum is taken.
    std::string typed = std::string(type, 4) + body;
    out->append(typed);
    put_be32(out, pngout_crc32(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
}

}  // namespace

uint32_t pngout_crc32(const uint8_t* data, size_t len, uint32_t crc) {
    static const std::array<uint32_t, 256> table = make_crc_table();
    // This complement undoes the one on return, so passing the result for one buffer as crc
    // continues the sum as if the buffers were joined.
    crc = ~crc;
    for (size_t i = 0; i < len; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t pngout_pixels_crc32(const uint32_t* pixels, int w, int h) {
    uint32_t crc = 0;
    // A width of zero or less gives an empty row and a result of 0; a negative one would otherwise
    // convert to a huge size.
    std::vector<uint8_t> row(size_t(w > 0 ? w : 0) * 3);
    for (int y = 0; y < h && w > 0; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixels[size_t(y) * size_t(w) + size_t(x)];
            row[size_t(x) * 3] = uint8_t(c >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(c >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(c);
        }
        crc = pngout_crc32(row.data(), row.size(), crc);
    }
    return crc;
}

bool pngout_write(const char* path, const uint32_t* pixels, int w, int h) {
    if (w <= 0 || h <= 0) return false;
    // The filtered image: each row a filter byte (0, none) and its RGB bytes.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixels[size_t(y) * size_t(w) + size_t(x)];
            raw.push_back(uint8_t(c >> 16));
            raw.push_back(uint8_t(c >> 8));
            raw.push_back(uint8_t(c));
        }
    }
    std::string z = {char(0x78), char(0x01)};
    // A 320x200 picture is 200 * 961 = 192200 raw bytes, which go out as blocks of 65535, 65535
    // and 61130, the final flag set on the third.
    for (size_t at = 0; at < raw.size() || at == 0; at += STORED_BLOCK_MAX) {
        const size_t n = std::min(STORED_BLOCK_MAX, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(char(last ? 1 : 0));
        // The length goes low byte first, then its complement: 61130 is 0xEECA, written CA EE 35
        // 11.
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(reinterpret_cast<const char*>(raw.data()) + at, n);
        if (last) break;
    }
    // The checksum is of the raw bytes without the block headers, and is big-endian unlike the
    // block lengths.
    put_be32(&z, adler32(raw));

    std::string header;
    put_be32(&header, uint32_t(w));
    put_be32(&header, uint32_t(h));
    header += std::string{char(8), char(2), char(0), char(0), char(0)};   // 8-bit RGB
    std::string file = "\x89PNG\r\n\x1a\n";
    put_chunk(&file, "IHDR", header);
    put_chunk(&file, "IDAT", z);
    put_chunk(&file, "IEND", "");

    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Buffered bytes may reach the disk only at the close, so its result counts too. The close
    // stands first so that it runs even after a short write.
    return std::fclose(f) == 0 && written;
}
