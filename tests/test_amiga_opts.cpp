// The --amiga list.
#include <gtest/gtest.h>

#include <string>

#include "amiga/amiga_opts.h"

namespace {

// Runs amiga_parse over comma-separated word lists and then compares the global amiga array,
// packed into one integer so that a row can state the whole expected set. The parser adds to what
// is already set, so a test calls clear() where a list has to start from nothing.
unsigned flags() {
    unsigned m = 0;
    for (int i = 0; i < AMIGA_FEATURE_COUNT; ++i)
        if (amiga[i]) m |= 1u << i;
    return m;
}

void clear() {
    for (bool& f : amiga) f = false;
}

constexpr unsigned bit(AmigaFeature f) { return 1u << f; }
// The low AMIGA_FEATURE_COUNT bits; a count of 3 would give (1 << 3) - 1 = 7.
constexpr unsigned ALL = (1u << AMIGA_FEATURE_COUNT) - 1;

TEST(AmigaParse, ListsSetTheirFlags) {
    struct Row {
        std::string list;
        bool ok;
        unsigned set;
    };
    // An unknown word fails the parse but does not undo the words before it: "intro,bogus,sky"
    // leaves intro set and sky off.
    const Row rows[] = {
        {"", true, 0},
        {",,,", true, 0},
        {"all", true, ALL},
        {",all,", true, ALL},
        {"intro", true, bit(AMIGA_INTRO)},
        {"menu,dashboards,music", true, bit(AMIGA_MENU) | bit(AMIGA_DASHBOARDS) | bit(AMIGA_MUSIC)},
        {"projection,sky,cliffs,traffic", true,
         bit(AMIGA_PROJECTION) | bit(AMIGA_SKY) | bit(AMIGA_CLIFFS) | bit(AMIGA_TRAFFIC)},
        {"cops,,wide-roads,signs,", true, bit(AMIGA_COPS) | bit(AMIGA_WIDE_ROADS) | bit(AMIGA_SIGNS)},
        {"intro,intro", true, bit(AMIGA_INTRO)},
        {std::string(500, ',') + "music", true, bit(AMIGA_MUSIC)},
        {"Intro", false, 0},
        {"ALL", false, 0},
        {"wide_roads", false, 0},
        {"intro ", false, 0},
        {" intro", false, 0},
        {"intro;sky", false, 0},
        {"intro,bogus,sky", false, bit(AMIGA_INTRO)},
        {"all,bogus", false, ALL},
        {"sign", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        clear();
        EXPECT_EQ(amiga_parse(row.list.c_str()), row.ok);
        EXPECT_EQ(flags(), row.set);
        EXPECT_EQ(amiga_any(), row.set != 0);
    }
}

TEST(AmigaParse, RepeatedListsAddUp) {
    // There is no clear() before this, so the flags have to be off on entry.
    EXPECT_FALSE(amiga_any());
    EXPECT_TRUE(amiga_parse("sky"));
    EXPECT_TRUE(amiga_parse("cops"));
    EXPECT_TRUE(amiga_parse(""));
    EXPECT_EQ(flags(), bit(AMIGA_SKY) | bit(AMIGA_COPS));
}

TEST(AmigaParse, EachWordNamesTheFlagOfItsRow) {
    for (int i = 0; i < AMIGA_FEATURE_COUNT; ++i) {
        clear();
        // The name table has to keep the order of the flag values, as row i is expected to set bit
        // i.
        EXPECT_EQ(amiga_names[i].flag, i);
        ASSERT_TRUE(amiga_parse(amiga_names[i].word));
        EXPECT_EQ(flags(), 1u << i) << amiga_names[i].word;
    }
}

TEST(AmigaParse, DiskStartsAsTheFolderBesideTheGame) {
    EXPECT_EQ(amiga_disk, "Game Amiga");
}

}  // namespace
