// The resource manager over mem: archive loading and its failures, the cache,
// the buffers, resource lookup, the random generators, the CRC and fatal.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_codec.h"
#include "kit/kit_res.h"
#include "kit_fixture.h"
#include "platform/host.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "platform/res.h"
#include "platform/timer.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Carries the message of a fatal out of the code under test, so that a test can compare the text
// and go on running.
struct FatalThrown {
    std::string text;
};
// A fatal handler must not return to the code that failed. Throwing unwinds from there straight
// back to fatal_of.
[[noreturn]] void throw_fatal(const char* text) { throw FatalThrown{text}; }

// Runs f and returns the text of the fatal it raised. The fallback text makes a fatal that did not
// happen show up as an ordinary mismatch in EXPECT_EQ. Other exceptions pass through.
std::string fatal_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalThrown& e) {
        return e.text;
    }
    return "(no fatal)";
}

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on each platform.
// Each draw supplies one byte, its low 8 bits.
Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng{seed};
    Bytes b(n);
    for (uint8_t& x : b) x = uint8_t(rng());
    return b;
}

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// A packed archive file with a header of our choosing.
Bytes packed_header(uint32_t packed_len, uint32_t unpacked_len, uint16_t method) {
    // Builds 16 bytes: a zero dword, the packed length at 4, the unpacked length at 8, the method
    // word at 12 and two zeros. The lengths need not match the stream that follows, which is how
    // the tests make headers that lie.
    Bytes b = le32(0);
    for (Bytes part : {le32(packed_len), le32(unpacked_len)}) b.insert(b.end(), part.begin(), part.end());
    b.insert(b.end(), {uint8_t(method), uint8_t(method >> 8), 0, 0});
    return b;
}

class Res : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run in parallel out of each other's
        // directory.
        dir_ = fs::temp_directory_path() /
               ("vn_res_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        test_load_kit_module();
        host_set_game_dir(dir_.c_str());
        mem_init();
        res_set_fatal_handler(throw_fatal);
    }
    void TearDown() override {
        // A handler left installed would outlive the fixture, and FatalDeath needs the default
        // behaviour, which ends the process.
        res_set_fatal_handler(nullptr);
        fs::remove_all(dir_);
    }
    // On failure ASSERT_TRUE leaves only this helper: the error is recorded and the calling test
    // goes on.
    void write(const std::string& name, const Bytes& bytes) {
        std::string err;
        ASSERT_TRUE(kit_write_file((dir_ / name).string(), bytes, &err)) << err;
    }
    // Forgets every cached archive.
    void reset_cache() {
        // An entry whose segment word is 0 is free, so zeroing the whole table empties the cache.
        // Tests that reuse a file name need this, or they would get the archive loaded before.
        for (int i = 0; i < RES_CACHE_ENTRIES * RES_CACHE_ENTRY_BYTES; ++i) dg_wb(uint16_t(DG_CACHE_TABLE + i), 0);
        mem_init();
    }
    // A name of full length fills its field without a NUL. The extra zero byte in n ends the
    // string in that case.
    static std::string entry_name(int i) {
        char n[RES_CACHE_NAME_BYTES + 1] = {};
        for (int k = 0; k < RES_CACHE_NAME_BYTES; ++k) n[k] = char(dg_rb(uint16_t(DG_CACHE_TABLE + 16 * i + k)));
        return n;
    }
    // A cache entry is 16 bytes: the name from 0, the size in paragraphs at 12 and the segment at
    // 14.
    static uint16_t entry_seg(int i) { return dg_rw(uint16_t(DG_CACHE_TABLE + 16 * i + 14)); }
    static uint16_t entry_size(int i) { return dg_rw(uint16_t(DG_CACHE_TABLE + 16 * i + 12)); }

    fs::path dir_;
};

