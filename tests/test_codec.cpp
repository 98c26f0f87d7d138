// The ARC decoder core: edge tables for each method, the output sink's bounds,
// the input's end, and round trips against the kit's encoders for both policies.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kit/kit_codec.h"
#include "platform/codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// decode() puts this many bytes behind the sink's room, so a write up to 32 bytes too far still
// lands inside the vector and shows.
constexpr size_t GUARD_BYTES = 32;
constexpr uint8_t GUARD = 0xA5;

// The outcome of one codec_unpack call, copied out so that it outlives the buffer and the sink
// that decode() works with.
struct Decoded {
    CodecStatus status = CodecStatus::ok;
    int32_t detail = 0;
    // The sink's own count, which goes on past the capacity, so it can be larger than
    // stored.size().
    uint64_t count = 0;
    Bytes stored;          // the bytes inside the capacity
    bool guard_intact = true;
};

// Both objects are static, so the address &dos_policy() that the edge tables store stays good for
// the whole run. masks[n] has the low n bits set, for example masks[3] = 0x07.
const CodecPolicy& dos_policy() {
    static const uint8_t masks[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
    static const CodecPolicy p = codec_policy_dos(masks);
    return p;
}

// Runs one stream through codec_unpack into a guarded buffer. A negative packed_len stands for the
// stream's real size; any other value goes to the input unchanged, so a test can claim fewer or
// more bytes than the stream has.
Decoded decode(uint16_t method, const Bytes& stream, size_t capacity,
               const CodecPolicy& pol = dos_policy(), int64_t packed_len = -1) {
    Bytes buf(capacity + GUARD_BYTES, GUARD);
    CodecSink sink;
    sink.data = buf.data();
    sink.capacity = capacity;
    CodecInput in(stream.data(), stream.size(), packed_len < 0 ? stream.size() : uint64_t(packed_len));
    const CodecResult r = codec_unpack(method, in, sink, pol);
    Decoded d;
    d.status = r.status;
    d.detail = r.detail;
    d.count = sink.count;
    // The smaller of the two is taken because count may exceed the room: with capacity 10 and 50
    // bytes of output, copying by count would take in guard bytes.
    d.stored.assign(buf.begin(), buf.begin() + std::min<uint64_t>(capacity, sink.count));
    // The and-assignment keeps a single damaged byte from being forgotten when the bytes after it
    // are whole.
    for (size_t i = capacity; i < buf.size(); ++i) d.guard_intact &= buf[i] == GUARD;
    return d;
}

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A crunched stream of given codes: the width byte, then the codes packed at that width.
Bytes crunched_codes(const std::vector<uint32_t>& codes, int width) {
    Bytes stream{uint8_t(width)};
    const Bytes packed = kit_lzw_pack(codes, width);
    stream.insert(stream.end(), packed.begin(), packed.end());
    return stream;
}

// A row of an edge table: a stream, the policy, and what decoding it gives.
struct EdgeCase {
    const char* what;
    Bytes stream;
    // Not owned: it points to the static DOS policy or to a policy local to the test, which must
    // live as long as the table.
    const CodecPolicy* pol;
    CodecStatus status;
    // For a rejected header the tables expect the value that was read, such as 257 or 13, or -1
    // where the stream ended before it. Success and empty_crunch give 0.
    int32_t detail;
    Bytes out;
};

// The room of 100 bytes is more than the longest output in the edge tables, 33 bytes, so stored is
// the complete output and comparing it also checks its length.
void expect_decodes(uint16_t method, const EdgeCase& c) {
    const Decoded d = decode(method, c.stream, 100, *c.pol);
    EXPECT_EQ(d.status, c.status) << c.what;
    EXPECT_EQ(d.detail, c.detail) << c.what;
    EXPECT_EQ(d.stored, c.out) << c.what;
}

// The standard fixes the numbers mt19937 gives for a seed, so the sample is the same on every
// platform. Each byte is the low eight bits of one draw.
Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng{seed};
    Bytes b(n);
    for (uint8_t& x : b) x = uint8_t(rng());
    return b;
}

