// The executable loader and the kit's EXE writer: round trips in every
// packing, the loader's messages, the header edge cases and the build check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_mem.h"
#include "platform/mem.h"

namespace {

// The loader gives this message when a file was unpacked and relocated but the build check refused
// it. Tests with made-up modules therefore expect it as proof that loading itself got through.
const char* const NOT_EXPECTED = "T.EXE is not the expected VNEGA.EXE (EGA build of Vantora 1987)";

// Result of one load; err stays empty on success, so a comparison with a message also proves
// failure.
struct Loaded {
    bool ok = false;
    std::string err;
};

// The buffer starts as "untouched", so a failure that writes no message shows up in the
// comparisons.
Loaded load(const std::vector<uint8_t>& file, const char* path = "T.EXE") {
    char err[256] = "untouched";
    Loaded l;
    l.ok = mem_load_exe_bytes(file.data(), file.size(), path, err, sizeof err);
    l.err = l.ok ? "" : err;
    return l;
}

// Little-endian, as DOS stores words: bytes 34 12 give 0x1234. Neither helper checks bounds, so at
// + 1 must lie inside the vector.
uint16_t rd16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
void wr16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

KitExeOptions packing(KitPacking p, int skip = 1) {
    KitExeOptions o;
    o.packing = p;
    o.skip_len = skip;
    return o;
}

struct PackingCase {
    const char* name;
    KitExeOptions opt;
};
// The round-trip, demo and relocation tests run through this table, so a new packing or skip
// length added here is covered by them at once.
const PackingCase PACKINGS[] = {
    {"plain", packing(KitPacking::plain)},
    {"short", packing(KitPacking::exepack_short)},
    {"long skip 1", packing(KitPacking::exepack_long, 1)},
    {"long skip 5", packing(KitPacking::exepack_long, 5)},
};

// The image the loader must produce: the module padded to whole paragraphs,
// each relocated word plus 0x1000.
std::vector<uint8_t> expected_image(std::vector<uint8_t> m, const std::vector<uint32_t>& relocs) {
    // Rounds up to 16 bytes with zero filling: 1 byte becomes 16, and 480 stays 480.
    m.resize((m.size() + 15) / 16 * 16, 0);
    for (uint32_t r : relocs) {
        // A relocation without two whole bytes is left out. The padded size counts, so a word that
        // lies partly in the padding is still relocated.
        if (r + 2 > m.size()) continue;
        // The sum wraps at 16 bits. Adding 0x1000 changes just the high byte, by 0x10, so repeated
        // or overlapping relocations give the same image in whatever order a packing stores them.
        wr16(m, r, uint16_t(rd16(m, r) + 0x1000));
    }
    return m;
}

// Checks that mem holds exactly img at 0x1000:0000 and zeros elsewhere.
::testing::AssertionResult mem_holds(const std::vector<uint8_t>& img) {
    // The size is compared first, because the loops below take img.size() as the extent of the
    // loaded module.
    if (mem_image_size != img.size())
        return ::testing::AssertionFailure() << "mem_image_size " << mem_image_size << ", want " << img.size();
    for (size_t i = 0; i < img.size(); ++i)
        if (mem[0x10000 + i] != img[i])
            return ::testing::AssertionFailure() << "module byte 0x" << std::hex << i << " is 0x"
                                                 << int(mem[0x10000 + i]) << ", want 0x" << int(img[i]);
    for (size_t i = 0; i < MEM_SIZE; ++i) {
        // At the module's start the index jumps behind it, and the same pass then tests the byte
        // it landed on. The bound is checked again because the jump can land on MEM_SIZE.
        if (i == 0x10000) i += img.size();
        if (i < MEM_SIZE && mem[i] != 0)
            return ::testing::AssertionFailure() << "mem 0x" << std::hex << i << " not cleared";
    }
    return ::testing::AssertionSuccess();
}

std::string out_dir(const char* name) {
    std::string d = std::string(VN_TEST_OUT) + "/mem_" + name;
    std::filesystem::create_directories(d);
    return d;
}

}   // namespace

