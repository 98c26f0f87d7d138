/*
 * Checks the way from the settings to a running game. launch_record takes the settings and the
 * launcher's folder and settles what to start, launch_args turns that into the argument list, and
 * launch_start starts it through a ChildRun or fills in an error text. The first tests compare
 * lists and texts without starting anything. The later ones work on files in a temporary folder,
 * where a stub game writes down the folder and arguments it was given.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/keys.h"
#include "core/launch.h"
#include "testutil.h"

namespace {

const std::string LF = "/opt/vantora";

// Absolute paths and the default keys; the rest stays as Settings sets it up, which is where the
// 3, 4, max and 60 in the lists below come from.
Settings defaults() {
    Settings s;
    s.game_folder = LF + "/Game";
    s.amiga_disk = LF + "/Game Amiga";
    s.program = LF + "/vantora-enhanced";
    s.keys = keys::default_codes();
    return s;
}

using Args = std::vector<std::string>;

// A stub game: records its working folder and arguments, one a line.
void stub(const std::string& path, const std::string& record) {
    // The first > empties the record, then >> adds to it. The quoted "$@" keeps an argument with
    // spaces on one line. The record's path stands in single quotes in the script, so it must not
    // contain one itself.
    write_file(path, "#!/bin/sh\npwd > '" + record +
                         "'\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record +
                         "'\n");
    chmod(path.c_str(), 0755);
}

}   // namespace

TEST(Launch, ArgumentVectors) {
    const std::string prog = LF + "/vantora-enhanced", dir = LF + "/Game";
    struct Case {
        const char* what;
        void (*change)(Settings&);
        // The whole list in order, with the program's path first. --amiga and --amiga-disk come
        // together, and just when the Amiga version is chosen with at least one feature on.
        Args want;
    } cases[] = {
        {"defaults",
         [](Settings&) {},
         {prog, "--game-dir", dir, "--scale", "3", "--res-scale", "4", "--sprite-detail", "max",
          "--frame-rate", "60"}},
        {"amiga, all features",
         [](Settings& s) { s.amiga_version = true; },
         {prog, "--game-dir", dir, "--scale", "3", "--res-scale", "4", "--sprite-detail", "max",
          "--frame-rate", "60", "--amiga",
          "intro,menu,dashboards,music,projection,sky,cliffs,traffic,cops,wide-roads,signs",
          "--amiga-disk", LF + "/Game Amiga"}},
        {"amiga, two features",
         [](Settings& s) {
             s.amiga_version = true;
             s.features.fill(false);
             // Positions in the feature order of the full list above: 1 is menu, 10 is signs.
             s.features[1] = s.features[10] = true;
         },
         {prog, "--game-dir", dir, "--scale", "3", "--res-scale", "4", "--sprite-detail", "max",
          "--frame-rate", "60", "--amiga", "menu,signs", "--amiga-disk", LF + "/Game Amiga"}},
        {"amiga, no feature",
         [](Settings& s) {
             s.amiga_version = true;
             s.features.fill(false);
         },
         {prog, "--game-dir", dir, "--scale", "3", "--res-scale", "4", "--sprite-detail", "max",
          "--frame-rate", "60"}},
        {"pc keeps the features out",
         [](Settings& s) { s.amiga_version = false; },
         {prog, "--game-dir", dir, "--scale", "3", "--res-scale", "4", "--sprite-detail", "max",
          "--frame-rate", "60"}},
        {"fullscreen, bios keys, others",
         [](Settings& s) {
             s.fullscreen = s.bios_keys = true;
             s.scale = 6;
             s.resolution = 1;
             s.sprite_detail_max = false;
             s.frame_rate = 0;
         },
         {prog, "--game-dir", dir, "--scale", "6", "--res-scale", "1", "--sprite-detail", "auto",
          "--frame-rate", "0", "--fullscreen", "--bios-keys"}},
        {"a changed key",
         [](Settings& s) { s.keys[6] = 0x1A; },
         {prog, "--game-dir", dir, "--scale", "3", "--res-scale", "4", "--sprite-detail", "max",
          "--frame-rate", "60", "--keys", "pause=0x1A"}},
        {"a key set back to its default",
         [](Settings& s) { s.keys[6] = 0x19; },
         {prog, "--game-dir", dir, "--scale", "3", "--res-scale", "4", "--sprite-detail", "max",
          "--frame-rate", "60"}},
        {"spaces and semicolons stay one element",
         [](Settings& s) {
             // Relative paths are joined to the launcher's folder, and each stays a single element
             // of the list.
             s.game_folder = "My Games/a;b c";
             s.program = "bin dir/vantora-enhanced";
         },
         {LF + "/bin dir/vantora-enhanced", "--game-dir", LF + "/My Games/a;b c", "--scale", "3",
          "--res-scale", "4", "--sprite-detail", "max", "--frame-rate", "60"}},
    };
    for (const Case& c : cases) {
        Settings s = defaults();
        c.change(s);
        EXPECT_EQ(launch_args(launch_record(s, LF)), c.want) << c.what;
    }
}

TEST(Launch, KeysList) {
    auto codes = keys::default_codes();
    EXPECT_EQ(keys::keys_list(codes), "");
    codes[6] = 0x2010;   // pause on Ctrl+Q
    codes[9] = 0;        // sound_off without a key
    codes[0] = 0x11;
    // The text follows the action order, not the order of the changes, and leaves out actions on
    // their default. An action without a key is passed as 0x0, because left out it would look like
    // an unchanged one.
    EXPECT_EQ(keys::keys_list(codes), "accelerate=0x11,pause=0x2010,sound_off=0x0");
}

TEST(Launch, StartsTheProgramInItsFolder) {
    TempDir dir;
    std::string record = dir / "record.txt";
    stub(dir / "bin dir/vantora-enhanced", record);
    Settings s = defaults();
    s.program = "bin dir/vantora-enhanced";   // relative to the launcher's folder
    // This folder is never created: launch_start passes the path on and starts the program all the
    // same.
    s.game_folder = "My Game;1";
    s.keys[6] = 0x2010;
    std::string error;
    ChildRun run;
    ASSERT_TRUE(launch_start(launch_record(s, dir.path()), run, &error)) << error;
    ASSERT_TRUE(poll_until([&] { return run.poll(); }));
    EXPECT_EQ(run.wait_status(), 0);
    // / binds tighter than +, so each path is complete before the next piece is added. The first
    // line is the script's working folder: the program's own, not the launcher's.
    std::string want =
        dir / "bin dir\n" + dir / "bin dir/vantora-enhanced\n--game-dir\n" + dir / "My Game;1\n" +
        "--scale\n3\n--res-scale\n4\n--sprite-detail\nmax\n--frame-rate\n60\n--keys\npause=0x2010\n";
    EXPECT_EQ(read_file(record), want);
}

TEST(Launch, Failures) {
    TempDir dir;
    Settings s = defaults();
    std::string error;
    s.program = dir / "missing";
    ChildRun run;
    EXPECT_FALSE(launch_start(launch_record(s, dir.path()), run, &error));
    EXPECT_EQ(error, "The game's program isn't there:\n\n" + dir / "missing");

    // A file without an interpreter line runs through no shell.
    write_file(dir / "noshell", "touch '" + dir / "ran" + "'\n");
    chmod((dir / "noshell").c_str(), 0755);
    s.program = dir / "noshell";
    EXPECT_FALSE(launch_start(launch_record(s, dir.path()), run, &error));
    EXPECT_FALSE(run.running());
    // rfind from position 0 tests the beginning alone; the system's reason after it is left open.
    EXPECT_EQ(error.rfind("Couldn't start noshell.\n\n", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

TEST(Launch, NotExecutableEvenForRoot) {
    // Root may read any file but runs only those with an execute bit.
    TempDir dir;
    write_file(dir / "plain", "#!/bin/sh\n");
    // The interpreter line is in order, so the missing execute bit is what has to stop the start.
    chmod((dir / "plain").c_str(), 0644);
    Settings s = defaults();
    s.program = dir / "plain";
    std::string error;
    ChildRun run;
    EXPECT_FALSE(launch_start(launch_record(s, dir.path()), run, &error));
    EXPECT_EQ(error, "Couldn't start plain.\n\nPermission denied");
}
