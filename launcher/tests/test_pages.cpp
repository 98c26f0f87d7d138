/*
 * Drives PageController without a window and checks what ends up in the settings and in the store.
 * show opens a page, edits go into settings(), graphics() or working_keys(), and then cancel takes
 * them back or apply keeps and writes them; both lead to the main page. CountingStore holds the
 * stored values in memory and counts the writes, so a test can also prove that nothing was
 * written. The always-on-top setting, which needs no page, and the About texts come last.
 */
#include <map>

#include "core/about.h"
#include "core/keys.h"
#include "core/pages.h"
#include "testutil.h"

namespace {

const std::string LF = "/opt/vantora";

// Remembers every write.
class CountingStore final : public SettingsStore {
public:
    // False for an absent key, with *out untouched. The store begins empty, so settings_load gives
    // the defaults.
    bool read(const std::string& group, const std::string& key, std::string* out) override {
        auto it = values.find(group + "/" + key);
        if (it == values.end()) return false;
        *out = it->second;
        return true;
    }
    void write(const std::string& group, const std::string& key,
               const std::string& value) override {
        ++writes;
        // Indexing creates an absent group with 0, so the tests ask count() where a group must not
        // have been written.
        ++groups[group];
        values[group + "/" + key] = value;
    }
    int writes = 0;
    std::map<std::string, int> groups;
    std::map<std::string, std::string> values;
};

// pages is built from store, so store has to be declared first. The callback keeps this, so a
// Fixture must not be copied or moved.
struct Fixture {
    CountingStore store;
    PageController pages{store, LF, settings_load(store, LF)};
    int positions = 0;
    Fixture() {
        pages.on_save_position = [this] { ++positions; };
    }
};

// Positions in the features array; they hold as long as its order does.
constexpr int SKY = 5, INTRO = 0, MENU = 1, MUSIC = 3;

}   // namespace

TEST(Pages, CancelRestoresAndWritesNothing) {
    Fixture f;
    Settings before = f.pages.settings();
    struct Step {
        Page page;
        void (*edit)(PageController&);
    } steps[] = {
        {PAGE_GRAPHICS,
         [](PageController& p) {
             // The first two values are edited in graphics(), the next two in settings() directly,
             // so cancel has two places to put back.
             p.graphics().frame_rate = 0;
             p.graphics().resolution = 1;
             p.settings().scale = 6;
             p.settings().features[SKY] = false;
         }},
        {PAGE_VERSION, [](PageController& p) { p.settings().amiga_version = true; }},
        {PAGE_OPTIONS, [](PageController& p) { p.settings().bios_keys = true; }},
        {PAGE_AMIGA, [](PageController& p) { p.click_all_features(); }},
        {PAGE_KEYS, [](PageController& p) { p.working_keys()[0] = 0x11; }},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(f.pages.show(step.page));
        step.edit(f.pages);
        f.pages.cancel();
        EXPECT_EQ(f.pages.page(), PAGE_MAIN);
        const Settings& s = f.pages.settings();
        EXPECT_EQ(s.amiga_version, before.amiga_version);
        EXPECT_EQ(s.bios_keys, before.bios_keys);
        EXPECT_EQ(s.scale, before.scale);
        EXPECT_EQ(s.features, before.features);
        EXPECT_EQ(s.keys, before.keys);
        EXPECT_EQ(f.pages.graphics().frame_rate, 60) << step.page;
        EXPECT_EQ(f.pages.graphics().resolution, 4) << step.page;
    }
    EXPECT_EQ(f.store.writes, 0);
    EXPECT_EQ(f.positions, 0);
}

