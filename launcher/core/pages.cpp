/*
 * Holds the page shown and moves edits between the controls, the settings and the store. show
 * refreshes the working copies and remembers the settings, the controls then change s_ or a
 * working copy, and apply saves or cancel takes back; both end on the main page.
 */
#include "core/pages.h"

#include "core/keys.h"

PageController::PageController(SettingsStore& store, std::string launcher_folder, Settings loaded)
    : store_(store), launcher_folder_(std::move(launcher_folder)), s_(std::move(loaded)) {
    // The working copies are read from s_, so this has to follow its initialisation.
    graphics_ = stored_graphics();
    keys_work_ = s_.keys;
}

GraphicsEdit PageController::stored_graphics() const {
    return {s_.resolution, s_.sprite_detail_max, s_.frame_rate};
}

bool PageController::show(Page n) {
    if (n == page_) return false;
    if (n == PAGE_GRAPHICS) graphics_ = stored_graphics();
    if (n == PAGE_KEYS) keys_work_ = s_.keys;
    remembered_ = s_;
    page_ = n;
    return true;
}

void PageController::apply() {
    switch (page_) {
    case PAGE_KEYS:
        s_.keys = keys_work_;
        // settings_save_all leaves the bindings out, so the Keys page writes them itself.
        settings_save_keys(store_, s_);
        break;
    case PAGE_GRAPHICS:
        // The working copy must be in s_ before save_all, which writes s_ alone.
        s_.resolution = graphics_.resolution;
        s_.sprite_detail_max = graphics_.sprite_detail_max;
        s_.frame_rate = graphics_.frame_rate;
        save_all();
        break;
    case PAGE_VERSION:
    case PAGE_OPTIONS:
    case PAGE_AMIGA: save_all(); break;
    default: break;
    }
    page_ = PAGE_MAIN;
}

void PageController::cancel() {
    switch (page_) {
    case PAGE_VERSION: s_.amiga_version = remembered_.amiga_version; break;
    case PAGE_OPTIONS: s_.bios_keys = remembered_.bios_keys; break;
    case PAGE_GRAPHICS:
        s_.scale = remembered_.scale;
        s_.fullscreen = remembered_.fullscreen;
        graphics_ = stored_graphics();
        // Picture features belong to this page and the others to the Amiga page; each restores
        // just its own share.
        for (int i = 0; i < FEATURE_COUNT; ++i)
            if (features[i].picture) s_.features[i] = remembered_.features[i];
        break;
    case PAGE_AMIGA:
        for (int i = 0; i < FEATURE_COUNT; ++i)
            if (!features[i].picture) s_.features[i] = remembered_.features[i];
        break;
    case PAGE_KEYS: keys_work_ = s_.keys; break;
    default: break;
    }
    page_ = PAGE_MAIN;
}

void PageController::graphics_default() {
    // Nothing is stored yet: Cancel can still take all of this back.
    graphics_ = GraphicsEdit{};
    s_.scale = SCALE_DEFAULT;
    s_.fullscreen = false;
    for (int i = 0; i < FEATURE_COUNT; ++i)
        if (features[i].picture) s_.features[i] = true;
}

void PageController::keys_default() { keys_work_ = keys::default_codes(); }

AllFeatures PageController::all_features() const {
    int on = 0, count = 0;
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        if (features[i].picture) continue;
        ++count;
        on += s_.features[i] ? 1 : 0;
    }
    // With three of the seven features on, neither test holds and the box shows the third state.
    return on == 0 ? AllFeatures::cleared : on == count ? AllFeatures::checked : AllFeatures::third;
}

void PageController::click_all_features() {
    bool on = all_features() != AllFeatures::checked;
    for (int i = 0; i < FEATURE_COUNT; ++i)
        if (!features[i].picture) s_.features[i] = on;
}

bool PageController::menu_enabled(Page n) const {
    // Opening a page over another would replace remembered_ with edits not yet applied.
    if (page_ != PAGE_MAIN) return false;
    return n != PAGE_AMIGA || s_.amiga_version;
}

void PageController::save_all() {
    settings_save_all(store_, s_, launcher_folder_);
    if (on_save_position) on_save_position();
}

void PageController::close() {
    // Some edits are already in s_ and would be saved without this.
    if (page_ != PAGE_MAIN) cancel();
    save_all();
}

bool pages_set_always_on_top(PageController& pages, SettingsStore& store, bool on) {
    if (pages.settings().always_on_top == on) return false;
    pages.settings().always_on_top = on;
    // save_all doesn't write this setting, so a change is stored here.
    settings_write_int(store, "Preferences", "AlwaysOnTop", on ? 1 : 0);
    return true;
}
