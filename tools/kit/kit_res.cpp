// The kit's resource and sound content, all invented: an equal-tempered note
// table around 1000 Hz, four short tunes, an engine loop and a radar beep,
// message texts of our own wording and the random generators' start values.
#include "kit/kit_res.h"

#include <cmath>
#include <random>

namespace {

constexpr const char* OWNER = "res";

// Sound commands.
void cmd_word(std::vector<uint8_t>& s, uint8_t cmd, uint16_t w) {
    s.push_back(cmd);
    s.push_back(uint8_t(w));
    s.push_back(uint8_t(w >> 8));
}
void note(std::vector<uint8_t>& s, int n, uint16_t d) { cmd_word(s, uint8_t(n), d); }
void rest(std::vector<uint8_t>& s, uint16_t d) { cmd_word(s, 0x00, d); }
void shift(std::vector<uint8_t>& s, uint8_t k) { s.insert(s.end(), {0xFE, k}); }
void rep_start(std::vector<uint8_t>& s, int slot, uint16_t k) { cmd_word(s, uint8_t(0xFD - slot), k); }
void rep_end(std::vector<uint8_t>& s, int slot) { s.push_back(uint8_t(0xFA - slot)); }
void leave_last(std::vector<uint8_t>& s, int slot) { s.push_back(uint8_t(0xF7 - slot)); }
void end(std::vector<uint8_t>& s) { s.push_back(0xFF); }

std::vector<KitResource> make_tunes() {
    std::vector<KitResource> t;
    // Each tune: its commands, then the end.
    auto tune = [&](const char* name, auto&& body) {
        std::vector<uint8_t> s;
        body(s);
        end(s);
        t.push_back({name, s});
    };
    // The notes are equal-tempered around 1000 Hz (note 49); a scale step of
    // one is a semitone. Durations are in ticks (about 100 a second).
    // results: a fanfare, its rising figure played twice, the second time cut
    // before its top note, then a held high note and an answer.
    tune("FANF", [](std::vector<uint8_t>& s) {
        shift(s, 2);
        rep_start(s, 0, 1);
        note(s, 56, 9);
        note(s, 61, 9);
        leave_last(s, 0);
        note(s, 65, 9);
        rep_end(s, 0);
        note(s, 68, 29);
        rest(s, 4);
        note(s, 65, 9);
        note(s, 68, 39);
    });
    // intro: a horn call held for a second at 1000 Hz, then a tune in the
    // key a third below it: sol do mi sol la sol, fa mi re; again, and home.
    tune("OPEN", [](std::vector<uint8_t>& s) {
        shift(s, 0);
        note(s, KIT_NOTE_1000HZ, 99);
        shift(s, 3);
        rep_start(s, 2, 1);
        note(s, 41, 11);
        note(s, 46, 11);
        note(s, 50, 11);
        rep_start(s, 1, 1);
        note(s, 53, 11);
        leave_last(s, 1);
        note(s, 55, 11);
        rep_end(s, 1);
        leave_last(s, 2);
        note(s, 51, 11);
        note(s, 50, 11);
        note(s, 48, 23);
        rest(s, 11);
        rep_end(s, 2);
        note(s, 50, 11);
        note(s, 48, 11);
        note(s, 46, 47);
    });
    // car selection: a walking arpeggio twice, up to the octave (name of three characters)
    tune("CAR", [](std::vector<uint8_t>& s) {
        shift(s, 1);
        rep_start(s, 0, 1);
        for (int n : {37, 41, 44, 46, 44, 41}) note(s, n, 7);
        rep_end(s, 0);
        note(s, 49, 15);
        rest(s, 14);
    });
    // name entry: a bright call, up to the octave
    tune("NAME", [](std::vector<uint8_t>& s) {
        shift(s, 4);
        rep_start(s, 1, 1);
        note(s, 49, 5);
        note(s, 53, 5);
        rep_end(s, 1);
        note(s, 56, 11);
        note(s, 61, 19);
    });
    return t;
}

bool write_seed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& b,
                std::string* err) {
    return kit_write_file(dir + "/" + name, b, err);
}

// A small archive with a bit of everything the decoders meet.
std::vector<uint8_t> sample_archive(int variant) {
    std::vector<KitResource> r = kit_res_tunes();
    std::vector<uint8_t> runs;
    for (int i = 0; i < 40; ++i) runs.insert(runs.end(), size_t(i % 7 + 1), uint8_t(0x90 - i % 3));
    r.push_back({"RUN", runs});
    if (variant > 0) {
        std::mt19937 rng{uint32_t(variant)};
        std::vector<uint8_t> noise(size_t(200 * variant));
        for (uint8_t& b : noise) b = uint8_t(rng() % 5 == 0 ? 0x90 : rng());
        r.push_back({"NOIS", noise});
    }
    return kit_archive_build(r);
}

}  // namespace

