// The demo game kit: writes a complete, structurally valid game folder from
// content that we invent. Its VNEGA.EXE carries a load module assembled from a
// map of items; each area of the game adds its items in a contributor of its
// own (kit_<area>.cpp) and, where it needs them, extra files in the folder.
//
// The kit stands in for data that someone else wrote, so it is independent of
// the game on purpose: it includes no header of game/ and names its own places.
// Its constants are KIT_... (KIT_DG_... for DGROUP places, KIT_CS_... for the
// code segment); a KIT_ name never reuses a game name (DG_..., CS_...) for
// something else, and where both name one place they hold the same value
// (tools/check_names.py checks it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Module offsets: segment 0x1000 offset x is module offset x; DGROUP offset x is
// module offset 0xC9A0 + x.
constexpr uint32_t KIT_DGROUP_MODULE_OFFSET = 0xC9A0;
constexpr uint32_t KIT_MODULE_SIZE = 0x14A50;          // reaches past DG:0x80A8 (0x14A48)

struct KitItem {
    uint32_t offset = 0;        // DGROUP offset, or module offset for code-segment items
    std::vector<uint8_t> bytes;
    std::string owner;          // which area put it there
};

struct KitModule {
    std::vector<KitItem> dgroup;    // items in DGROUP (offset = DGROUP offset)
    std::vector<KitItem> code;      // items below DGROUP (offset = module offset, segment 0x1000)
    std::vector<uint32_t> relocs;   // module offsets of words relocated by the loader
};

// Adding items.
void kit_dg_put(KitModule& m, uint32_t dg_off, std::vector<uint8_t> bytes, const char* owner);
void kit_dg_text(KitModule& m, uint32_t dg_off, const std::string& text, const char* owner);  // NUL added
void kit_dg_word(KitModule& m, uint32_t dg_off, uint16_t v, const char* owner);
void kit_dg_words(KitModule& m, uint32_t dg_off, const std::vector<uint16_t>& v, const char* owner);
void kit_code_put(KitModule& m, uint32_t module_off, std::vector<uint8_t> bytes, const char* owner);

// Checks that no two items of a kind overlap, that DGROUP items stay below 0x10000
// and code items below DGROUP. False with a message naming both owners.
bool kit_check(const KitModule& m, std::string* err);
// The padded load module: KIT_MODULE_SIZE bytes, or more (whole paragraphs) when
// an item lies beyond; bytes no item covers are 0.
std::vector<uint8_t> kit_module_bytes(const KitModule& m);

// The demo module with every contributor's items.
KitModule kit_demo_module();
// Writes the whole demo game folder (VNEGA.EXE and every data file) into dir.
bool kit_write_demo(const std::string& dir, std::string* err);

// A contributor: adds DGROUP and code items, and writes its files into the folder.
struct KitContributor {
    const char* name;
    void (*items)(KitModule& m);
    bool (*files)(const std::string& dir, std::string* err);   // may be null
};
// The list of contributors (kit_demo.cpp), null-terminated by name == nullptr.
extern const KitContributor kit_contributors[];

// Little helpers for contributors.
bool kit_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err);

// Seed folders for the fuzz targets: `vantora-kit fuzz-seeds NAME DIR` writes the
// seeds of fuzz target NAME (its file name without extension) into DIR.
struct KitFuzzSeeds {
    const char* fuzzer;
    bool (*write)(const std::string& dir, std::string* err);
};
// The list (kit_demo.cpp), null-terminated by fuzzer == nullptr.
extern const KitFuzzSeeds kit_fuzz_seeds[];

// The EXE writer: plain MZ with an MZ relocation table, or EXEPACK in the long
// form (any skip length) or the short form. Fault knobs make broken files for
// the loader's error tests.
enum class KitPacking { plain, exepack_long, exepack_short };
struct KitExeOptions {
    KitPacking packing = KitPacking::exepack_long;
    int skip_len = 1;                 // long form only
    // The EXEPACK faults. Without the end bit the loader goes on into the verbatim
    // prefix, so that fault is certain only for a module without one (e.g. one
    // that packs well from its first byte).
    bool fault_no_end_bit = false;    // no command carries the end bit
    bool fault_bad_opcode = false;    // the last-executed command has a bad opcode
    bool fault_short_text = false;    // "Packed file is corrupt" cut short
    bool fault_truncated_table = false; // the relocation table runs past the block
    bool fault_small_dest = false;    // destination length too small for what the commands write
};
std::vector<uint8_t> kit_exe_build(const std::vector<uint8_t>& module,
                                   const std::vector<uint32_t>& relocs,
                                   const KitExeOptions& opt);