// Checks an archive in mem against the resources it was built from.
void expect_archive(FarPtr a, const std::vector<KitResource>& res, const std::string& what) {
    const uint32_t base = far_addr(a);
    const uint32_t n = uint32_t(res.size());
    // Must stop here on a mismatch, because the places of the pointers below are worked out from
    // n.
    ASSERT_EQ(mem_rw(far_seg(a), 4), n) << what;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const FarPtr p = mem_rfar(far_seg(a), uint16_t(6 + 4 * n + 4 * i));
        // Normalised means that the segment carries all but the last 16 bytes of the address. Data
        // 30 bytes into an archive gets the archive's segment + 1 and offset 14.
        EXPECT_LT(far_off(p), 16) << what << ": pointer " << i << " is not normalised";
        EXPECT_EQ(far_addr(p), base + 6 + 8 * n + offset) << what << ": pointer " << i;
        const Bytes& d = res[i].data;
        // An empty vector may return a null data(), which memcmp must not be given even for a
        // length of 0.
        EXPECT_TRUE(d.empty() || std::memcmp(mem + far_addr(p), d.data(), d.size()) == 0)
            << what << ": data of resource " << i;
        // The data blocks lie back to back without padding, so an empty resource shares its
        // address with the next one.
        offset += uint32_t(d.size());
    }
}

// Inputs that strain the packers in different ways, from nothing at all to 70000 bytes, which is
// more than one 64 KB segment holds.
std::vector<std::pair<std::string, Bytes>> payloads() {
    Bytes heavy90;
    // Three bytes in four are 0x90 and the fourth is the low byte of its index: 4, 0x90, 0x90,
    // 0x90, 8 and so on.
    for (int i = 0; i < 500; ++i) heavy90.push_back(i % 4 ? 0x90 : uint8_t(i));
    Bytes runs;
    // Run lengths go up and down between 1 and 400: value 30 is repeated 391 times, value 31 only
    // 4 times. Some runs are therefore longer than a byte can count.
    for (int i = 0; i < 80; ++i) runs.insert(runs.end(), size_t(i * 13 % 400 + 1), uint8_t(i));
    std::string text;
    for (int i = 0; i < 100; ++i) text += "Stage " + std::to_string(i % 5 + 1) + ": keep right of the line.\n";
    return {
        {"empty", {}},
        {"one byte", {0x90}},
        {"0x90 heavy", heavy90},
        {"runs", runs},
        {"text", Bytes(text.begin(), text.end())},
        {"70 KB random", random_bytes(70000, 1)},
    };
}

}  // namespace

TEST_F(Res, PackedArchivesRoundTripInEveryMethod) {
    for (uint16_t method : {2, 3, 4, 8}) {
        for (const auto& [what, data] : payloads()) {
            // Each round writes other contents under the same name, so without this the load would
            // return the previous round's archive.
            reset_cache();
            // The resources before and after the payload show that its length shifts the later
            // pointers correctly, also when it is empty.
            const std::vector<KitResource> res = {{"HEAD", {1, 2, 3}}, {"DAT", data}, {"TAIL", {0x90, 0x90}}};
            write("ROUND.PES", kit_packed_file(method, kit_archive_build(res)));
            const FarPtr a = load_archive("ROUND.PES", 0);
            EXPECT_EQ(a, far_make(RES_CACHE_BASE_SEG, 0));
            expect_archive(a, res, what + " method " + std::to_string(method));
        }
    }
}

TEST_F(Res, CrunchedArchiveWithForcedClearsLoads) {
    const std::vector<KitResource> res = {{"RND", random_bytes(30000, 9)}, {"ZERO", Bytes(5000, 0)}};
    KitLzwOptions opt;
    // Makes the packer emit additional clears, so the unpacker has to start its code table afresh
    // in the middle of the stream.
    opt.clear_every = 513;
    write("CLR.PES", kit_packed_file(8, kit_archive_build(res), opt));
    expect_archive(load_archive("CLR.PES", 0), res, "clears");
}

TEST_F(Res, RawArchiveLoadsAndTunesAreFoundByName) {
    std::string err;
    ASSERT_TRUE(kit_res_files(dir_.string(), &err)) << err;
    char name[16];
    // The name comes from the data segment, not from a constant, which checks that it agrees with
    // the file kit_res_files wrote.
    dg_text(DG_SOUND_ARCHIVE_NAME, name, sizeof name);
    const FarPtr a = load_raw_archive(name, 0);
    expect_archive(a, kit_res_tunes(), "sound archive");
    for (int i = 0; i < 4; ++i) {
        char tune[5];
        // The array is not initialised, so the stored name must bring its own NUL, and
        // RES_TUNE_NAME_SIZE must not exceed 5. The names in the data segment must also stand in
        // the order of kit_res_tunes.
        std::memcpy(tune, mem + MEM_DGROUP_BASE + DG_RESULTS_TUNE_NAME + RES_TUNE_NAME_SIZE * i, RES_TUNE_NAME_SIZE);
        const FarPtr p = res_find(a, tune);
        const Bytes& want = kit_res_tunes()[size_t(i)].data;
        EXPECT_EQ(std::memcmp(mem + far_addr(p), want.data(), want.size()), 0) << tune;
    }
}

