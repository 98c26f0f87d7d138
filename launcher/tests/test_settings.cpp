/*
 * Pins down how settings pass through settings.ini: text goes into a temporary folder, is opened
 * as a store and loaded into a Settings value, and in several tests is changed, saved and loaded
 * again. Readable numbers out of range move to the nearest limit, while unreadable ones give the
 * default. Further tests cover damaged files, paths that are no plain file, folders without write
 * permission, and how the environment picks the folder. NoBoxes watches wx while damaged or
 * unusual files are handled.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>

#include "core/keys.h"
#include "core/settings.h"
#include "testutil.h"

namespace {

const std::string LF = "/opt/vantora";   // the launcher's folder in these tests

// The store is gone when this returns; the Settings value is handed back by itself and needs no
// open file.
Settings load_text(const TempDir& dir, const std::string& ini) {
    write_file(dir / "settings.ini", ini);
    auto store = settings_open_ini(dir / "settings.ini");
    return settings_load(*store, LF);
}

// Fails the test when wx asserts or logs anything that could become a box.
class NoBoxes {
public:
    // Members are initialised in the order they are declared, so log_ is fully built before
    // SetActiveTarget installs it. Both wx calls return what was in force before, which the
    // destructor needs.
    NoBoxes()
        : old_assert_(wxSetAssertHandler(on_assert)), old_log_(wxLog::SetActiveTarget(&log_)) {}
    // This body runs before log_ is destroyed, so wx never keeps a pointer to a dead log target.
    ~NoBoxes() {
        wxSetAssertHandler(old_assert_);
        wxLog::SetActiveTarget(old_log_);
    }
    // A copy would put the old handlers back a second time, and too early for the other object.
    NoBoxes(const NoBoxes&) = delete;
    NoBoxes& operator=(const NoBoxes&) = delete;
    int logged() const { return log_.count; }

private:
    struct Counter : wxLog {
        int count = 0;
        void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
            // In wx a smaller level is more severe, so this counts fatal errors, errors, warnings
            // and plain messages. Status, info and debug lines are let through uncounted, and
            // nothing is displayed because the base class is not called.
            if (level <= wxLOG_Message) ++count;
        }
    };
    // wx takes a plain function pointer here, hence static. ADD_FAILURE marks the test as failed
    // but returns, so the code under test carries on after the assert.
    static void on_assert(const wxString&, int, const wxString&, const wxString& cond,
                          const wxString&) {
        ADD_FAILURE() << "wx assert: " << cond.utf8_string();
    }
    wxAssertHandler_t old_assert_;
    Counter log_;
    wxLog* old_log_;
};

}   // namespace

TEST(Settings, NoFileGivesTheDefaults) {
    TempDir dir;
    auto store = settings_open_ini(dir / "settings.ini");
    Settings s = settings_load(*store, LF);
    EXPECT_FALSE(s.always_on_top);
    EXPECT_EQ(s.game_folder, LF + "/Game");
    EXPECT_EQ(s.amiga_disk, LF + "/Game Amiga");
    EXPECT_EQ(s.program, LF + "/vantora-enhanced");
    EXPECT_FALSE(s.amiga_version);
    EXPECT_EQ(s.scale, 3);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_FALSE(s.bios_keys);
    // With no file, each extra feature starts switched on.
    for (bool f : s.features) EXPECT_TRUE(f);
    EXPECT_EQ(s.resolution, 4);
    EXPECT_TRUE(s.sprite_detail_max);
    EXPECT_EQ(s.frame_rate, 60);
    EXPECT_EQ(s.keys, keys::default_codes());
    EXPECT_EQ(s.window_position, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini"));   // loading writes nothing
}

// The limits are 1 to 6 for Scale, 1 to 8 for Resolution and 0 to 240 for FrameRate; the defaults
// are 3, 4 and 60. A number that fits in 32 bits is clamped, so Scale=2147483647 gives 6.
// FrameRate=3000000000 does not fit and counts as unreadable, which gives 60 and not 240.
TEST(Settings, LoadTable) {
    struct Case {
        const char* line;   // in group [Game]
        // A row sets one key, so the other two columns show that its neighbours keep their
        // defaults.
        int scale, resolution, frame_rate;
    } cases[] = {
        {"Scale=9", 6, 4, 60},
        {"Scale=0", 1, 4, 60},
        {"Scale=-7", 1, 4, 60},
        {"Scale=6", 6, 4, 60},
        {"Scale=1", 1, 4, 60},
        {"Resolution=0", 3, 1, 60},
        {"Resolution=9", 3, 8, 60},
        {"Resolution=8", 3, 8, 60},
        {"FrameRate=-5", 3, 4, 0},
        {"FrameRate=241", 3, 4, 240},
        {"FrameRate=0", 3, 4, 0},
        {"FrameRate=9abc", 3, 4, 60},
        {"FrameRate=3000000000", 3, 4, 60},
        {"FrameRate=-3000000000", 3, 4, 60},
        {"Scale=2147483647", 6, 4, 60},
        {"Scale=", 3, 4, 60},
        {"Scale=0x5", 3, 4, 60},
        {"Scale= 5 ", 5, 4, 60},
        {"Scale=5.0", 3, 4, 60},
        {"Scale=+2", 2, 4, 60},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Settings s = load_text(dir, std::string("[Game]\n") + c.line + "\n");
        EXPECT_EQ(s.scale, c.scale) << c.line;
        EXPECT_EQ(s.resolution, c.resolution) << c.line;
        EXPECT_EQ(s.frame_rate, c.frame_rate) << c.line;
    }
}

TEST(Settings, VersionWordsAndSwitches) {
    // The word must match exactly, in lower case; anything else, the empty value included, means
    // the other version.
    struct Case {
        const char* text;
        bool amiga;
    } versions[] = {{"amiga", true}, {"Amiga", false}, {"AMIGA", false},
                    {"pc", false},   {"", false},      {"amiga2", false}};
    for (const Case& c : versions) {
        TempDir dir;
        EXPECT_EQ(load_text(dir, std::string("[Game]\nVersion=") + c.text + "\n").amiga_version,
                  c.amiga)
            << c.text;
    }
    TempDir dir;
    // A switch is a number here: 7, 1 and -1 all turn it on and 0 turns it off.
    Settings s =
        load_text(dir,
                  "[Preferences]\nAlwaysOnTop=7\n[Game]\nFullscreen=1\nBiosKeys=-1\nAmigaSky=0\n"
                  "AmigaCops=junk\nSpriteDetailMax=0\n");
    EXPECT_TRUE(s.always_on_top);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_TRUE(s.bios_keys);
    EXPECT_FALSE(s.features[5]);   // sky
    EXPECT_TRUE(s.features[8]);    // cops: unreadable gives the default
    EXPECT_FALSE(s.sprite_detail_max);
}

// Codes are stored as decimal numbers, so 17 is 0x11 and 16415 is 0x401F. A code that can't be
// used falls back to the default of its own action and leaves the others alone. Entries 6 and 9
// both end as 0x2010: loading keeps two actions on the same key.
TEST(Settings, KeyCodesOnLoad) {
    TempDir dir;
    Settings s = load_text(dir,
                           "[Keys]\naccelerate=17\nbrake=29\nsteer_left=-1\nsteer_right=32768\n"
                           "shift_up=0\nshift_down=0x1E\npause=8208\ngearbox=84\ngate=71\n"
                           "sound_off=4294967297\nsound_on=16415\n");
    EXPECT_EQ(s.keys[0], 0x11);      // W
    EXPECT_EQ(s.keys[1], 0x150);     // Ctrl alone is refused: the default
    EXPECT_EQ(s.keys[2], 0x14B);     // negative
    EXPECT_EQ(s.keys[3], 0x14D);     // bits outside 0x717F
    EXPECT_EQ(s.keys[4], 0);         // no key stays no key
    EXPECT_EQ(s.keys[5], 0x2C);      // not a decimal number
    EXPECT_EQ(s.keys[6], 0x2010);    // pause on Ctrl+Q
    EXPECT_EQ(s.keys[7], 0x20);      // 0x54 has no name
    EXPECT_EQ(s.keys[8], 0x18);      // Keypad 7 is refused
    EXPECT_EQ(s.keys[9], 0x2010);    // too large for 32 bits
    EXPECT_EQ(s.keys[10], 0x401F);   // Alt+S
}

TEST(Settings, HostileFilesRaiseNoAssertOrBox) {
    // In order: an empty key name, a repeated group, a line without an equals sign, an unclosed
    // group header, empty names throughout, a UTF-8 byte order mark before the first group, and
    // control bytes with bytes that are not UTF-8.
    const char* texts[] = {
        "[Game]\n=x\nScale=5\n",
        "[Game]\nScale=5\n[Game]\nFullscreen=1\n",
        "[Game]\nno equals sign here\nScale=5\n",
        "[Game\nScale=5\n",
        "[]\n=\n==\n[Game]\nScale=5\n",
        "\xEF\xBB\xBF[Game]\nScale=5\n",
        "[Game]\nScale=5\n\x01\x02\xff\xfe\n",
    };
    for (const char* text : texts) {
        TempDir dir;
        // A new guard for each text starts the count at zero, and it must exist before the store
        // is opened to catch messages from parsing.
        NoBoxes guard;
        write_file(dir / "settings.ini", text);
        {
            // The inner block destroys this store before the file is opened again, so the last
            // check reads through a second store and not from the first one's memory.
            auto store = settings_open_ini(dir / "settings.ini");
            Settings s = settings_load(*store, LF);
            // 30 differs from the default of 60, so finding it again proves that the save got
            // through despite the damaged text.
            s.frame_rate = 30;
            settings_save_all(*store, s, LF);
            settings_save_keys(*store, s);
            settings_save_window_position(*store, 10, 20);
        }
        EXPECT_EQ(guard.logged(), 0) << text;
        auto again = settings_open_ini(dir / "settings.ini");
        EXPECT_EQ(settings_load(*again, LF).frame_rate, 30) << text;
    }
}

// Opening a FIFO for reading normally waits for a writer, so a plain open would hang the test.
// Both paths must act like an empty store that still accepts values.
TEST(Settings, NonFilesAreNeitherReadNorReplaced) {
    TempDir dir;
    NoBoxes guard;
    ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.ini");
    for (const char* name : {"fifo.ini", "folder.ini"}) {
        auto store = settings_open_ini(dir / name);   // a FIFO must not block here
        Settings s = settings_load(*store, LF);
        EXPECT_EQ(s.scale, 3);
        s.scale = 5;
        settings_save_all(*store, s, LF);
        EXPECT_EQ(settings_load(*store, LF).scale, 5) << "the run goes on in memory";
    }
    struct stat st {};
    // A save that wrote a new file and renamed it over the path would leave a regular file here.
    ASSERT_EQ(stat((dir / "fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
    EXPECT_EQ(guard.logged(), 0);
}

TEST(Settings, ReadOnlyFolder) {
    TempDir dir;
    NoBoxes guard;
    write_file(dir / "cfg/settings.ini", "[Game]\nScale=2\n");
    // The folder loses its write permission only after the file is in it; 0500 also prevents
    // creating a temporary file next to it.
    chmod((dir / "cfg").c_str(), 0500);
    chmod((dir / "cfg/settings.ini").c_str(), 0400);
    {
        auto store = settings_open_ini(dir / "cfg/settings.ini");
        Settings s = settings_load(*store, LF);
        EXPECT_EQ(s.scale, 2);
        s.scale = 4;
        settings_save_all(*store, s, LF);
        // The same store answers with the new value although the file on disk can't be changed.
        EXPECT_EQ(settings_load(*store, LF).scale, 4);
    }
    EXPECT_EQ(guard.logged(), 0);
    // Root passes over permission bits, so the file may well have changed in that case.
    if (geteuid() != 0) {
        EXPECT_EQ(read_file(dir / "cfg/settings.ini"), "[Game]\nScale=2\n");
    }
}

TEST(Settings, PathRoundTrip) {
    TempDir dir;
    Settings s;
    s.game_folder = "/games/My Game; the \"DOS\" one/";
    // Written out as it is, the line break would end the value and start a real [Keys] group. The
    // save must leave this path out and name its key on standard error.
    s.amiga_disk = "/disks/evil\n[Keys]\naccelerate=1";
    s.program = LF + "/./bin/../vantora-enhanced";   // the default, spelt another way
    {
        auto store = settings_open_ini(dir / "settings.ini");
        testing::internal::CaptureStderr();
        settings_save_all(*store, s, LF);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("AmigaDisk"), std::string::npos);
    }
    std::string text = read_file(dir / "settings.ini");
    EXPECT_EQ(text.find("evil"), std::string::npos);
    // The program path equals the default once the dots are resolved, and a default is stored as
    // an empty value.
    EXPECT_NE(text.find("Program=\n"), std::string::npos);
    auto store = settings_open_ini(dir / "settings.ini");
    Settings back = settings_load(*store, LF);
    EXPECT_EQ(back.game_folder, s.game_folder);
    EXPECT_EQ(back.amiga_disk, LF + "/Game Amiga");
    EXPECT_EQ(back.program, LF + "/vantora-enhanced");
    // No key was taken from the text hidden in the disk path.
    EXPECT_EQ(back.keys, keys::default_codes());
}

TEST(Settings, DefaultPathStoredEmpty) {
    auto store = settings_open_memory();
    std::string out;
    settings_write_path(*store, "GameFolder", "Game", LF + "/Game",
                        LF);   // relative to the launcher
    // The key must be present with an empty value, which is different from a missing key.
    ASSERT_TRUE(store->read("Game", "GameFolder", &out));
    EXPECT_EQ(out, "");
    // Paths are compared with case, so /game is not the default /Game and is stored in full.
    settings_write_path(*store, "GameFolder", LF + "/game", LF + "/Game", LF);
    ASSERT_TRUE(store->read("Game", "GameFolder", &out));
    EXPECT_EQ(out, LF + "/game");
}

TEST(Settings, XdgPath) {
    TempDir dir;
    setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
    EXPECT_EQ(settings_ini_path(), dir / "xdg/Vantora Enhanced/settings.ini");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "xdg/Vantora Enhanced"));
    // A relative XDG_CONFIG_HOME is ignored, and the path comes from .config under HOME instead.
    setenv("XDG_CONFIG_HOME", "relative/xdg", 1);
    setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(settings_ini_path(), dir / ".config/Vantora Enhanced/settings.ini");
    // HOME now names a file, so no folder can be made below it. The answer is an empty path and a
    // message on standard error.
    write_file(dir / "blocked", "");
    setenv("HOME", (dir / "blocked").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(settings_ini_path(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST(Settings, FolderErrorGivesTheReason) {
    // The folder's name is taken by a file: no system call fails, so errno says
    // nothing ("Success"); the message names the file instead.
    TempDir dir;
    struct Case {
        std::string file, reason;
    } cases[] = {
        {"xdg/Vantora Enhanced", "not a folder: " + dir / "xdg/Vantora Enhanced"},
        {"xdg", "not a folder: " + dir / "xdg"},
    };
    for (const Case& c : cases) {
        // The first case leaves xdg as a folder, while the second needs that name for a file, so
        // it is cleared each time.
        std::filesystem::remove_all(dir / "xdg");
        write_file(dir / c.file, "a file");
        setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
        // Clearing errno keeps a value left by an earlier call from passing as the reason.
        errno = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(settings_ini_path(), "");
        // The message names the folder that was wanted, and the reason names the part of the path
        // that is in the way. In the second case these differ.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Vantora Enhanced: can't make " + dir / "xdg/Vantora Enhanced" + " (" + c.reason +
                      "); running on the default settings.\n");
    }
    std::filesystem::remove_all(dir / "xdg");
    std::filesystem::create_directory(dir / "xdg");
    // Readable and searchable but not writable: here a system call does fail, and its error text
    // is the reason.
    std::filesystem::permissions(
        dir / "xdg", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    testing::internal::CaptureStderr();
    std::string path = settings_ini_path();
    std::string err = testing::internal::GetCapturedStderr();
    if (getuid() != 0) {   // root writes anywhere
        EXPECT_EQ(path, "");
        EXPECT_NE(err.find("(Permission denied)"), std::string::npos) << err;
    }
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests.
    unsetenv("XDG_CONFIG_HOME");
}
