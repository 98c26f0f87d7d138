/*
 * Checks how the launcher finds what the game needs and what it then tells the player. Real files
 * are laid out in a temporary folder, the check functions run on it, and the names or texts they
 * return are compared. The DOS files and the Amiga disk are first searched for by themselves.
 * check_status then puts both together with the program's presence into one line of text, a
 * warning flag and a play flag.
 */
#include <sys/stat.h>

#include "core/filecheck.h"
#include "testutil.h"

namespace {

// A null name leaves that file out, so a case can drop a single file; the defaults make a complete
// set.
void dos_files(const std::string& dir, const char* exe = "VNEGA.EXE", const char* cars = "CARS.TXT",
               const char* snd = "VNSND.SND", const char* pes = "CAR1.PES") {
    for (const char* name : {exe, cars, snd, pes})
        if (name) write_file(dir + "/" + name, "x");
}

void program(const std::string& path) {
    write_file(path, "#!/bin/sh\n");
    chmod(path.c_str(), 0755);
}

}   // namespace

TEST(FileCheck, MissingDosFile) {
    struct Case {
        const char *exe, *cars, *snd, *pes;
        // The file the check is to name, or empty when nothing is missing. Names in all capitals
        // or all small letters count as found, a mixture such as VNega.exe doesn't.
        const char* missing;
    } cases[] = {
        {"VNEGA.EXE", "CARS.TXT", "VNSND.SND", "CAR1.PES", ""},
        {"vnega.exe", "cars.txt", "vnsnd.snd", "car1.pes", ""},
        {"VNega.exe", "CARS.TXT", "VNSND.SND", "CAR1.PES", "VNEGA.EXE"},
        {"VNEGA.EXE", nullptr, "VNSND.SND", "CAR1.PES", "CARS.TXT"},
        {"VNEGA.EXE", "CARS.TXT", "VnSnd.SND", "CAR1.PES", "VNSND.SND"},
        {"VNEGA.EXE", "CARS.TXT", "VNSND.SND", nullptr, "the *.PES files"},
        {"VNEGA.EXE", "CARS.TXT", "VNSND.SND", "CAR1.Pes", "the *.PES files"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, or files left by the one before would hide a missing one.
        TempDir dir;
        dos_files(dir.path(), c.exe, c.cars, c.snd, c.pes);
        EXPECT_EQ(check_missing_dos_file(dir.path()), c.missing) << c.exe;
    }
    TempDir dir;
    EXPECT_EQ(check_missing_dos_file(""), "VNEGA.EXE");
    EXPECT_EQ(check_missing_dos_file(dir / "nowhere"), "VNEGA.EXE");
    std::filesystem::create_directory(dir / "VNEGA.EXE");   // a folder is not the file
    // The null keeps the other three files present, so the folder named VNEGA.EXE is the one thing
    // wrong.
    dos_files(dir.path(), nullptr);
    EXPECT_EQ(check_missing_dos_file(dir.path()), "VNEGA.EXE");
}

TEST(FileCheck, AmigaDisk) {
    TempDir dir;
    write_file(dir / "img/Disk.AdF", "x");
    write_file(dir / "img/notes.txt", "x");
    EXPECT_EQ(check_amiga_disk(dir / "img/Disk.AdF"), "Disk.AdF");
    EXPECT_EQ(check_amiga_disk(dir / "img/notes.txt"), "");
    EXPECT_EQ(check_amiga_disk(dir / "upper"), "");
    write_file(dir / "upper/B.ADF", "x");
    write_file(dir / "upper/A.ADF", "x");
    EXPECT_EQ(check_amiga_disk(dir / "upper"), "A.ADF");
    // A small-letter .adf is preferred to the capitals, though z sorts after A.
    write_file(dir / "upper/z.adf", "x");
    EXPECT_EQ(check_amiga_disk(dir / "upper"), "z.adf");
    write_file(dir / "upper/VN", "x");
    // A file named VN comes before the disk images and is reported in small letters. The
    // mixed-case Vn below counts for nothing.
    EXPECT_EQ(check_amiga_disk(dir / "upper"), "vn");
    write_file(dir / "mixed/Vn", "x");
    EXPECT_EQ(check_amiga_disk(dir / "mixed"), "");
}

TEST(FileCheck, SixStatusRows) {
    TempDir dir;
    dos_files(dir / "Game");
    write_file(dir / "Game Amiga/vn", "x");
    program(dir / "vantora-enhanced");
    Settings s;
    s.game_folder = "Game";   // relative to the launcher's folder
    s.amiga_disk = "Game Amiga";
    s.program = "vantora-enhanced";

    struct Row {
        const char* what;
        void (*change)(Settings&);
        const char* text;
        bool warning, play;
    } rows[] = {
        {"pc", [](Settings&) {}, "Found VNEGA.EXE.", false, true},
        {"amiga", [](Settings& t) { t.amiga_version = true; }, "Found VNEGA.EXE and vn.", false,
         true},
        {"amiga, no feature",
         [](Settings& t) {
             t.amiga_version = true;
             t.features.fill(false);
         },
         "No Amiga feature is checked: the game plays as the PC version.", false, true},
        {"no dos files", [](Settings& t) { t.game_folder = "Nowhere"; },
         "The game folder needs the DOS game's files: VNEGA.EXE is missing.", true, false},
        {"no disk",
         [](Settings& t) {
             t.amiga_version = true;
             t.amiga_disk = "Nowhere";
         },
         "The Amiga disk isn't there: choose the .adf, or a folder with it or with the disk's files.",
         true, false},
        {"no program", [](Settings& t) { t.program = "bin/vantora-x"; }, "vantora-x isn't there.",
         true, false},
        {"pc, no disk", [](Settings& t) { t.amiga_disk = "Nowhere"; }, "Found VNEGA.EXE.", false,
         true},
    };
    for (const Row& row : rows) {
        // Each row changes a copy, so it differs from the working setup in its own point alone.
        Settings t = s;
        row.change(t);
        CheckResult r = check_status(t, dir.path());
        EXPECT_EQ(r.text, row.text) << row.what;
        EXPECT_EQ(r.warning, row.warning) << row.what;
        EXPECT_EQ(r.play, row.play) << row.what;
    }
}