TEST_F(Res, ResFindPadsShortNamesAndFindsNulPaddedEntries) {
    // The longest name comes first on purpose: a search that compared only the given letters would
    // return ABCD, with data 1, for "AB".
    const std::vector<KitResource> res = {{"ABCD", {1}}, {"AB", {2}}, {"A", {3}}};
    write("F.ARC", kit_archive_build(res));
    const FarPtr a = load_raw_archive("F.ARC", 0);
    char ab[5] = "AB";
    EXPECT_EQ(mem[far_addr(res_find(a, ab))], 2);
    EXPECT_STREQ(ab, "AB") << "the caller's string is left alone";
    char a1[5] = "A";
    EXPECT_EQ(mem[far_addr(res_find(a, a1))], 3);
    char abcd[5] = "ABCD";
    EXPECT_EQ(mem[far_addr(res_find(a, abcd))], 1);
    char zz[5] = "ZZ";
    // The name is padded to four characters before it is printed: "ZZ" brings two spaces and the
    // message adds its own, which makes three.
    EXPECT_EQ(fatal_of([&] { res_find(a, zz); }), "Resource ZZ   is missing");
    char abc[5] = "ABC";
    EXPECT_EQ(fatal_of([&] { res_find(a, abc); }), "Resource ABC  is missing");
}

TEST_F(Res, ResFindListStoresOffsetFirstPointers) {
    const std::vector<KitResource> res = {{"ONE", {1}}, {"TWO", {2}}, {"THRE", {3}}};
    write("L.ARC", kit_archive_build(res));
    const FarPtr a = load_raw_archive("L.ARC", 0);
    // Names in a list take exactly four characters each, padded with spaces and without
    // separators. This one reads THRE, ONE, TWO.
    const char list[] = "THREONE TWO ";
    res_find_list(a, list, MEM_DGROUP_SEG, 0x9000);
    for (int i = 0; i < 3; ++i) {
        const FarPtr p = dg_rfar(uint16_t(0x9000 + 4 * i));
        // The pointers follow the order of the list, not that of the archive, so the data bytes
        // read 3, 1, 2.
        EXPECT_EQ(mem[far_addr(p)], i == 0 ? 3 : i) << i;
    }
    // The slot after the third pointer, at 0x9000 + 12, must still be zero.
    EXPECT_EQ(dg_rd(0x900C), 0u) << "the list ended at its NUL";
}

TEST_F(Res, LoaderFailuresUseTheGamesMessages) {
    struct Case {
        const char* what;
        Bytes file;              // empty: no file at all
        bool raw;
        std::string message;
    };
    const Bytes arch = kit_archive_build({{"X", Bytes(40, 7)}});
    auto with_stream = [](Bytes head, const Bytes& stream) {
        head.insert(head.end(), stream.begin(), stream.end());
        return head;
    };
    // 1 MiB is 0x10000 paragraphs, one more than a word holds. The archive in arch is 6 + 8 + 40 =
    // 54 bytes, so a header that claims 60 ends in "Unpacked 54 bytes". The stream bytes 1, 1 form
    // the little-endian node count 257.
    const Case cases[] = {
        {"raw: no file", {}, true, "No archive T.ARC"},
        {"raw: no length", {1, 2, 3}, true, "No archive T.ARC"},
        {"raw: 1 MiB needs more than 0xFFFF paragraphs", le32(0x100000), true, "No archive T.ARC"},
        {"packed: no file", {}, false, "Cannot open the packed archive T.ARC"},
        {"packed: short header", Bytes(15, 0), false, "Cannot open the packed archive T.ARC"},
        {"packed: 1 MiB unpacked", packed_header(0, 0x100000, 2), false, "Cannot open the packed archive T.ARC"},
        {"unknown method", with_stream(packed_header(4, 4, 5), {1, 2, 3, 4}), false, "Packing method 5?"},
        {"too few bytes", with_stream(packed_header(10, 11, 2), Bytes(10, 1)), false, "Unpacked 10 bytes"},
        {"packed length past the file's end", with_stream(packed_header(100000, 60, 2), arch), false,
         "Unpacked 54 bytes"},
        {"squeezed node count 257", with_stream(packed_header(2, 46, 4), {0x01, 0x01}), false,
         "Squeezed archive with a bad tree"},
        {"squeezed node count cut short", with_stream(packed_header(1, 46, 4), {0x01}), false,
         "Squeezed archive with a bad tree"},
        {"crunched width 13", with_stream(packed_header(3, 46, 8), {13, 0x41, 0}), false,
         "Crunch code width 13, not 12"},
        {"crunched stream empty", packed_header(0, 46, 8), false, "Crunch code width -1, not 12"},
        {"crunched width only", with_stream(packed_header(1, 46, 8), {12}), false,
         "Crunched archive without data"},
    };
    for (const Case& c : cases) {
        reset_cache();
        // Removes the previous case's file, since a case with empty contents writes none and
        // expects the open to fail.
        fs::remove(dir_ / "T.ARC");
        if (!c.file.empty()) write("T.ARC", c.file);
        EXPECT_EQ(fatal_of([&] { c.raw ? load_raw_archive("T.ARC", 0) : load_archive("T.ARC", 0); }),
                  c.message)
            << c.what;
    }
}