// A sample set that meets every decoder path.
std::vector<std::pair<std::string, Bytes>> samples() {
    // Two bytes in three are the run marker. At i = 144 the counter is itself 0x90, so positions
    // 142 to 146 hold five markers in a row.
    Bytes heavy90;
    for (int i = 0; i < 300; ++i) heavy90.push_back(i % 3 ? 0x90 : uint8_t(i));
    Bytes runs;
    // Lengths go from 1 (i = 0) to 295 (i = 42), past the 255 that one count byte can hold, so a
    // long run has to be split. Every fifth run is made of the marker itself.
    for (int i = 0; i < 60; ++i) runs.insert(runs.end(), size_t(i * 7 % 300 + 1), uint8_t(i % 5 == 0 ? 0x90 : i));
    std::string text;
    for (int i = 0; i < 200; ++i) text += "the quick road bends left, then right; lap " + std::to_string(i) + "\n";
    // The random sample is longer than 65535 bytes, so a position or count kept in 16 bits would
    // wrap on it.
    return {
        {"one byte", {0x42}},
        {"0x90 heavy", heavy90},
        {"runs", runs},
        {"text", text_bytes(text)},
        {"random 70 KB", random_bytes(70000, 7)},
    };
}

}  // namespace

// A marker 0x90 is followed by a count. Count 0 means a literal 0x90; count n means the last byte
// n times in total, so n - 1 more are added: 41 90 05 gives one 41 and then four.
TEST(CodecRle, MarkerTable) {
    struct Case {
        Bytes in, out;
    };
    const Case cases[] = {
        {{0x41, 0x90, 0x05}, {0x41, 0x41, 0x41, 0x41, 0x41}},
        {{0x90, 0x00}, {0x90}},
        {{0x41, 0x90, 0x00, 0x90, 0x03}, {0x41, 0x90, 0x41, 0x41}},   // the literal keeps the last byte
        {{0x41, 0x90, 0x01}, {0x41}},                                 // a run of one adds nothing
        {{0x90, 0x03}, {0x00, 0x00}},                                 // before any byte the last is 0
        {{0x41, 0x90}, {0x41}},                                       // a marker at the end
        {{0x41, 0x90, 0xFF}, Bytes(255, 0x41)},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(CODEC_PACKED, c.in, 1000);
        // The rows have no names, so the input bytes are printed to tell which one failed.
        EXPECT_EQ(d.stored, c.out) << ::testing::PrintToString(c.in);
        EXPECT_EQ(d.count, c.out.size());
    }
}