// Accesses wrap their offset inside the segment, so that no address leaves mem.
TEST(Mem, FarPointerOffsetWrapsInsideItsSegment) {
    // 0xFFFF + 2 is 0x10001, cut to offset 0x0001; the segment does not take the carry.
    EXPECT_EQ(far_add(far_make(0x1234, 0xFFFF), 2), far_make(0x1234, 0x0001));
    // 0xFFFF * 16 + 0xFFFF = 0xFFFF0 + 0xFFFF = 0x10FFEF.
    EXPECT_EQ(mem_addr(0xFFFF, 0xFFFF), 0x10FFEFu);
}

TEST(MemAccess, OffsetsWrapInsideTheirSegment) {
    // Memory is cleared first so that the zero expected at 0x30000 below proves that nothing
    // spilled over. A write that ran on linearly from 0x2FFFF would have put 0xBE there.
    std::memset(mem, 0, sizeof mem);
    mem_ww(0x2000, 0xFFFF, 0xBEEF);                  // high byte at offset 0 of the same segment
    EXPECT_EQ(mem[0x2FFFF], 0xEF);
    EXPECT_EQ(mem[0x20000], 0xBE);
    EXPECT_EQ(mem[0x30000], 0);
    EXPECT_EQ(mem_rw(0x2000, 0xFFFF), 0xBEEF);
    // The four bytes go to offsets FFFE, FFFF, 0 and 1 of a segment based at 0xFFFF0, lowest byte
    // first: 44 and 33 at the top, then 22 and 11 back at the base.
    mem_wd(0xFFFF, 0xFFFE, 0x11223344);              // FFFF:FFFF is the highest index, 0x10FFEF
    EXPECT_EQ(mem[0x10FFEE], 0x44);
    EXPECT_EQ(mem[0x10FFEF], 0x33);
    EXPECT_EQ(mem[0xFFFF0], 0x22);
    EXPECT_EQ(mem[0xFFFF1], 0x11);
    EXPECT_EQ(mem_rd(0xFFFF, 0xFFFE), 0x11223344u);

    dg_wfar(0xFFFE, far_make(0x1234, 0x5678));      // offset word first, then segment word
    EXPECT_EQ(mem[MEM_DGROUP_BASE + 0xFFFE], 0x78);
    EXPECT_EQ(dg_rw(0x0000), 0x1234);
    EXPECT_EQ(dg_rfar(0xFFFE), far_make(0x1234, 0x5678));
    // Wrapping works in both directions: 0xFFF0 + 0x20 = 0x10010 becomes 0x0010, and 0x0010 - 0x20
    // becomes 0xFFF0.
    EXPECT_EQ(far_add(far_make(0x1234, 0xFFF0), 0x20), far_make(0x1234, 0x0010));
    EXPECT_EQ(far_add(far_make(0x1234, 0x0010), -0x20), far_make(0x1234, 0xFFF0));
    // Normalising may change the segment and offset pair, but the linear address has to stay
    // 0x12340 + 0x5678 = 0x179B8.
    EXPECT_EQ(far_addr(far_norm(far_make(0x1234, 0x5678))), far_addr(far_make(0x1234, 0x5678)));

    const char text[] = "ABCDEF";
    std::memcpy(mem + MEM_DGROUP_BASE + 0xFFFD, text, 3);   // "ABC" at the end, "DEF" from offset 0
    // Four bytes are copied here, "DEF" and its NUL, and that NUL is what ends the read after the
    // wrap.
    std::memcpy(mem + MEM_DGROUP_BASE, text + 3, 4);
    char out[8];
    EXPECT_EQ(dg_text(0xFFFD, out, sizeof out), 6u);
    EXPECT_STREQ(out, "ABCDEF");
    // Three bytes hold two characters and the NUL. The return value counts the characters stored,
    // 2, and not the length of the source text, 6.
    EXPECT_EQ(dg_text(0xFFFD, out, 3), 2u);
    EXPECT_STREQ(out, "AB");
}