TEST_F(Res, ExcessOutputNeverPassesTheAllocation) {
    // The header claims 100 bytes; the stream makes 5000. Allocation: 7 paragraphs.
    const Bytes raw = random_bytes(5000, 4);
    for (uint16_t method : {2, 3, 4, 8}) {
        reset_cache();
        const Bytes stream = kit_pack_stream(method, raw);
        // The packed length is true and only the unpacked length lies, so the whole stream is read
        // and unpacked.
        Bytes file = packed_header(uint32_t(stream.size()), 100, method);
        file.insert(file.end(), stream.begin(), stream.end());
        write("BIG.PES", file);
        const uint32_t base = uint32_t(RES_CACHE_BASE_SEG) * 16;
        // The fill has to come after reset_cache and before the load, so that a byte that is no
        // longer 0xCC was written by the loader.
        std::memset(mem + base, 0xCC, 0x10000);
        // The message counts all the bytes the stream produced, not the 100 that were stored.
        EXPECT_EQ(fatal_of([&] { load_archive("BIG.PES", 0); }), "Unpacked 5000 bytes") << method;
        EXPECT_EQ(std::memcmp(mem + base, raw.data(), 100), 0) << method;
        // 7 paragraphs are 112 bytes. Starting at 100 requires the 12 spare bytes of the
        // allocation to stay untouched as well.
        for (uint32_t i = 100; i < 0x10000; ++i)
            ASSERT_EQ(mem[base + i], 0xCC) << "method " << method << " wrote at " << i;
    }
}

TEST_F(Res, ARawReadStopsAtTheFilesEndAndRelocationStaysInItsRoom) {
    // 20 bytes that claim 5000 resources: the directory cannot fit in 2 paragraphs.
    Bytes file = le32(20);
    // The bytes 0x88, 0x13 are the count 0x1388 = 5000. Its directory would take 6 + 8 * 5000 =
    // 40006 bytes, against the 32 bytes allocated.
    file.insert(file.end(), {0x88, 0x13});
    file.resize(20, 0x11);
    write("LIE.ARC", file);
    const uint32_t base = uint32_t(RES_CACHE_BASE_SEG) * 16;
    std::memset(mem + base, 0xCC, 0x20000);
    const FarPtr a = load_raw_archive("LIE.ARC", 0);
    EXPECT_EQ(far_seg(a), RES_CACHE_BASE_SEG);
    // The bytes match the file exactly, so no pointer was relocated, not even within the
    // allocation.
    EXPECT_EQ(std::memcmp(mem + base, file.data(), file.size()), 0);
    for (uint32_t i = 20; i < 0x20000; ++i) ASSERT_EQ(mem[base + i], 0xCC) << "written at " << i;

    // A length beyond the file: only what the file holds is read.
    Bytes shortf = le32(1000);
    shortf.insert(shortf.end(), {0, 0});
    write("SHORT.ARC", shortf);
    const FarPtr s = load_raw_archive("SHORT.ARC", 0);
    // The file has 6 bytes and claims 1000. Byte 6 is the first one the file cannot supply, and it
    // still holds the fill from above.
    EXPECT_EQ(mem[far_addr(s) + 6], 0xCC);
}