TEST(CodecSqueeze, EdgeTable) {
    const CodecPolicy amiga = codec_policy_amiga();
    // A leaf is stored as the complement of its byte, which makes it negative as a signed word:
    // ~0x41 is 0xFFBE, or -66. Words that are not negative name a child node.
    const uint16_t A = uint16_t(~0x41), B = uint16_t(~0x42), ZERO = 0xFFFF;
    // Builds a squeezed stream: the node count, two words per node, both low byte first, then the
    // code bits. The count is written as given and not checked against the words, so a row can
    // claim 257 nodes and supply none.
    auto nodes = [](uint16_t count, std::initializer_list<uint16_t> words, Bytes bits) {
        Bytes s{uint8_t(count), uint8_t(count >> 8)};
        for (uint16_t w : words) s.insert(s.end(), {uint8_t(w), uint8_t(w >> 8)});
        s.insert(s.end(), bits.begin(), bits.end());
        return s;
    };
    // A 0 bit takes a node's first word, a 1 bit its second. 0b0110 is read as 0,1,1,0,0,0,0,0 and
    // gives A B B A A A A A. In the run-length row 0b11010 gives A, then 0x90 (1,0), 0x04 (1,1),
    // then three A: four from the run and three more make seven.
    const EdgeCase cases[] = {
        {"count 0: the preset node ends at once", {0, 0, 0xFF}, &dos_policy(), CodecStatus::ok, 0, {}},
        {"count 0 and no bits", {0, 0}, &dos_policy(), CodecStatus::ok, 0, {}},
        {"count 257 is an error", nodes(257, {}, {}), &dos_policy(), CodecStatus::bad_node_count, 257, {}},
        {"count 257 is clamped on the Amiga", nodes(257, {}, {}), &amiga, CodecStatus::ok, 0, {}},
        {"a count of one byte is an error", {0x01}, &dos_policy(), CodecStatus::bad_node_count, -1, {}},
        {"empty stream", {}, &dos_policy(), CodecStatus::bad_node_count, -1, {}},
        {"leaves, bits from the least significant", nodes(1, {A, B}, {0b0110}), &dos_policy(),
         CodecStatus::ok, 0, {0x41, 0x42, 0x42, 0x41, 0x41, 0x41, 0x41, 0x41}},
        {"the end leaf stops mid-byte", nodes(1, {A, CODEC_SQUEEZE_END}, {0b0100}), &dos_policy(),
         CodecStatus::ok, 0, {0x41, 0x41}},
        {"a child of 256 or more ends the data", nodes(1, {0x0100, A}, {0b01}), &dos_policy(),
         CodecStatus::ok, 0, {0x41}},
        {"an undefined node leads back to node 0", nodes(1, {2, B}, {0b100}), &dos_policy(),
         CodecStatus::ok, 0, {0x42}},
        {"leaf -1 is byte 0", nodes(1, {ZERO, CODEC_SQUEEZE_END}, {0b00, 0xFF}), &dos_policy(),
         CodecStatus::ok, 0, Bytes(8, 0)},
        {"leaves go through the run-length decoder", nodes(2, {A, 1, uint16_t(~0x90), uint16_t(~0x04)},
                                                           {0b11010}), &dos_policy(),
         CodecStatus::ok, 0, Bytes(7, 0x41)},
    };
    for (const EdgeCase& c : cases) {
        // An earlier load leaves nodes behind; they must not show through.
        decode(CODEC_SQUEEZED, nodes(3, {A, B, A, B, A, A}, {}), 10);
        expect_decodes(CODEC_SQUEEZED, c);
    }
}

TEST(CodecCrunch, EdgeTable) {
    const CodecPolicy amiga = codec_policy_amiga();
    KitLzwOptions w12;
    const Bytes only_a = crunched_codes({0x41}, 12);
    Bytes width20 = kit_crunch_encode(text_bytes("width twenty reads as twelve"), w12);
    // Only the width byte is changed; the codes behind it stay as the encoder packed them, so the
    // text comes back only if 20 is treated as 12.
    width20[0] = 20;
    KitLzwOptions w13;
    w13.max_bits = 13;
    // The same stream can fail under one policy and pass under the other: an empty one is
    // bad_code_width for DOS but ends with ok and no output for the Amiga.
    const EdgeCase cases[] = {
        {"first byte 13 fails at once", {13, 0x41, 0x00}, &dos_policy(), CodecStatus::bad_code_width, 13, {}},
        {"an empty stream", {}, &dos_policy(), CodecStatus::bad_code_width, -1, {}},
        {"the width without codes", {12}, &dos_policy(), CodecStatus::empty_crunch, 0, {}},
        {"one byte cannot hold a 9-bit code", {12, 0x41}, &dos_policy(), CodecStatus::empty_crunch, 0, {}},
        {"one code", only_a, &dos_policy(), CodecStatus::ok, 0, {0x41}},
        {"Amiga: an empty stream ends quietly", {}, &amiga, CodecStatus::ok, 0, {}},
        {"Amiga: the width without codes", {12}, &amiga, CodecStatus::ok, 0, {}},
        {"Amiga: width 13", kit_crunch_encode(text_bytes("thirteen bits wide, thirteen bits"), w13), &amiga,
         CodecStatus::ok, 0, text_bytes("thirteen bits wide, thirteen bits")},
        {"Amiga: width 20 reads as 12", width20, &amiga, CodecStatus::ok, 0,
         text_bytes("width twenty reads as twelve")},
    };
    for (const EdgeCase& c : cases) expect_decodes(CODEC_CRUNCHED, c);
}

