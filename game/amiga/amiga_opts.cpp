// The Amiga feature set and the path of the Amiga disk.
#include "amiga/amiga_opts.h"

#include <cstring>

#include "platform/list.h"

bool amiga[AMIGA_FEATURE_COUNT] = {};
std::string amiga_disk = "Game Amiga";

// The single place where a list word is bound to its flag.
const AmigaName amiga_names[AMIGA_FEATURE_COUNT] = {
    {"intro", AMIGA_INTRO},
    {"menu", AMIGA_MENU},
    {"dashboards", AMIGA_DASHBOARDS},
    {"music", AMIGA_MUSIC},
    {"projection", AMIGA_PROJECTION},
    {"sky", AMIGA_SKY},
    {"cliffs", AMIGA_CLIFFS},
    {"traffic", AMIGA_TRAFFIC},
    {"cops", AMIGA_COPS},
    {"wide-roads", AMIGA_WIDE_ROADS},
    {"signs", AMIGA_SIGNS},
};

namespace {
constexpr size_t AMIGA_LIST_BUF = 512;   // the list is cut to 511 characters

bool piece_is(const char* piece, size_t len, const char* word) {
    return std::strlen(word) == len && std::memcmp(piece, word, len) == 0;
}
}  // namespace

bool amiga_parse(const char* list) {
    // A cut word is looked up as it stands.
    return list_for_each(list, AMIGA_LIST_BUF, ListCut::keep_cut_item, [](const char* piece, size_t len) {
        if (piece_is(piece, len, "all")) {
            for (bool& f : amiga) f = true;
            return true;
        }
        for (const AmigaName& n : amiga_names) {
            if (piece_is(piece, len, n.word)) {
                amiga[n.flag] = true;
                return true;
            }
        }
        return false;
    });
}

bool amiga_any() {
    for (bool f : amiga)
        if (f) return true;
    return false;
}