// The core property: whatever the module, the writer's file loads back to it.
TEST(MemLoad, RoundTripInEveryPacking) {
    // The fixed seed repeats the same modules and relocations in each run, so a failure can be
    // reproduced. An extra draw from rng changes the random data that follows it.
    std::mt19937 rng(20240611);
    struct Module {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Module> modules;
    // The fixed modules are the extremes for a run-length packer: tiny input, one long run, no
    // runs worth packing, and runs before or after noise. 0xFF gets its own entries because
    // EXEPACK also pads with that byte.
    modules.push_back({"one byte", {0x5A}});
    modules.push_back({"one 0xFF byte", {0xFF}});
    modules.push_back({"zeros", std::vector<uint8_t>(0x3000, 0)});
    modules.push_back({"0xFF full size", std::vector<uint8_t>(KIT_MODULE_SIZE, 0xFF)});
    std::vector<uint8_t> noise(0x900);
    for (uint8_t& b : noise) b = uint8_t(rng());
    modules.push_back({"noise", noise});
    std::vector<uint8_t> zeros_noise(0x400 + noise.size(), 0);
    std::copy(noise.begin(), noise.end(), zeros_noise.begin() + 0x400);
    modules.push_back({"zeros then noise", zeros_noise});
    std::vector<uint8_t> noise_zeros = noise;
    // 0x12345 is larger than 0x10000, so relocations can fall into a second 64K section of the
    // packed table.
    noise_zeros.resize(0x12345, 0x90);
    modules.push_back({"noise then 0x90, past one 64K section", noise_zeros});
    modules.push_back({"mixed full size", kit_random_module(1, KIT_MODULE_SIZE)});
    // 0x1C9A0 is the 0xC9A0 bytes before DGROUP plus DGROUP's full 0x10000.
    modules.push_back({"mixed, the largest module that fits", kit_random_module(41, 0x1C9A0)});
    for (uint32_t seed = 2; seed < 40; ++seed) {
        // Seeds divisible by three draw sizes up to KIT_MODULE_SIZE, the others up to 0x2000,
        // which keeps most modules small. The added 1 rules out an empty module.
        const size_t size = 1 + rng() % (seed % 3 ? 0x2000 : KIT_MODULE_SIZE);
        modules.push_back({"mixed seed " + std::to_string(seed), kit_random_module(seed, size)});
    }

    for (const Module& mod : modules) {
        const size_t padded = (mod.bytes.size() + 15) / 16 * 16;
        std::vector<uint32_t> relocs;
        if (padded >= 2) {
            const size_t count = rng() % 40;
            // The remainder gives 0 to padded - 2, so each offset has a whole word: with 16 bytes
            // the highest is 14. Duplicates can occur and are wanted, since both the loader and
            // expected_image must add for each of them.
            for (size_t k = 0; k < count; ++k) relocs.push_back(uint32_t(rng() % (padded - 1)));
            relocs.push_back(uint32_t(padded - 2));   // the last whole word
        }
        const std::vector<uint8_t> want = expected_image(mod.bytes, relocs);
        for (const PackingCase& pc : PACKINGS) {
            SCOPED_TRACE(mod.what + ", " + pc.name);
            const Loaded l = load(kit_exe_build(mod.bytes, relocs, pc.opt));
            // These modules are not the expected program, so the load reports failure, yet memory
            // already holds the finished image and can be compared.
            EXPECT_EQ(l.err, NOT_EXPECTED);
            EXPECT_TRUE(mem_holds(want));
        }
    }
}

// Unlike the random modules, the demo content also satisfies the build check, so here the load
// must report success.
TEST(MemLoad, DemoModuleLoadsAndPassesInEveryPacking) {
    KitModule m = kit_demo_module();
    const std::vector<uint8_t> bytes = kit_module_bytes(m);
    const std::vector<uint8_t> want = expected_image(bytes, m.relocs);
    for (const PackingCase& pc : PACKINGS) {
        SCOPED_TRACE(pc.name);
        const Loaded l = load(kit_exe_build(bytes, m.relocs, pc.opt));
        EXPECT_TRUE(l.ok) << l.err;
        EXPECT_TRUE(mem_holds(want));
    }
}

TEST(MemLoad, DemoFolderExecutableLoadsFromDisk) {
    const std::string dir = out_dir("demo");
    std::string err;
    ASSERT_TRUE(kit_write_demo(dir, &err)) << err;
    char msg[256] = "";
    // This goes through the file reader, while the test above hands over the bytes in memory.
    EXPECT_TRUE(mem_load_exe((dir + "/VNEGA.EXE").c_str(), msg, sizeof msg)) << msg;
    EXPECT_EQ(mem_image_size, KIT_MODULE_SIZE);
    // Twelve characters are compared, without the NUL.
    EXPECT_EQ(0, std::memcmp(mem + MEM_DGROUP_BASE + DG_ROAD_SHAPE_NAME, "ROADDATA.SHP", 12));
}

// One row per message the loader can give from a file (all but "out of memory",
// which no file of at most 1 MiB of output can provoke).
TEST(MemLoad, ErrorTable) {
    const std::vector<uint8_t> demo = kit_module_bytes(kit_demo_module());
    const std::vector<uint8_t> zeros(0x1000, 0);   // packs with no verbatim prefix
    auto exe = [](const std::vector<uint8_t>& m, KitExeOptions o) { return kit_exe_build(m, {}, o); };
    // The pointer to member names the fault flag to switch on. The options come in by value, so
    // lng and shrt stay unchanged for the other rows.
    auto with = [](KitExeOptions o, bool KitExeOptions::*knob) {
        o.*knob = true;
        return o;
    };
    const KitExeOptions lng = packing(KitPacking::exepack_long);
    const KitExeOptions shrt = packing(KitPacking::exepack_short);

    // One byte short of the 28-byte MZ header. The signature is right, so the length alone must
    // cause the refusal.
    std::vector<uint8_t> mz27(27, 0);
    mz27[0] = 'M';
    mz27[1] = 'Z';
    std::vector<uint8_t> zm = exe(demo, lng);
    zm[0] = 'Z';
    zm[1] = 'M';
    std::vector<uint8_t> header_covers = exe(demo, lng);
    // The word at 0x08 is the header size in paragraphs. Rounded up, it reaches the end of the
    // file or beyond and leaves no image.
    wr16(header_covers, 0x08, uint16_t((header_covers.size() + 15) / 16));
    std::vector<uint8_t> all_ff = exe(zeros, lng);
    // The word at 0x16 is the initial CS, counted in paragraphs from the end of the 32-byte
    // header. In a packed file the compressed data lies before it, so this is also the length of
    // that data. Filled with 0xFF, it is nothing but padding.
    const size_t cs_bytes = size_t(rd16(all_ff, 0x16)) * 16;
    std::fill(all_ff.begin() + 32, all_ff.begin() + 32 + std::ptrdiff_t(cs_bytes), 0xFF);
    std::vector<uint8_t> packed_len_zero = exe(zeros, lng);   // skip so large that nothing is packed
    // The word at offset 14 of the long EXEPACK header is the skip length, and skip - 1 paragraphs
    // are taken off the packed data. With cs_bytes / 16 + 1 exactly cs_bytes go, which leaves 0.
    wr16(packed_len_zero, 32 + cs_bytes + 14, uint16_t(cs_bytes / 16 + 1));
    const std::vector<uint8_t> too_large(0x1C9A0 + 16, 0);   // one paragraph past DGROUP's end
    const std::vector<uint8_t> fits(0x1C9A0, 0);

    struct Row {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    };
    const Row rows[] = {
        {"27 bytes", mz27, "%s is not a DOS executable"},
        {"no MZ", zm, "%s is not a DOS executable"},
        {"header covers the image", header_covers, "%s: bad MZ header"},
        {"short text", exe(demo, with(lng, &KitExeOptions::fault_short_text)),
         "EXEPACK relocation table not found"},
        {"short text, short form", exe(demo, with(shrt, &KitExeOptions::fault_short_text)),
         "EXEPACK relocation table not found"},
        {"truncated table", exe(demo, with(lng, &KitExeOptions::fault_truncated_table)),
         "EXEPACK relocation table truncated"},
        // Section 15 holds one offset, cut in half: its count is whole, its offsets are not.
        {"truncated offsets",
         kit_exe_build(demo, {0xF0010}, with(lng, &KitExeOptions::fault_truncated_table)),
         "EXEPACK relocation table truncated"},
        {"no end bit", exe(zeros, with(lng, &KitExeOptions::fault_no_end_bit)), "EXEPACK data is corrupt"},
        {"bad opcode", exe(demo, with(lng, &KitExeOptions::fault_bad_opcode)), "EXEPACK data is corrupt"},
        {"small destination", exe(zeros, with(lng, &KitExeOptions::fault_small_dest)),
         "EXEPACK data is corrupt"},
        {"only 0xFF", all_ff, "EXEPACK data is corrupt"},
        {"packed length 0", packed_len_zero, "EXEPACK data is corrupt"},
        {"module passes DGROUP", exe(too_large, packing(KitPacking::plain)), "%s: load image too large"},
        {"packed module passes DGROUP", exe(too_large, shrt), "%s: load image too large"},
        {"module ends with DGROUP", exe(fits, shrt), "%s is not the expected VNEGA.EXE (EGA build of Vantora 1987)"},
        {"another program", exe(zeros, lng), "%s is not the expected VNEGA.EXE (EGA build of Vantora 1987)"},
    };
    const std::string dir = out_dir("errors");
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own file name, since the path is part of the message in the rows with
        // %s.
        const std::string path = dir + "/row" + std::to_string(i++) + ".exe";
        std::string err;
        ASSERT_TRUE(kit_write_file(path, row.file, &err)) << err;
        char want[256];
        // Messages without %s ignore the extra argument, so one call serves both kinds of row.
        std::snprintf(want, sizeof want, row.message, path.c_str());
        char msg[256] = "untouched";
        EXPECT_FALSE(mem_load_exe(path.c_str(), msg, sizeof msg));
        EXPECT_STREQ(msg, want);
    }

    char msg[256] = "";
    const std::string missing = dir + "/missing/VNEGA.EXE";
    EXPECT_FALSE(mem_load_exe(missing.c_str(), msg, sizeof msg));
    EXPECT_EQ(std::string(msg), "cannot read " + missing + ": No such file or directory");
    EXPECT_FALSE(mem_load_exe(dir.c_str(), msg, sizeof msg));   // a folder, not a file
    // For a folder the reason after the colon is left open; only the beginning is compared.
    EXPECT_EQ(std::string(msg).rfind("cannot read " + dir + ": ", 0), 0u) << msg;
}