TEST_F(Res, TheSameNameTwiceReadsTheFileOnce) {
    write("ONCE.PES", kit_packed_file(8, kit_archive_build({{"A", {1, 2, 3}}})));
    write("ONCE.ARC", kit_archive_build({{"A", {1, 2, 3}}}));
    const FarPtr p = load_archive("ONCE.PES", 0);
    const FarPtr r = load_raw_archive("ONCE.ARC", 0);
    // With the files gone, the second loads can succeed only from the cache.
    fs::remove(dir_ / "ONCE.PES");
    fs::remove(dir_ / "ONCE.ARC");
    EXPECT_EQ(load_archive("ONCE.PES", 0), p);
    EXPECT_EQ(load_raw_archive("ONCE.ARC", 0), r);
    // Names are matched case-sensitively: another spelling is another entry.
    write("ONCE.ARC", kit_archive_build({{"A", {1, 2, 3}}}));
    // The load has to open ONCE.ARC under the other spelling, or it would end in a fatal. Case
    // therefore matters to the cache but not to finding the file.
    EXPECT_NE(load_raw_archive("once.arc", 0), r);
}

TEST_F(Res, NamesOfTwelveCharactersAreStoredWithoutNul) {
    write("ABCDEFGH.ARC", kit_archive_build({{"A", {1}}}));
    const FarPtr a = load_raw_archive("ABCDEFGH.ARC", 0);
    // The twelfth character is the last byte before the size word at 12, so a NUL after it would
    // damage the size. The archive is 6 + 8 + 1 = 15 bytes, which rounds up to 1 paragraph.
    EXPECT_EQ(dg_rb(uint16_t(DG_CACHE_TABLE + 11)), 'C');
    EXPECT_EQ(entry_size(0), 1);
    EXPECT_EQ(load_raw_archive("ABCDEFGH.ARC", 0), a);
}

TEST_F(Res, AThirtyFirstArchiveTakesOverTheThirtiethEntry) {
    const auto name = [](int i) { return std::string("A").append(std::to_string(i)).append(".ARC"); };
    // Each archive is 6 + 8 + 50 = 64 bytes, exactly 4 paragraphs. Equal sizes let the 31st fit
    // where the 30th was.
    for (int i = 0; i < 31; ++i) write(name(i), kit_archive_build({{"R", Bytes(50, uint8_t(i))}}));
    std::vector<FarPtr> at;
    for (int i = 0; i < 31; ++i) at.push_back(load_raw_archive(name(i).c_str(), 0));
    EXPECT_EQ(entry_name(29), "A30.ARC");
    EXPECT_EQ(at[30], at[29]) << "placed where the 30th was";
    EXPECT_EQ(dg_rw(DG_CACHE_NEXT), entry_seg(29) + entry_size(29));
    EXPECT_EQ(load_raw_archive("A28.ARC", 0), at[28]) << "the others stay cached";
    // A30 took over the entry of A29, so this reads the file again and pushes A30 out in turn. The
    // check of A28 comes first, while the table is as the 31st load left it.
    EXPECT_EQ(load_raw_archive("A29.ARC", 0), at[29]) << "the 30th is loaded again";
    EXPECT_EQ(entry_name(29), "A29.ARC");
}

