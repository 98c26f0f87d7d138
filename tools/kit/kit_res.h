// The kit's content for the resource manager and the speaker sequencer: the
// sound archive and its tunes, the note table, the engine and radar sounds, the
// random generators' start values, the LZW mask table and the fatal texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_codec.h"

void kit_res_items(KitModule& m);
bool kit_res_files(const std::string& dir, std::string* err);

// A fatal message text of the kit: where it lies, the room up to the next item
// (NUL included) and the text.
struct KitResText {
    uint16_t dg_off;
    uint16_t room;
    const char* text;
};
const std::vector<KitResText>& kit_res_fatal_texts();

// The four tunes of the sound archive in the order of their names at
// DG:0x004F, 0x0054, 0x0059 and 0x005E.
const std::vector<KitResource>& kit_res_tunes();
// The sound archive's file name and bytes (a raw archive).
constexpr const char* KIT_SOUND_ARCHIVE = "VNSND.SND";
std::vector<uint8_t> kit_res_sound_archive();
// The divisor the kit puts in the note table for note n (1..92).
uint16_t kit_res_note_divisor(int n);
// The note whose divisor is 1193 (about 1000 Hz), held long in the intro tune.
constexpr int KIT_NOTE_1000HZ = 49;

// Seed writers of the fuzz targets.
bool kit_res_seeds_load_archive(const std::string& dir, std::string* err);
bool kit_res_seeds_decoders(const std::string& dir, std::string* err);
