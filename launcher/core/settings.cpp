/*
 * Loads and saves the launcher's settings through the SettingsStore interface, so the same code
 * works on an INI file or on memory. settings_ini_path finds the file's place and makes its
 * folder, and its result goes to settings_open_ini, where an empty path gives a store without a
 * file. settings_load replaces missing or malformed values by defaults and brings numbers into
 * range, so the rest of the program needn't check them again. The save functions write texts that
 * settings_load can read back.
 */
#include "core/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "core/keys.h"
#include "core/paths.h"

// The order counts: Settings::features uses the same index, and the --amiga list follows it. The
// second text is the key in the INI file, so changing it loses the player's stored choice. The
// last value marks a picture feature, which the Graphics page handles instead of the Amiga page.
const FeatureInfo features[FEATURE_COUNT] = {
    {"intro", "AmigaIntro", "Amiga &intro", "The Amiga title sequence instead of the DOS one.",
     false},
    {"menu", "AmigaMenu", "Amiga &menu", "The Amiga car selection, showroom and play-again menu.",
     false},
    {"dashboards", "AmigaDashboards", "Amiga das&hboards",
     "The Amiga cockpits: each car's dashboard, gauges, steering wheel and gear knob, with the roof, "
     "the window post, the hood and the mirror; the road fills the screen above them.",
     true},
    {"music", "AmigaMusic", "Amiga m&usic",
     "The Amiga songs, on an emulated Paula, instead of the PC speaker's.", false},
    {"projection", "AmigaProjection", "Amiga &projection",
     "The road's shape as the Amiga draws it: gentler bends and crests, turning up to 90 degrees.",
     true},
    {"sky", "AmigaSky", "Amiga s&ky",
     "The Amiga's blue sky with drifting clouds instead of the mountains.", true},
    {"cliffs", "AmigaCliffs", "Amiga &cliffs", "The Amiga's brown rock face.", true},
    {"traffic", "AmigaTraffic", "Amiga &traffic speed",
     "The traffic drives as on the Amiga: at the speed limit, the RX-7 a quarter faster, its own speeds "
     "before the first sign, and slower in the outer lane of a wide road.",
     false},
    {"cops", "AmigaCops", "Amiga c&ops",
     "The Amiga police: a radar trap goes off at more than 15 mph over the limit, and the patrol car "
     "comes from further back at a steady 108 mph or more, tails you, passes you and stops you, but "
     "never near the end of a stage.",
     false},
    {"wide-roads", "AmigaWideRoads", "Amiga &wide roads",
     "The passing lanes of the first two stages, which the DOS version leaves out: the road widens to "
     "two lanes each way with lane marks.",
     false},
    {"signs", "AmigaSigns", "Amiga road &signs",
     "The Amiga's road signs and poles, with its speed limits of 30, 55 and 65 mph and the "
     "passing-lane and merge signs.",
     false},
};

namespace {

// wx asserts on an empty key or a repeated group header and logs malformed lines;
// none of that may reach the player as a dialog.
void quiet_assert(const wxString&, int, const wxString&, const wxString&, const wxString&) {}

// Lives for the length of one store call: the assert handler is swapped on entry and put back on
// each way out. It can't be copied, as a copy would put the handler back a second time.
class Quiet {
public:
    Quiet() : old_(wxSetAssertHandler(quiet_assert)) {}
    ~Quiet() { wxSetAssertHandler(old_); }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    // wxLogNull suppresses wx log messages as long as it exists.
    wxLogNull no_log_;
    wxAssertHandler_t old_;
};

wxString wx_path(const std::string& group, const std::string& key) {
    // The leading slash makes the path absolute, so the config's current group doesn't matter.
    return "/" + wxString::FromUTF8(group) + "/" + wxString::FromUTF8(key);
}

class IniStore final : public SettingsStore {
public:
    IniStore(const std::string& path, bool use_file) {
        Quiet quiet;
        if (use_file) {
            // Just the local file is used, with no system-wide one. Escapes are off, so
            // backslashes in a value are stored and read as they stand.
            config_ = std::make_unique<wxFileConfig>(
                wxEmptyString, wxEmptyString, wxString::FromUTF8(path), wxEmptyString,
                wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
        } else {
            // A config read from a stream has no file behind it: it starts without entries, and
            // what is written lasts as long as the object.
            wxMemoryInputStream empty("", 0);
            config_ = std::make_unique<wxFileConfig>(empty);
        }
    }
    ~IniStore() override {
        Quiet quiet;
        // wxFileConfig writes pending changes when it is destroyed. Left to the member's own
        // destruction, that would happen after quiet has ended.
        config_.reset();
    }

    bool read(const std::string& group, const std::string& key, std::string* out) override {
        Quiet quiet;
        wxString value;
        // On a missing key *out keeps its value.
        if (!config_->Read(wx_path(group, key), &value)) return false;
        *out = value.utf8_string();
        return true;
    }

    void write(const std::string& group, const std::string& key,
               const std::string& value) override {
        Quiet quiet;
        config_->Write(wx_path(group, key), wxString::FromUTF8(value));
        // Each value goes to the file at once, so a later crash of the launcher doesn't lose it.
        config_->Flush();
    }

private:
    std::unique_ptr<wxFileConfig> config_;
};

class MemoryStore final : public SettingsStore {
public:
    bool read(const std::string& group, const std::string& key, std::string* out) override {
        auto it = values_.find(group + "/" + key);
        if (it == values_.end()) return false;
        *out = it->second;
        return true;
    }
    void write(const std::string& group, const std::string& key,
               const std::string& value) override {
        values_[group + "/" + key] = value;
    }

private:
    std::map<std::string, std::string> values_;
};

bool has_control(const std::string& s) {
    // unsigned char matters: the bytes of UTF-8 letters are above 0x7F and would be negative in a
    // signed char, so they would pass for control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Makes path and its missing parents; false with the reason in *why.
bool make_folders(const std::string& path, std::string* why) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *why = "not a folder: " + path;
        return false;
    }
    std::string parent = path_parent(path);
    // Climbs until a folder exists, then makes the missing ones on the way back. path_parent
    // returns "/" for "/" and "." for ".", which ends the recursion.
    if (parent != path && !make_folders(parent, why)) return false;
    // EEXIST counts as success because the folder can appear between stat and mkdir.
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    *why = std::strerror(errno);
    return false;
}

}   // namespace