const std::vector<KitResText>& kit_res_fatal_texts() {
    static const std::vector<KitResText> texts = {
        {0x63CE, 34, "Resource %s is missing"},
        {0x6510, 16, "No archive %s"},
        {0x693A, 48, "Cannot open the packed archive %s"},
        {0x696A, 22, "Packing method %d?"},
        {0x6980, 24, "Unpacked %ld bytes"},
        {0x69A6, 61, "Squeezed archive with a bad tree"},
        {0x69E3, 36, "Crunch code width %d, not 12"},
        {0x6A07, 60, "Crunched archive without data"},
        {0x6A5C, 28, "No room to cache %s"},
        {0x6A78, 22, "No buffer slot free"},
        {0x6A8E, 22, "Buffers meet archives"},
        {0x6AA4, 64, "Buffer to free not found"},
    };
    return texts;
}

const std::vector<KitResource>& kit_res_tunes() {
    static const std::vector<KitResource> tunes = make_tunes();
    return tunes;
}

std::vector<uint8_t> kit_res_sound_archive() { return kit_archive_build(kit_res_tunes()); }

uint16_t kit_res_note_divisor(int n) {
    switch (n) {
    case 85: return 3000;     // live engine tone, rewritten by the simulation
    case 86: return 0xFFFF;   // live effect tone: none
    case 87: return 900;      // live tone set by the car reset
    default: break;
    }
    const double hz = 1000.0 * std::pow(2.0, (n - KIT_NOTE_1000HZ) / 12.0);
    return uint16_t(std::lround(1193182.0 / hz));
}

void kit_res_items(KitModule& m) {
    // The sound archive and the four tune names.
    kit_dg_text(m, 0x0045, KIT_SOUND_ARCHIVE, OWNER);
    const uint16_t name_at[4] = {0x004F, 0x0054, 0x0059, 0x005E};
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> b(5, 0);
        const std::string& nm = kit_res_tunes()[size_t(i)].name;
        for (size_t k = 0; k < nm.size() && k < 4; ++k) b[k] = uint8_t(nm[k]);
        kit_dg_put(m, name_at[i], b, OWNER);
    }

    // Engine loop: the live engine and effect tones in turn, a tick each.
    std::vector<uint8_t> engine;
    shift(engine, 0);
    note(engine, 85, 0);
    note(engine, 86, 0);
    end(engine);
    kit_dg_put(m, 0x0B05, engine, OWNER);                  // 9 of 10 bytes
    std::vector<uint8_t> radar;
    note(radar, 76, 4);
    rest(radar, 3);
    end(radar);
    kit_dg_put(m, 0x0B0F, radar, OWNER);                   // 7 of 7 bytes

    kit_dg_put(m, 0x643E, {0x04}, OWNER);                  // sound on
    std::vector<uint16_t> notes;
    for (int n = 1; n <= 92; ++n) notes.push_back(kit_res_note_divisor(n));
    kit_dg_words(m, 0x6454, notes, OWNER);

    kit_dg_word(m, 0x6520, 0x5A3C, OWNER);                 // rand8 counter
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i * 167 + 91);
    kit_dg_put(m, 0x6522, table, OWNER);
    kit_dg_put(m, 0x707A, {1, 0, 0, 0}, OWNER);            // crt_rand seed 1
    kit_dg_put(m, 0x6998, {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF}, OWNER);

    // Only the text and its NUL are placed; the rest of each room stays free.
    for (const KitResText& t : kit_res_fatal_texts()) kit_dg_text(m, t.dg_off, t.text, OWNER);
}

bool kit_res_files(const std::string& dir, std::string* err) {
    return kit_write_file(dir + "/" + KIT_SOUND_ARCHIVE, kit_res_sound_archive(), err);
}

bool kit_res_seeds_load_archive(const std::string& dir, std::string* err) {
    // Packed archive files of every method, and one raw archive.
    const uint16_t methods[4] = {2, 3, 4, 8};
    for (int variant = 0; variant < 3; ++variant) {
        const std::vector<uint8_t> a = sample_archive(variant);
        for (uint16_t m : methods)
            if (!write_seed(dir, "packed_m" + std::to_string(m) + "_v" + std::to_string(variant),
                            kit_packed_file(m, a), err))
                return false;
        if (!write_seed(dir, "raw_v" + std::to_string(variant), a, err)) return false;
    }
    KitLzwOptions clears;
    clears.clear_every = 17;
    return write_seed(dir, "packed_m8_clears", kit_packed_file(8, sample_archive(2), clears), err);
}

bool kit_res_seeds_decoders(const std::string& dir, std::string* err) {
    // Seed layout: a selector byte (method in the low bits, bit 7 the Amiga
    // policy), then the stream.
    const uint8_t selectors[4] = {2, 3, 4, 8};
    for (int variant = 0; variant < 3; ++variant) {
        const std::vector<uint8_t> a = sample_archive(variant);
        for (uint8_t sel : selectors) {
            for (uint8_t amiga : {uint8_t(0), uint8_t(0x80)}) {
                KitLzwOptions opt;
                if (amiga) opt.max_bits = 9 + variant * 3;
                std::vector<uint8_t> b{uint8_t(sel | amiga)};
                const std::vector<uint8_t> s = kit_pack_stream(sel, a, opt);
                b.insert(b.end(), s.begin(), s.end());
                if (!write_seed(dir, "dec_" + std::to_string(sel | amiga) + "_v" + std::to_string(variant),
                                b, err))
                    return false;
            }
        }
    }
    return true;
}
