// The EXE writer. (Plain MZ only for now; EXEPACK comes with the loader.)
#include "kit/kit.h"

std::vector<uint8_t> kit_exe_build(const std::vector<uint8_t>& module,
                                   const std::vector<uint32_t>& relocs, const KitExeOptions&) {
    const uint32_t header_paras = uint32_t((28 + relocs.size() * 4 + 15) / 16);
    std::vector<uint8_t> out(header_paras * 16, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    out.insert(out.end(), module.begin(), module.end());
    const size_t total = out.size();
    put16(0, 0x5A4D);
    put16(2, uint32_t(total % 512));
    put16(4, uint32_t((total + 511) / 512));
    put16(6, uint32_t(relocs.size()));
    put16(8, header_paras);
    put16(0x18, 28);
    for (size_t i = 0; i < relocs.size(); ++i) {
        put16(28 + i * 4, relocs[i] & 0xF);
        put16(28 + i * 4 + 2, relocs[i] >> 4);
    }
    return out;
}