TEST(Pages, ApplyWritesThePageValues) {
    Fixture f;
    f.pages.show(PAGE_GRAPHICS);
    EXPECT_FALSE(f.pages.show(PAGE_GRAPHICS));
    f.pages.graphics().frame_rate = 0;
    f.pages.apply();
    EXPECT_EQ(f.pages.page(), PAGE_MAIN);
    EXPECT_EQ(f.pages.settings().frame_rate, 0);
    EXPECT_EQ(f.store.values["Game/FrameRate"], "0");
    EXPECT_EQ(f.store.groups.count("Keys"), 0u);
    EXPECT_EQ(f.positions, 1);

    // Apply on the Keys page writes the keys only.
    Fixture k;
    k.pages.show(PAGE_KEYS);
    k.pages.working_keys()[6] = 0x2010;
    k.pages.apply();
    // All the keys are written, not just the changed one, and as decimal numbers: 0x2010 is 8208.
    // The position is saved with the Graphics page's apply above but not with this one.
    EXPECT_EQ(k.store.writes, KEY_ACTION_COUNT);
    EXPECT_EQ(k.store.groups["Keys"], KEY_ACTION_COUNT);
    EXPECT_EQ(k.store.values["Keys/pause"], "8208");
    EXPECT_EQ(k.pages.settings().keys[6], 0x2010);
    EXPECT_EQ(k.positions, 0);
}

TEST(Pages, EnteringTakesStoredValuesAnew) {
    Fixture f;
    f.pages.show(PAGE_KEYS);
    f.pages.working_keys()[0] = 0x11;
    f.pages.cancel();
    f.pages.show(PAGE_KEYS);
    EXPECT_EQ(f.pages.working_keys(), keys::default_codes());
    f.pages.cancel();
    f.pages.show(PAGE_GRAPHICS);
    f.pages.graphics().frame_rate = 5;
    f.pages.apply();
    f.pages.show(PAGE_VERSION);
    f.pages.settings().amiga_version = true;
    f.pages.apply();
    // 5 was applied and 7 is cancelled, so 5 must return. The Version page's apply in between must
    // not disturb it, nor may this cancel undo the Amiga version.
    f.pages.show(PAGE_GRAPHICS);
    f.pages.graphics().frame_rate = 7;
    f.pages.cancel();
    EXPECT_EQ(f.pages.settings().frame_rate, 5);
    EXPECT_TRUE(f.pages.settings().amiga_version);
}

TEST(Pages, AllFeaturesBox) {
    Fixture f;
    f.pages.show(PAGE_AMIGA);
    EXPECT_EQ(f.pages.all_features(), AllFeatures::checked);
    f.pages.click_all_features();
    EXPECT_EQ(f.pages.all_features(), AllFeatures::cleared);
    // Cleared doesn't mean all off: features marked picture stay on, and the box speaks for the
    // others.
    for (int i = 0; i < FEATURE_COUNT; ++i)
        EXPECT_EQ(f.pages.settings().features[i], features[i].picture) << i;

    f.pages.settings().features[INTRO] = f.pages.settings().features[MENU] =
        f.pages.settings().features[MUSIC] = true;
    f.pages.settings().features[SKY] = false;
    EXPECT_EQ(f.pages.all_features(), AllFeatures::third);
    // From the third state a click turns the box on. The sky stays off, as the box doesn't count
    // it.
    f.pages.click_all_features();
    EXPECT_EQ(f.pages.all_features(), AllFeatures::checked);
    for (int i = 0; i < FEATURE_COUNT; ++i)
        EXPECT_EQ(f.pages.settings().features[i], i != SKY) << i;
}

TEST(Pages, GraphicsDefault) {
    Fixture f;
    f.pages.show(PAGE_GRAPHICS);
    Settings& s = f.pages.settings();
    s.scale = 1;
    s.fullscreen = true;
    // With everything off first, the default turns the picture features on and leaves the others
    // off, so the box below reads cleared.
    s.features.fill(false);
    f.pages.graphics() = {8, false, 0};
    f.pages.graphics_default();
    EXPECT_EQ(f.pages.graphics().resolution, 4);
    EXPECT_TRUE(f.pages.graphics().sprite_detail_max);
    EXPECT_EQ(f.pages.graphics().frame_rate, 60);
    EXPECT_EQ(s.scale, 3);
    EXPECT_FALSE(s.fullscreen);
    for (int i = 0; i < FEATURE_COUNT; ++i) EXPECT_EQ(s.features[i], features[i].picture) << i;
    EXPECT_EQ(f.pages.all_features(), AllFeatures::cleared);
    EXPECT_EQ(f.store.writes, 0);
}