TEST(MemLoad, MessageIsCutToTheBuffer) {
    // Twelve bytes take eleven characters and the NUL, and "SOMEWHERE.E" has exactly eleven. The
    // filling with 'x' makes a missing terminator visible.
    char msg[12];
    std::memset(msg, 'x', sizeof msg);
    const std::vector<uint8_t> junk(40, 0);
    EXPECT_FALSE(mem_load_exe_bytes(junk.data(), junk.size(), "SOMEWHERE.EXE", msg, sizeof msg));
    EXPECT_STREQ(msg, "SOMEWHERE.E");
    // With a null buffer of size 0 the loader must still return false and write nothing.
    EXPECT_FALSE(mem_load_exe_bytes(nullptr, 0, "X", nullptr, 0));   // no buffer at all
}

TEST(MemLoad, HeaderSizeEdgeCases) {
    // A 480-byte module after the 32-byte header makes exactly one page: last page 0.
    std::vector<uint8_t> module(480);
    // Neighbouring bytes differ, so an image loaded from a shifted position does not compare
    // equal.
    for (size_t i = 0; i < module.size(); ++i) module[i] = uint8_t(i * 7);
    const std::vector<uint8_t> base = kit_exe_build(module, {}, packing(KitPacking::plain));
    // The rows below rely on this layout: 32 + 480 = 512 bytes, one full page, which the header
    // writes as last page 0.
    ASSERT_EQ(base.size(), 512u);
    ASSERT_EQ(rd16(base, 0x02), 0);

    struct Row {
        const char* what;
        uint16_t last_page, pages;
        size_t file_size;        // the file cut to this many bytes
        const char* message;     // "" = loads (and fails only the build check)
        uint32_t image;
    };
    // The declared size is pages * 512 when the last page is 0, otherwise (pages - 1) * 512 + last
    // page. It is then cut to the file size, and the 32-byte header comes off. So 600 with 0 pages
    // gives 88 - 32 = 56 bytes, while 1 with 0 pages gives -511 and is refused. A result of
    // exactly 0, as with 32 and 1 page, is refused too.
    const Row rows[] = {
        {"last page 0 is a full page", 0, 1, 512, "", 480},
        {"last page counts", 100, 1, 512, "", 100 - 32},
        {"declared size past the file is cut", 0, 40, 512, "", 480},
        {"file shorter than the header's pages", 0, 1, 300, "", 300 - 32},
        {"last page above 512 grows the image", 600, 0, 512, "", 600 - 512 - 32},
        {"last page above 512, cut to the file", 600, 1, 512, "", 480},
        {"negative image", 1, 0, 512, "%s: bad MZ header", 0},
        {"image ends inside the header", 20, 1, 512, "%s: bad MZ header", 0},
        {"header paragraphs equal the image", 32, 1, 512, "%s: bad MZ header", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The cut copy keeps base whole for the next row, and its header words are then
        // overwritten.
        std::vector<uint8_t> f(base.begin(), base.begin() + std::ptrdiff_t(row.file_size));
        wr16(f, 0x02, row.last_page);
        wr16(f, 0x04, row.pages);
        const Loaded l = load(f);
        if (*row.message) {
            char want[128];
            std::snprintf(want, sizeof want, row.message, "T.EXE");
            EXPECT_EQ(l.err, want);
        } else {
            EXPECT_EQ(l.err, NOT_EXPECTED);
            EXPECT_EQ(mem_image_size, row.image);
            EXPECT_EQ(0, std::memcmp(mem + 0x10000, module.data(), row.image));
        }
    }
}

TEST(MemLoad, RelocationEdgeCases) {
    std::vector<uint8_t> module(64, 0);
    wr16(module, 0x10, 0xF123);                 // wraps to 0x0123
    module[63] = 0x77;                          // the last byte: no whole word there
    // The 64-byte module is whole paragraphs, so no padding follows and a word at 63 would need
    // byte 64. The entry after it, 0x20, shows that the loader carries on past the one it leaves
    // out.
    const std::vector<uint32_t> relocs = {0x10, 63, 0x20};
    for (const PackingCase& pc : PACKINGS) {
        SCOPED_TRACE(pc.name);
        load(kit_exe_build(module, relocs, pc.opt));
        EXPECT_EQ(mem_rw(0x1000, 0x10), 0x0123);
        EXPECT_EQ(mem_rb(0x1000, 63), 0x77);
        // This byte lies just behind the image. It would be 0x10 if the relocation at 63 had been
        // applied.
        EXPECT_EQ(mem_rb(0x1000, 64), 0);
        EXPECT_EQ(mem_rw(0x1000, 0x20), 0x1000);
    }

    // An MZ relocation table cut by the end of the file: the whole entries are used.
    std::vector<uint8_t> f = kit_exe_build(module, {}, packing(KitPacking::plain));
    // The file has 32 + 64 = 96 bytes, so the table starts at 90: four bytes of one entry, then
    // two left over.
    const size_t table = f.size() - 6;              // one whole entry, then two bytes
    wr16(f, table, 0x0008);                         // offset
    wr16(f, table + 2, 0x0001);                     // segment: module offset 0x18
    // The header word at 0x18 is the table's position and the one at 0x06 its count. Five entries
    // are claimed where one is whole.
    wr16(f, 0x18, uint16_t(table));
    wr16(f, 0x06, 5);
    load(f);
    // Segment 1 and offset 8 make module offset 16 + 8 = 0x18, where a zero word became 0x1000.
    EXPECT_EQ(mem_rw(0x1000, 0x18), 0x1000);
    EXPECT_EQ(mem_rw(0x1000, table - 32), 0x0008);   // the entry itself is module data, loaded as it is
}

TEST(MemLoad, ShortFormWithLongSignatureIsTheLongForm) {
    // A short-form header whose first stub word happens to be the signature too
    // is read as the long form; the writer's stub never starts with it.
    const std::vector<uint8_t> module(0x200, 0);
    std::vector<uint8_t> f = kit_exe_build(module, {}, packing(KitPacking::exepack_short));
    // This is the start of the EXEPACK header: the 32-byte MZ header plus CS in bytes. The short
    // form has its signature at offset 14, the long form at 16 behind the skip length.
    const size_t e = 32 + size_t(rd16(f, 0x16)) * 16;
    ASSERT_EQ(rd16(f, e + 14), 0x4252);
    // The premise for the first load: the written stub must not look like a signature, or the file
    // would already be read as the long form.
    ASSERT_NE(rd16(f, e + 16), 0x4252);
    EXPECT_EQ(load(f).err, NOT_EXPECTED);
    wr16(f, e + 16, 0x4252);   // now skip length = 0x4252: nothing is left to unpack
    EXPECT_EQ(load(f).err, "EXEPACK data is corrupt");
}

TEST(MemBuild, CheckInBothModes) {
    KitModule m = kit_demo_module();
    ASSERT_TRUE(load(kit_exe_build(kit_module_bytes(m), m.relocs, KitExeOptions{})).ok);
    const std::string digits = kit_build_digits();
    ASSERT_EQ(digits.size(), 20u);
    std::string other = digits;
    // Changing just the last of the 20 digits forces the comparison to run to its end.
    other[19] = other[19] == '0' ? '1' : '0';

    // poke_at 0 means no change, so this table cannot alter DGROUP offset 0. The digits start at
    // 0x00DE and the road shape name at 0x08F5.
    struct Row {
        const char* what;
        uint16_t poke_at;       // 0: no change
        uint8_t poke;
        const char* expected;
        bool pass;
    };
    const Row rows[] = {
        {"any digits", 0, 0, "", true},
        {"null means any", 0, 0, nullptr, true},
        {"the kit's digits", 0, 0, digits.c_str(), true},
        {"other digits", 0, 0, other.c_str(), false},
        {"too few expected digits", 0, 0, "1987", false},
        {"a letter among the digits", 0x00DE + 7, 'A', "", false},
        {"a space as the last digit", 0x00DE + 19, ' ', "", false},
        {"a NUL as the first digit", 0x00DE, 0, "", false},
        {"road shape name changed", 0x08F5 + 11, 'p', "", false},
        {"road shape name changed, exact mode", 0x08F5, 'r', digits.c_str(), false},
    };
    // The module is loaded once, and each row restores this copy, so a poke from one row cannot
    // decide the next.
    const std::vector<uint8_t> saved(mem, mem + MEM_SIZE);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::memcpy(mem, saved.data(), MEM_SIZE);
        if (row.poke_at) dg_wb(row.poke_at, row.poke);
        EXPECT_EQ(mem_check_build(row.expected), row.pass);
    }
}