TEST(CodecCrunch, APrefixCycleIsCutAtTheTableSize) {
    // 65 "A"; 258 (not yet defined) "AA", defines 257; 257 "AA" defines 258 with
    // prefix 258 itself; 258 then walks a cycle.
    const Decoded d = decode(CODEC_CRUNCHED, crunched_codes({0x41, 258, 257, 258}, 12), 8192);
    EXPECT_EQ(d.status, CodecStatus::ok);
    // The first three codes give 1, 2 and 2 bytes. The cycle has no end of its own and is cut
    // after 4096, the number of 12-bit codes, for 4101 in total.
    EXPECT_EQ(d.count, 1u + 2u + 2u + 4096u);
    EXPECT_EQ(d.stored, Bytes(4101, 0x41));
}

TEST(CodecCrunch, ACodeAfterAClearDefinesEntry256AndReadsAtNineBits) {
    // Enough codes to reach 10-bit codes, then a clear: the codes after it are 9 bits again.
    KitLzwOptions opt;
    // Nine bits reach up to code 511, which leaves 255 new entries from 257 on. An interval of 300
    // goes past that before the clear.
    opt.clear_every = 300;
    const Bytes raw = random_bytes(2000, 3);
    const Decoded d = decode(CODEC_CRUNCHED, kit_crunch_encode(raw, opt), raw.size());
    EXPECT_EQ(d.status, CodecStatus::ok);
    EXPECT_EQ(d.stored, raw);
}

// The decoder must run to the end of the stream although the sink is full: count then tells the
// caller the true size, while only the first ten bytes are kept.
TEST(CodecSink, ExcessOutputIsCountedButNeverStored) {
    const Bytes raw = text_bytes("a text that is longer than the room it is given, with runs: aaaaaaaaaaaaaa");
    for (uint16_t method : {CODEC_STORED, CODEC_PACKED, CODEC_SQUEEZED, CODEC_CRUNCHED}) {
        const Decoded d = decode(method, kit_pack_stream(method, raw), 10);
        EXPECT_EQ(d.status, CodecStatus::ok) << method;
        EXPECT_EQ(d.count, raw.size()) << method;
        EXPECT_EQ(d.stored, Bytes(raw.begin(), raw.begin() + 10)) << method;
        EXPECT_TRUE(d.guard_intact) << method;
    }
    // A long run past the room is counted without being written.
    const Decoded run = decode(CODEC_PACKED, {0x41, 0x90, 0xFF, 0x41, 0x90, 0xFF}, 3);
    // Each 41 90 FF makes 255 bytes. The room of 3 ends inside the first run, so the limit has to
    // hold within a run as well as between codes.
    EXPECT_EQ(run.count, 510u);
    EXPECT_TRUE(run.guard_intact);
}

// Of the packed length and the reader's end, whichever comes first stops the input: 4 gives four
// bytes, 1000 gives the ten there are, 0 gives none.
TEST(CodecInput, EndsAtThePackedLengthOrTheReadersEnd) {
    const Bytes data = text_bytes("0123456789");
    EXPECT_EQ(decode(CODEC_STORED, data, 100, dos_policy(), 4).stored, text_bytes("0123"));
    EXPECT_EQ(decode(CODEC_STORED, data, 100, dos_policy(), 1000).stored, data);
    EXPECT_EQ(decode(CODEC_STORED, data, 100, dos_policy(), 0).count, 0u);

    // A reader that gives 3000 bytes and then nothing: asked once more, never looped on,
    // and its last block is not handed out again.
    struct Reader {
        size_t given = 0, calls_after_end = 0;
    } reader;
    // The lambda captures nothing and reaches its state through ctx. It returns 0 once the 3000
    // bytes are used up, which is how it reports the end.
    auto read = [](void* ctx, uint8_t* dst, size_t n) -> size_t {
        Reader* r = static_cast<Reader*>(ctx);
        // given never passes 3000, so the unsigned subtraction cannot wrap.
        const size_t k = std::min<size_t>(n, 3000 - r->given);
        for (size_t i = 0; i < k; ++i) dst[i] = uint8_t(r->given + i);
        r->given += k;
        if (k == 0) ++r->calls_after_end;
        return k;
    };
    // The packed length is far above 3000, so only the reader can end this input.
    CodecInput in(read, &reader, 1u << 30);
    Bytes out(4000, 0);
    CodecSink sink;
    sink.data = out.data();
    sink.capacity = out.size();
    codec_stored(in, sink);
    EXPECT_EQ(sink.count, 3000u);
    EXPECT_EQ(reader.calls_after_end, 1u);
    EXPECT_EQ(out[2999], uint8_t(2999));
    // The end is remembered: get() gives -1 without calling the reader again, as the unchanged
    // counter below shows.
    EXPECT_EQ(in.get(), -1);
    EXPECT_EQ(reader.calls_after_end, 1u);
}