TEST_F(Res, EvictionDropsTheNewestArchivesFirst) {
    // Room for 0x1000 paragraphs between the cache base and the buffers.
    buf_alloc(uint16_t(RES_BUF_TOP_SEG - RES_CACHE_BASE_SEG - 0x1000));
    // 14 bytes are the header and directory of one resource, so the file is one byte short of
    // paras paragraphs and the loader must round up. For 0x400 that is 16383 bytes.
    auto archive_of = [](uint32_t paras) { return kit_archive_build({{"R", Bytes(paras * 16 - 1 - 14, 0x55)}}); };
    write("A.ARC", archive_of(0x400));
    write("B.ARC", archive_of(0x400));
    write("C.ARC", archive_of(0x400));
    write("D.ARC", archive_of(0x800));
    write("E.ARC", archive_of(0xC00));
    const FarPtr a = load_raw_archive("A.ARC", 0);
    const FarPtr b = load_raw_archive("B.ARC", 0);
    const FarPtr c = load_raw_archive("C.ARC", 0);
    EXPECT_EQ(far_seg(c), RES_CACHE_BASE_SEG + 0x800);
    // A, B and C fill 0xC00 of the 0x1000 paragraphs. D needs 0x800, and dropping C alone raises
    // the free 0x400 to that.
    EXPECT_EQ(load_raw_archive("D.ARC", 0), c) << "C is dropped for D";
    EXPECT_EQ(entry_name(2), "D.ARC");
    EXPECT_EQ(entry_seg(3), 0);
    // A, B and D fill the room completely. Dropping D frees 0x800, still too little for E's 0xC00,
    // so B goes too and A stays.
    EXPECT_EQ(load_raw_archive("E.ARC", 0), b) << "D and B are dropped for E";
    EXPECT_EQ(entry_name(0), "A.ARC");
    EXPECT_EQ(entry_name(1), "E.ARC");
    EXPECT_EQ(entry_seg(2), 0);
    EXPECT_EQ(load_raw_archive("A.ARC", 0), a);
    // The extra paragraphs count too, added in 32 bits.
    EXPECT_EQ(fatal_of([] { cache_alloc("X", 0x100, 0xFFFF); }), "No room to cache X");
}

TEST_F(Res, CacheAllocationPastTheFirstEntryIsFatal) {
    EXPECT_EQ(fatal_of([] { cache_alloc("HUGE.PES", 0xFFFF, 2); }), "No room to cache HUGE.PES")
        << "0xFFFF + 2 must not wrap to a small request";
    // The request needs 0x7100 free paragraphs while it is made. It lands at the cache base, so
    // the refused request before it left nothing behind.
    EXPECT_EQ(cache_alloc("FITS", 0x100, 0x7000), RES_CACHE_BASE_SEG);
    EXPECT_EQ(dg_rw(DG_CACHE_NEXT), RES_CACHE_BASE_SEG + 0x100) << "the extra is not kept";
}

TEST_F(Res, BuffersAreTakenFromTheTopAndFreedInReverse) {
    const uint16_t a = buf_alloc(0x100);
    const uint16_t b = buf_alloc(0x200);
    // The top starts at 0xA000: less 0x100 it is 0x9F00, and less another 0x200 it is 0x9D00.
    EXPECT_EQ(a, 0x9F00);
    EXPECT_EQ(b, 0x9D00);
    EXPECT_EQ(dg_rw(DG_BUF_TOP), 0x9D00);
    buf_free(b);
    EXPECT_EQ(dg_rw(DG_BUF_TOP), 0x9F00);
    buf_free(a);
    EXPECT_EQ(dg_rw(DG_BUF_TOP), RES_BUF_TOP_SEG);
    EXPECT_EQ(fatal_of([] { buf_free(0x1234); }), "Buffer to free not found");
}

TEST_F(Res, BufferFailures) {
    // This size would bring the top exactly down to the cache base. Touching it already counts as
    // meeting, even with no archive loaded.
    EXPECT_EQ(fatal_of([] { buf_alloc(RES_BUF_TOP_SEG - RES_CACHE_BASE_SEG); }), "Buffers meet archives");
    // The refused request above must not have used a slot, or this loop would run out early and
    // throw outside fatal_of.
    for (int i = 0; i < RES_BUF_SLOTS; ++i) buf_alloc(0x10);
    EXPECT_EQ(fatal_of([] { buf_alloc(0x10); }), "No buffer slot free");
}

TEST_F(Res, FatalRestoresTheTimerFirst) {
    timer_install_menu();
    EXPECT_EQ(fatal_of([] { fatal_dg(DG_MSG_NO_BUF_SLOT); }), "No buffer slot free");
    // The handler throws, so anything after its call is skipped. The timer can be unhooked here
    // only if that was done before the handler ran.
    EXPECT_FALSE(timer_is_hooked());
}

