// The check of the game files that drives the status line and the Play button.
#pragma once

#include <string>

#include "core/settings.h"

struct CheckResult {
    std::string text;       // the status line (UTF-8)
    bool warning = false;   // show the warning icon
    bool play = false;      // Play enabled
};

// The first DOS file missing from folder ("VNEGA.EXE", "CARS.TXT", "VNSND.SND",
// "the *.PES files"), or "" when all are there.
std::string check_missing_dos_file(const std::string& folder);
// What the Amiga disk text names: the image's name, "vn", or "" when nothing is found.
std::string check_amiga_disk(const std::string& disk);
// The whole status; relative field texts are taken in the launcher's folder.
CheckResult check_status(const Settings& s, const std::string& launcher_folder);