TEST(CodecRoundTrip, EveryMethodWithBothPolicies) {
    const CodecPolicy amiga = codec_policy_amiga();
    for (const auto& [name, raw] : samples()) {
        for (uint16_t method : {CODEC_STORED, CODEC_PACKED, CODEC_SQUEEZED, CODEC_CRUNCHED}) {
            const Bytes stream = kit_pack_stream(method, raw);
            // One stream serves both policies, because what the encoders write must read the same
            // under either.
            for (const CodecPolicy* pol : {&dos_policy(), &amiga}) {
                const Decoded d = decode(method, stream, raw.size(), *pol);
                EXPECT_EQ(d.status, CodecStatus::ok) << name << " method " << method;
                EXPECT_EQ(d.count, raw.size()) << name << " method " << method;
                EXPECT_TRUE(d.stored == raw) << name << " method " << method;
            }
        }
    }
}

// Mode 0 never clears, mode 1 sets an interval of 1000 and mode 2 clears when the table is full.
// With two inputs and eight widths that makes 48 round trips.
TEST(CodecRoundTrip, CrunchAtEveryWidthWithAndWithoutClears) {
    const CodecPolicy amiga = codec_policy_amiga();
    const Bytes raw = random_bytes(60000, 11);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "lap " + std::to_string(i % 97) + " of the long stage; ";
    for (const Bytes& data : {raw, text_bytes(text)}) {
        for (int bits = 9; bits <= 16; ++bits) {
            for (int mode = 0; mode < 3; ++mode) {
                KitLzwOptions opt;
                opt.max_bits = bits;
                opt.clear_every = mode == 1 ? 1000 : 0;
                opt.clear_when_full = mode == 2;
                const Decoded d = decode(CODEC_CRUNCHED, kit_crunch_encode(data, opt), data.size(),
                                         bits == 12 ? dos_policy() : amiga);
                EXPECT_EQ(d.count, data.size()) << bits << " bits, mode " << mode;
                EXPECT_TRUE(d.stored == data) << bits << " bits, mode " << mode;
            }
        }
    }
}

TEST(CodecCrunch, NineBitStreamsReadTenBitCodesWithoutEarlierLoadsShowingThrough) {
    // At width 9 the table fills at 512 codes and the codes grow to 10 bits, so
    // codes 512..1023 can be read. Such codes walk entries past the table; what
    // an earlier, wider load left there must not change the output.
    const CodecPolicy amiga = codec_policy_amiga();
    // The first code defines no entry, so 256 codes make 255 entries, 257 to 511, and fill the
    // nine-bit table. 1000 and 700 then lie above it but below 1024.
    std::vector<uint32_t> codes;
    for (int i = 0; i < 256; ++i) codes.push_back(uint32_t('a' + i % 26));   // fills 257..511
    codes.insert(codes.end(), {1000, 1000, 700});
    const Bytes stream = crunched_codes(codes, 9);

    const Decoded first = decode(CODEC_CRUNCHED, stream, 8192, amiga);
    KitLzwOptions wide;
    wide.max_bits = 16;
    const Bytes filler = random_bytes(20000, 5);
    // An assertion, since the comparison below means something only if the wide load really went
    // through the decoder.
    ASSERT_EQ(decode(CODEC_CRUNCHED, kit_crunch_encode(filler, wide), filler.size(), amiga).stored, filler);
    const Decoded again = decode(CODEC_CRUNCHED, stream, 8192, amiga);
    EXPECT_EQ(first.status, CodecStatus::ok);
    // No fixed bytes are expected from such codes; the rule is that the same stream gives the same
    // output before and after the wide load.
    EXPECT_EQ(again.count, first.count);
    EXPECT_TRUE(again.stored == first.stored);
}