TEST_F(Res, RandomGenerators) {
    // 41 and 18467 are the well-known first values of the Microsoft C rand with seed 1, so this
    // needs the generator as SetUp leaves it.
    EXPECT_EQ(crt_rand(), 41);
    EXPECT_EQ(crt_rand(), 18467);

    struct Case {
        uint8_t b;
        uint16_t result;
        uint8_t stored;
    };
    // In these cases the result is b doubled, plus 1 when its top bit was clear, and the low byte
    // goes back into the table. 0x40 gives 0x81, while 0xC0 gives 0x180 and stores 0x80.
    for (const Case& c : {Case{0x40, 0x81, 0x81}, Case{0xC0, 0x180, 0x80}, Case{0x7F, 0xFF, 0xFF},
                          Case{0x80, 0x100, 0x00}}) {
        // The counter is decremented before use: 0x0106 becomes 0x0105, whose low byte selects
        // entry 5.
        dg_ww(DG_RAND8_COUNTER, 0x0106);
        dg_wb(DG_RAND8_TABLE + 5, c.b);
        EXPECT_EQ(rand8(), c.result) << int(c.b);
        EXPECT_EQ(dg_rb(DG_RAND8_TABLE + 5), c.stored) << int(c.b);
        EXPECT_EQ(dg_rw(DG_RAND8_COUNTER), 0x0105);
    }
}

TEST(Crc8, ReflectedPolynomialAndASignedWordLength) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc8_b8(digits, 9, 0), 0x56);
    const uint8_t zero = 0;
    // A zero byte leaves only the eight shifts, each with an XOR of 0xB8 when a 1 drops out at the
    // right: 5A, 2D, AE, 57, 93, F1, C0, 60, 30.
    EXPECT_EQ(crc8_b8(&zero, 1, 0x5A), 0x30);
    EXPECT_EQ(crc8_b8(nullptr, 0, 0x5A), 0x5A) << "a length of 0 reads nothing";
    const std::vector<uint8_t> none;
    EXPECT_EQ(crc8_b8(none.data(), none.size(), 0x5A), 0x5A);
    // As a signed word 0x8000 is negative, and the result is that of a single byte. Taking it as
    // 32768 would read far past zero.
    EXPECT_EQ(crc8_b8(&zero, 0x8000, 0x5A), 0x30) << "the length is a signed word";
}

TEST(FatalFormat, SubstitutesOneArgumentAndPrintsTheRestLiterally) {
    struct Case {
        const char* fmt;
        FatalArg arg;
        const char* want;
    };
    // The first specifier that is supported uses up the argument, and later ones are printed as
    // they stand. Unsupported ones such as %5d, %n and %lx do not use it, so in "Long %lx %d" the
    // 9 goes to %d. The argument's own type decides between text and number, and -1 under %u
    // prints as 32 bits.
    const Case cases[] = {
        {"Missing %s", FatalArg("X.ARC"), "Missing X.ARC"},
        {"Count %d", FatalArg(-5), "Count -5"},
        {"Count %i", FatalArg(7), "Count 7"},
        {"Count %ld", FatalArg(uint64_t(5000000000ull)), "Count 5000000000"},
        {"Count %u", FatalArg(-1), "Count 4294967295"},
        {"Count %lu", FatalArg(12), "Count 12"},
        {"Hex %x/%X", FatalArg(0xBEEF), "Hex beef/%X"},
        {"Char %c", FatalArg('Q'), "Char Q"},
        {"100%% sure %s", FatalArg("yes"), "100% sure yes"},
        {"Two %s and %s", FatalArg("one"), "Two one and %s"},
        {"Width %5d", FatalArg(3), "Width %5d"},
        {"Bad %n here %s", FatalArg("ok"), "Bad %n here ok"},
        {"Long %lx %d", FatalArg(9), "Long %lx 9"},
        {"A number as text %s", FatalArg(42), "A number as text 42"},
        {"A text as number %d", FatalArg("abc"), "A text as number abc"},
        {"No argument %s", FatalArg(), "No argument %s"},
        {"Trailing %", FatalArg(1), "Trailing %"},
    };
    char out[512];
    for (const Case& c : cases) {
        fatal_format(out, sizeof out, c.fmt, c.arg);
        EXPECT_STREQ(out, c.want) << c.fmt;
    }
    const std::string longer(600, 'x');
    // The return value is the length after cutting, not the 600 characters that were asked for.
    EXPECT_EQ(fatal_format(out, sizeof out, "%s", FatalArg(longer.c_str())), RES_FATAL_MAX_CHARS);
}

