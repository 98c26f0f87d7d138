// The page controller: which page is shown, the values the settings pages edit,
// the remembered values for Cancel, Apply, Default, the all-features box and the
// menu states. The GUI shows what this holds and reports what the player changes.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/settings.h"

enum Page : int {
    PAGE_MAIN,
    PAGE_VERSION,
    PAGE_OPTIONS,
    PAGE_GRAPHICS,
    PAGE_AMIGA,
    PAGE_KEYS,
    PAGE_COUNT
};

// The least client width of page n in device-independent pixels.
constexpr int page_min_width_dip(Page n) { return n == PAGE_KEYS ? 780 : 520; }

// The three states of the all-features box.
enum class AllFeatures { cleared, checked, third };

// The values on the Graphics page that are stored apart from their controls.
struct GraphicsEdit {
    int resolution = RESOLUTION_DEFAULT;
    bool sprite_detail_max = true;
    int frame_rate = FRAME_RATE_DEFAULT;
};

class PageController {
public:
    PageController(SettingsStore& store, std::string launcher_folder, Settings loaded);

    // The settings: stored values (resolution, sprite detail, frame rate, keys) and
    // what the other controls show (paths, version, window, features, ...).
    Settings& settings() { return s_; }
    const Settings& settings() const { return s_; }
    GraphicsEdit& graphics() { return graphics_; }
    std::array<int, KEY_ACTION_COUNT>& working_keys() { return keys_work_; }
    Page page() const { return page_; }

    // Called after save all has written the settings, to add the window position.
    std::function<void()> on_save_position;

    // Shows page n; false when it was already shown.
    bool show(Page n);
    // Apply and Cancel of the page shown; both return to the main page.
    void apply();
    void cancel();
    // Graphics "&Default".
    void graphics_default();
    // Keys "&Default": the working copy becomes the default bindings.
    void keys_default();

    AllFeatures all_features() const;
    // A click on the all-features box: from the third state or cleared all seven
    // are checked, from checked all seven are cleared (the picture features stay).
    void click_all_features();

    // The "&Game settings" items: item for page n (1..5) enabled?
    bool menu_enabled(Page n) const;
    bool amiga_disk_row_shown() const { return s_.amiga_version; }
    bool amiga_box_enabled() const { return s_.amiga_version; }
    // The minimum client width in device-independent pixels for the page shown.
    int min_width() const { return page_min_width_dip(page_); }

    // Save all (Play, Close, Apply on the settings pages).
    void save_all();
    // Closing the launcher: a page with edits not applied is cancelled, then all is saved.
    void close();

private:
    // The Graphics page's values as stored. They change only when that page is
    // applied, so they are also what its Cancel returns to; the same holds for
    // the keys.
    GraphicsEdit stored_graphics() const;

    SettingsStore& store_;
    std::string launcher_folder_;
    Settings s_;
    GraphicsEdit graphics_;
    std::array<int, KEY_ACTION_COUNT> keys_work_{};
    Page page_ = PAGE_MAIN;
    // Remembered when a page is entered, for Cancel.
    Settings remembered_;
};

// The Preferences dialog's OK: AlwaysOnTop is written at once when it changed.
// Returns whether it changed.
bool pages_set_always_on_top(PageController& pages, SettingsStore& store, bool on);