TEST(Pages, VersionRowAndMenus) {
    Fixture f;
    Settings& s = f.pages.settings();
    s.features[INTRO] = false;
    EXPECT_FALSE(f.pages.amiga_disk_row_shown());
    EXPECT_FALSE(f.pages.menu_enabled(PAGE_AMIGA));
    EXPECT_TRUE(f.pages.menu_enabled(PAGE_GRAPHICS));
    f.pages.show(PAGE_VERSION);
    // While a page is open these menu entries are off; apply or cancel brings them back.
    for (int n = PAGE_VERSION; n < PAGE_COUNT; ++n) EXPECT_FALSE(f.pages.menu_enabled(Page(n)));
    s.amiga_version = true;
    // The row follows the edit at once, before apply.
    EXPECT_TRUE(f.pages.amiga_disk_row_shown());
    EXPECT_TRUE(f.pages.amiga_box_enabled());
    f.pages.apply();
    EXPECT_TRUE(f.pages.menu_enabled(PAGE_AMIGA));
    f.pages.show(PAGE_VERSION);
    s.amiga_version = false;
    f.pages.apply();
    EXPECT_FALSE(f.pages.amiga_disk_row_shown());
    EXPECT_FALSE(f.pages.amiga_box_enabled());
    EXPECT_FALSE(f.pages.menu_enabled(PAGE_AMIGA));
    EXPECT_FALSE(s.features[INTRO]);   // the feature values are kept
    // The features are stored even with the PC version chosen, so switching back to Amiga finds
    // them as they were.
    EXPECT_EQ(f.store.values["Game/AmigaIntro"], "0");
    EXPECT_EQ(f.store.values["Game/AmigaMenu"], "1");
}

TEST(Pages, FittingWidth) {
    Fixture f;
    EXPECT_EQ(f.pages.min_width(), 520);
    f.pages.show(PAGE_KEYS);
    EXPECT_EQ(f.pages.min_width(), 780);
}

TEST(Pages, CloseCancelsUnappliedEditsThenSaves) {
    Fixture f;
    f.pages.show(PAGE_OPTIONS);
    f.pages.settings().bios_keys = true;
    f.pages.close();
    // The edit is cancelled before the saving, so the store gets the old 0 and not the value just
    // set.
    EXPECT_EQ(f.store.values["Game/BiosKeys"], "0");
    EXPECT_EQ(f.positions, 1);

    Fixture k;
    k.pages.show(PAGE_KEYS);
    k.pages.working_keys()[0] = 0x11;
    k.pages.close();
    EXPECT_EQ(k.store.groups.count("Keys"), 0u);
    // Closing writes the Game group in full, though nothing in it changed, and leaves Keys alone.
    EXPECT_EQ(k.store.groups["Game"], 3 + 4 + FEATURE_COUNT + 3);
}

TEST(Pages, AlwaysOnTopWrittenAtOnce) {
    Fixture f;
    // Setting the value it already has returns false and writes nothing; a real change is written
    // without an apply.
    EXPECT_FALSE(pages_set_always_on_top(f.pages, f.store, false));
    EXPECT_EQ(f.store.writes, 0);
    EXPECT_TRUE(pages_set_always_on_top(f.pages, f.store, true));
    EXPECT_EQ(f.store.values["Preferences/AlwaysOnTop"], "1");
    EXPECT_EQ(f.store.writes, 1);
}

TEST(About, Texts) {
    EXPECT_EQ(about_main_line(), "Vantora Enhanced 1.2.0");
    EXPECT_EQ(about_text(2),
              "Starts vantora-enhanced, Vantora (Brelmont, 1987) on SDL2 with a smooth, "
              "high-resolution road view, and the Amiga release's features to mix in.");
    // The argument is SDL's major version, which appears in the text.
    EXPECT_NE(about_text(3).find(" on SDL3 with "), std::string::npos);
}
