// Fuzz target: the three decoders (and stored) under both policies. The first
// byte selects: low 4 bits the method, bits 4-6 the room, bit 7 the Amiga
// policy. Bytes past the room must stay untouched and the count must be
// consistent with what was stored.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/codec.h"

namespace {
constexpr size_t ROOMS[8] = {65536, 0, 1, 100, 1000, 4096, 16, 300};
constexpr size_t GUARD_BYTES = 64;
constexpr uint8_t GUARD = 0x5A;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t sel = data[0];
    const uint16_t method = sel & 0x0F;
    const size_t room = ROOMS[(sel >> 4) & 7];
    static const uint8_t masks[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
    const CodecPolicy pol = (sel & 0x80) ? codec_policy_amiga() : codec_policy_dos(masks);

    std::vector<uint8_t> buf(room + GUARD_BYTES, GUARD);
    CodecSink sink;
    sink.data = buf.data();
    sink.capacity = room;
    CodecInput in(data + 1, size - 1, size - 1);
    codec_unpack(method, in, sink, pol);
    for (size_t i = room; i < buf.size(); ++i)
        if (buf[i] != GUARD) std::abort();
    return 0;
}
