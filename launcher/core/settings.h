// The launcher's settings: the model with its defaults and clamps, the strict
// readers of stored values, and the INI file that keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// One Amiga feature: option word, settings key, label, tooltip, picture feature.
struct FeatureInfo {
    const char* word;
    const char* key;
    const char* label;
    const char* tooltip;
    bool picture;
};
constexpr int FEATURE_COUNT = 11;
extern const FeatureInfo features[FEATURE_COUNT];

// The thirteen actions the key page offers (the game's action table less the
// Amiga-only ones).
constexpr int KEY_ACTION_COUNT = 13;

constexpr int SCALE_MIN = 1, SCALE_MAX = 6, SCALE_DEFAULT = 3;
constexpr int RESOLUTION_MIN = 1, RESOLUTION_MAX = 8, RESOLUTION_DEFAULT = 4;
constexpr int FRAME_RATE_MIN = 0, FRAME_RATE_MAX = 240, FRAME_RATE_DEFAULT = 60;

struct Settings {
    bool always_on_top = false;
    // Field texts; loading puts the default path where the stored text is empty.
    std::string game_folder;
    std::string amiga_disk;
    std::string program;
    bool amiga_version = false;
    int scale = SCALE_DEFAULT;
    bool fullscreen = false;
    bool bios_keys = false;
    std::array<bool, FEATURE_COUNT> features{true, true, true, true, true, true,
                                             true, true, true, true, true};
    int resolution = RESOLUTION_DEFAULT;
    bool sprite_detail_max = true;
    int frame_rate = FRAME_RATE_DEFAULT;
    std::array<int, KEY_ACTION_COUNT> keys{};   // bound codes, see keys.h
    std::string window_position;                // group "Windows", key "Game"; empty when none
};

// Where the values live. The INI store is the real one; tests count writes with
// their own.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text of group/key; false when there is none.
    virtual bool read(const std::string& group, const std::string& key, std::string* out) = 0;
    // Stores and flushes at once.
    virtual void write(const std::string& group, const std::string& key,
                       const std::string& value) = 0;
};

// The INI file, through wxFileConfig. A file that is not a regular file (a FIFO, a
// folder) is neither read nor written: the launcher then runs on defaults. Malformed
// lines are skipped in silence; no dialog is ever raised.
std::unique_ptr<SettingsStore> settings_open_ini(const std::string& path);
// A store that keeps its values in memory only.
std::unique_ptr<SettingsStore> settings_open_memory();

// ~/.config/Vantora Enhanced/settings.ini, or under $XDG_CONFIG_HOME when that is an
// absolute path; the folder is made with its parents. Empty (with one line on
// standard error) when no folder can be found or made.
std::string settings_ini_path();

// Strict readers: the whole text must be a decimal integer (optional sign) that fits
// 32 bits; anything else leaves *out alone and returns false.
bool settings_parse_int(const std::string& text, int* out);

// Reading and writing single values.
int settings_read_int(SettingsStore& store, const char* group, const char* key, int def);
std::string settings_read_text(SettingsStore& store, const char* group, const char* key,
                               const std::string& def);
void settings_write_int(SettingsStore& store, const char* group, const char* key, int value);
// Text holding a control character is never written: the empty text is stored
// instead, with one note on standard error.
void settings_write_text(SettingsStore& store, const char* group, const char* key,
                         const std::string& value);
// The empty text when path names the same file as def_path, else path itself.
void settings_write_path(SettingsStore& store, const char* key, const std::string& path,
                         const std::string& def_path, const std::string& base_folder);

// Default paths, inside the launcher's folder.
std::string settings_default_game_folder(const std::string& launcher_folder);
std::string settings_default_amiga_disk(const std::string& launcher_folder);
std::string settings_default_program(const std::string& launcher_folder);

// The launcher's folder: the folder that holds its executable.
std::string settings_launcher_folder();

// Loading everything at start, and the saves.
Settings settings_load(SettingsStore& store, const std::string& launcher_folder);
// Everything but the keys, AlwaysOnTop and the window position (saved on its own).
void settings_save_all(SettingsStore& store, const Settings& s, const std::string& launcher_folder);
void settings_save_keys(SettingsStore& store, const Settings& s);
void settings_save_window_position(SettingsStore& store, int x, int y);
