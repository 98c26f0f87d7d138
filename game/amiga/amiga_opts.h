// The Amiga feature set (the --amiga list) and the path of the Amiga disk.
#pragma once

#include <string>

// The eleven features, in flag order; the index is the flag's place in `amiga`.
enum AmigaFeature : int {
    AMIGA_INTRO, AMIGA_MENU, AMIGA_DASHBOARDS, AMIGA_MUSIC, AMIGA_PROJECTION, AMIGA_SKY,
    AMIGA_CLIFFS, AMIGA_TRAFFIC, AMIGA_COPS, AMIGA_WIDE_ROADS, AMIGA_SIGNS,
};
constexpr int AMIGA_FEATURE_COUNT = 11;

// One byte per feature, all false at start; only ever set by amiga_parse.
extern bool amiga[AMIGA_FEATURE_COUNT];

// The path of the Amiga disk: an .adf image or a folder. Initially "Game Amiga".
extern std::string amiga_disk;

// The word of each feature in the --amiga list, by feature index.
struct AmigaName {
    const char* word;
    AmigaFeature flag;
};
extern const AmigaName amiga_names[AMIGA_FEATURE_COUNT];

// Parses an --amiga list ("all" or feature words, comma-separated) and sets the
// named flags. False at the first unknown word; flags set before it stay set.
bool amiga_parse(const char* list);
// True when any feature is set.
bool amiga_any();