TEST(FatalDeath, EndsTheProgramWithStatus3AndTheGamesText) {
    headless_reset();
    plat_select(plat_headless());
    test_load_kit_module();
    // Uses no fixture, so no throwing handler is installed and the fatal really exits. EXPECT_EXIT
    // runs it in a child process and matches the text against its stderr.
    EXPECT_EXIT(fatal_dg(DG_MSG_CACHE_FULL, "X.PES"), ::testing::ExitedWithCode(3),
                "fatal: No room to cache X.PES");
}

TEST(KitRes, ContentKeepsToItsRooms) {
    KitModule m;
    kit_res_items(m);
    std::string err;
    EXPECT_TRUE(kit_check(m, &err)) << err;
    // The length must be strictly less than the room, which leaves a byte for the NUL.
    for (const KitResText& t : kit_res_fatal_texts())
        EXPECT_LT(std::strlen(t.text), t.room) << std::hex << t.dg_off;
    for (const KitItem& it : m.dgroup) {
        // The next item starts at 0x0B0F, 10 bytes further on, so a longer one would run into it.
        if (it.offset == 0x0B05) {
            EXPECT_LE(it.bytes.size(), 10u);
        } else if (it.offset == 0x0B0F) {
            EXPECT_LE(it.bytes.size(), 7u);
        } else if (it.offset == 0x6454) {
            // From 0x6454 to 0x650C are 184 bytes, two for each of the 92 notes.
            EXPECT_EQ(it.offset + it.bytes.size(), 0x650Cu) << "notes 1 to 92";
        }
    }
    // The PC timer counts at about 1193182 Hz, and divided by 1000 Hz that gives 1193.
    EXPECT_EQ(kit_res_note_divisor(KIT_NOTE_1000HZ), 1193);
}

TEST(KitRes, TunesUseEveryCommandAndFixedPitchesOnly) {
    std::vector<int> seen(256, 0);
    for (const KitResource& t : kit_res_tunes()) {
        // The loop header has no step because each branch advances by the length of its command: 3
        // bytes for a note, 2 for 0xFE, 3 for 0xFB to 0xFD and 1 for the rest. A wrong length
        // would make operands count as commands.
        for (size_t i = 0; i < t.data.size();) {
            const uint8_t c = t.data[i];
            ++seen[c];
            if (c <= 0x7F) {
                // Fixed pitches only: notes 85 to 87 are the simulation's live tones.
                EXPECT_LE(c, 84) << t.name;
                i += 3;
            } else if (c == 0xFE) {
                i += 2;
            } else if (c >= 0xFB && c <= 0xFD) {
                i += 3;
            } else {
                i += 1;
            }
        }
    }
    for (int c : {0x00, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0xFF})
        EXPECT_GT(seen[c], 0) << std::hex << c;
}

TEST_F(Res, KitTunesPlayToTheirEnd) {
    std::string err;
    ASSERT_TRUE(kit_res_files(dir_.string(), &err)) << err;
    const FarPtr a = load_raw_archive(KIT_SOUND_ARCHIVE, 0);
    // Playback advances only in timer_isr, which the loop calls directly, so a tune plays without
    // waiting for real time.
    timer_install_menu();
    for (int i = 0; i < 4; ++i) {
        char tune[5];
        std::memcpy(tune, mem + MEM_DGROUP_BASE + DG_RESULTS_TUNE_NAME + RES_TUNE_NAME_SIZE * i, RES_TUNE_NAME_SIZE);
        snd_play_oneshot(res_find(a, tune));
        int ticks = 0, ticks_at_1193 = 0;
        // The limit turns a tune that never ends into a failed check instead of a hang.
        while (dg_rb(DG_SND_PLAYING) != SND_PLAYING_NONE && ticks < 5000) {
            timer_isr();
            ++ticks;
            // Adds 1 for a tick on which the speaker is on with the 1000 Hz divisor. At 100 ticks
            // a second, a note of one second counts 100.
            ticks_at_1193 += timer_spk_on() && timer_spk_divisor() == 1193;
        }
        EXPECT_LT(ticks, 5000) << tune;
        if (i == 1) {
            EXPECT_EQ(ticks_at_1193, 100) << "the intro holds the 1000 Hz note for a second";
        }
    }
}