std::unique_ptr<SettingsStore> settings_open_ini(const std::string& path) {
    struct stat st {};
    bool use_file = !path.empty();
    // A path where nothing exists yet passes, as on the first start. A folder or a device is
    // refused, and the store then runs without a file.
    if (use_file && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "Vantora Enhanced: %s is not a file; the settings are not kept.\n",
                     path.c_str());
        use_file = false;
    }
    return std::make_unique<IniStore>(path, use_file);
}

std::unique_ptr<SettingsStore> settings_open_memory() { return std::make_unique<MemoryStore>(); }

std::string settings_ini_path() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as the folder would otherwise depend on where the launcher was
    // started.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without a usable HOME the user's entry in the password database is asked.
        if (!home || home[0] != '/') {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        // The database can give nothing or a relative folder too, so the result is tested again.
        if (home && home[0] == '/') base = std::string(home) + "/.config";
    }
    if (base.empty()) {
        std::fprintf(
            stderr,
            "Vantora Enhanced: no configuration folder; running on the default settings.\n");
        return {};
    }
    std::string folder = path_resolve(base + "/Vantora Enhanced", "/");
    std::string why;
    if (!make_folders(folder, &why)) {
        std::fprintf(stderr,
                     "Vantora Enhanced: can't make %s (%s); running on the default settings.\n",
                     folder.c_str(), why.c_str());
        return {};
    }
    return folder + "/settings.ini";
}