TEST(KitMap, DemoItemsNeitherOverlapNorLeaveDgroup) {
    const KitModule m = kit_demo_module();
    std::string err;
    EXPECT_TRUE(kit_check(m, &err)) << err;
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (const KitItem& it : m.dgroup) {
        // The sum is made in 64 bits so that it cannot wrap. An item may end exactly at 0x10000.
        EXPECT_LE(uint64_t(it.offset) + it.bytes.size(), 0x10000u) << it.owner << " at " << it.offset;
        spans.push_back({it.offset, uint32_t(it.offset + it.bytes.size())});
    }
    // Sorted by start, the spans need comparing with their neighbours only. End positions are
    // exclusive, so 0x100 to 0x105 may be followed directly by an item at 0x105.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].second, spans[i].first) << "items at 0x" << std::hex << spans[i - 1].first
                                                       << " and 0x" << spans[i].first << " overlap";
    for (const KitItem& it : m.code) EXPECT_LE(uint64_t(it.offset) + it.bytes.size(), KIT_DGROUP_MODULE_OFFSET);
    EXPECT_GE(kit_module_bytes(m).size(), KIT_DGROUP_MODULE_OFFSET + 0x80A8u);
}

TEST(KitMap, CheckNamesBothOwnersOfAnOverlap) {
    KitModule m;
    // The text fills 0x100 to 0x104 with its NUL, and the word takes 0x104 and 0x105, so one
    // shared byte must be enough to be reported.
    kit_dg_text(m, 0x100, "ABCD", "first");
    kit_dg_word(m, 0x104, 7, "second");       // on the NUL of "ABCD"
    std::string err;
    EXPECT_FALSE(kit_check(m, &err));
    // The message must name the two owners, because whoever adds an item needs to know which other
    // one it hit.
    EXPECT_NE(err.find("first"), std::string::npos) << err;
    EXPECT_NE(err.find("second"), std::string::npos) << err;
    KitModule past;
    // A word at 0xFFFF needs a byte at 0x10000, outside DGROUP, so the check must refuse it
    // without an overlap.
    kit_dg_word(past, 0xFFFF, 7, "edge");
    EXPECT_FALSE(kit_check(past, &err));
}