bool settings_parse_int(const std::string& text, int* out) {
    size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Refuses empty text and a sign alone; " -12 " gives -12.
    if (i == n) return false;
    int64_t value = 0;
    for (; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        // Leaving the loop here keeps long digit strings from overflowing. 2147483648 itself must
        // get through, since with a minus it is the least int; without one the range test below
        // refuses it.
        if (value > int64_t(1) << 31) return false;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *out = int(value);
    return true;
}

int settings_read_int(SettingsStore& store, const char* group, const char* key, int def) {
    std::string text;
    int value = def;
    // A number that can't be parsed counts as missing.
    if (store.read(group, key, &text) && settings_parse_int(text, &value)) return value;
    return def;
}

std::string settings_read_text(SettingsStore& store, const char* group, const char* key,
                               const std::string& def) {
    std::string text;
    // A stored empty text counts as present and is returned as such, so settings_load tests the
    // paths for empty itself.
    return store.read(group, key, &text) ? text : def;
}

void settings_write_int(SettingsStore& store, const char* group, const char* key, int value) {
    store.write(group, key, std::to_string(value));
}

void settings_write_text(SettingsStore& store, const char* group, const char* key,
                         const std::string& value) {
    // Values are written without escapes, so a line break would end the entry and the rest would
    // be read as a line of its own.
    if (has_control(value)) {
        std::fprintf(stderr,
                     "Vantora Enhanced: %s/%s holds a control character; it is stored empty.\n",
                     group, key);
        store.write(group, key, "");
        return;
    }
    store.write(group, key, value);
}

void settings_write_path(SettingsStore& store, const char* key, const std::string& path,
                         const std::string& def_path, const std::string& base_folder) {
    // The default is stored as empty text, so it follows the launcher when its folder is moved.
    // With base "/opt/app", both "Game" and "/opt/app/Game/" count as the default "/opt/app/Game".
    // Another path is stored as typed, not resolved.
    bool same =
        !path.empty() && path_resolve(path, base_folder) == path_resolve(def_path, base_folder);
    settings_write_text(store, "Game", key, same ? std::string() : path);
}

std::string settings_default_game_folder(const std::string& launcher_folder) {
    return path_resolve("Game", launcher_folder);
}

std::string settings_default_amiga_disk(const std::string& launcher_folder) {
    return path_resolve("Game Amiga", launcher_folder);
}

std::string settings_default_program(const std::string& launcher_folder) {
#ifdef _WIN32
    return path_resolve("vantora-enhanced.exe", launcher_folder);
#else
    return path_resolve("vantora-enhanced", launcher_folder);
#endif
}

std::string settings_launcher_folder() {
    char buf[4096];
    // readlink adds no terminating zero; one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // Without the link the current folder stands in for the launcher's.
    if (n <= 0) return path_resolve(".", getcwd(buf, sizeof buf) ? buf : "/");
    buf[n] = 0;
    return path_parent(buf);
}

namespace {

bool read_switch(SettingsStore& store, const char* group, const char* key, bool def) {
    // Any number but 0 means on; text that isn't a number gives def.
    return settings_read_int(store, group, key, def ? 1 : 0) != 0;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}   // namespace

Settings settings_load(SettingsStore& store, const std::string& launcher_folder) {
    Settings s;
    s.always_on_top = read_switch(store, "Preferences", "AlwaysOnTop", false);
    for (int i = 0; i < KEY_ACTION_COUNT; ++i) {
        int def = keys::default_code(i);
        // def serves twice: for a missing or malformed entry, and for a number load_code doesn't
        // accept.
        s.keys[i] =
            keys::load_code(settings_read_int(store, "Keys", keys::action_name(i), def), def);
    }
    // A number out of range becomes the nearest limit, not the default.
    s.resolution = clamp(settings_read_int(store, "Game", "Resolution", RESOLUTION_DEFAULT),
                         RESOLUTION_MIN, RESOLUTION_MAX);
    s.sprite_detail_max = read_switch(store, "Game", "SpriteDetailMax", true);
    s.frame_rate = clamp(settings_read_int(store, "Game", "FrameRate", FRAME_RATE_DEFAULT),
                         FRAME_RATE_MIN, FRAME_RATE_MAX);
    s.game_folder = settings_read_text(store, "Game", "GameFolder", "");
    // Covers both a missing entry and the empty text settings_write_path stores for the default.
    if (s.game_folder.empty()) s.game_folder = settings_default_game_folder(launcher_folder);
    s.amiga_disk = settings_read_text(store, "Game", "AmigaDisk", "");
    if (s.amiga_disk.empty()) s.amiga_disk = settings_default_amiga_disk(launcher_folder);
    s.program = settings_read_text(store, "Game", "Program", "");
    if (s.program.empty()) s.program = settings_default_program(launcher_folder);
    // Any text other than exactly "amiga" means the PC version.
    s.amiga_version = settings_read_text(store, "Game", "Version", "pc") == "amiga";
    s.scale = clamp(settings_read_int(store, "Game", "Scale", SCALE_DEFAULT), SCALE_MIN, SCALE_MAX);
    s.fullscreen = read_switch(store, "Game", "Fullscreen", false);
    s.bios_keys = read_switch(store, "Game", "BiosKeys", false);
    // Features without an entry are on, so choosing the Amiga version for the first time brings
    // them all.
    for (int i = 0; i < FEATURE_COUNT; ++i)
        s.features[i] = read_switch(store, "Game", features[i].key, true);
    s.window_position = settings_read_text(store, "Windows", "Game", "");
    return s;
}

// Key bindings, AlwaysOnTop and the window position aren't written here; changing one of them
// needs its own call.
void settings_save_all(SettingsStore& store, const Settings& s,
                       const std::string& launcher_folder) {
    settings_write_path(store, "GameFolder", s.game_folder,
                        settings_default_game_folder(launcher_folder), launcher_folder);
    settings_write_path(store, "AmigaDisk", s.amiga_disk,
                        settings_default_amiga_disk(launcher_folder), launcher_folder);
    settings_write_path(store, "Program", s.program, settings_default_program(launcher_folder),
                        launcher_folder);
    settings_write_text(store, "Game", "Version", s.amiga_version ? "amiga" : "pc");
    settings_write_int(store, "Game", "Scale", s.scale);
    // The switches go out as 1 or 0, the form read_switch takes.
    settings_write_int(store, "Game", "Fullscreen", s.fullscreen);
    settings_write_int(store, "Game", "BiosKeys", s.bios_keys);
    for (int i = 0; i < FEATURE_COUNT; ++i)
        settings_write_int(store, "Game", features[i].key, s.features[i]);
    settings_write_int(store, "Game", "Resolution", s.resolution);
    settings_write_int(store, "Game", "SpriteDetailMax", s.sprite_detail_max);
    settings_write_int(store, "Game", "FrameRate", s.frame_rate);
}

void settings_save_keys(SettingsStore& store, const Settings& s) {
    // Actions at their default are written too. The codes are decimal here, unlike the hexadecimal
    // --keys list, because settings_parse_int takes decimal digits alone.
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
        settings_write_int(store, "Keys", keys::action_name(i), s.keys[i]);
}

void settings_save_window_position(SettingsStore& store, int x, int y) {
    // Gives "-5,40" for x = -5 and y = 40, the form place_parse reads.
    store.write("Windows", "Game", std::to_string(x) + "," + std::to_string(y));
}
