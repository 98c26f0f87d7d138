/*
 * Decides from the settings whether the game can be started and words the one status text that
 * goes with the answer. check_status resolves the paths against the launcher's folder, asks the
 * two check functions what is on disk, and reports only the first problem, in the order DOS files,
 * Amiga disk, program. No result is kept between calls, so each call looks at the disk again.
 * Files are judged by name; their contents are not read here.
 */
#include "core/filecheck.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <vector>

#include "core/paths.h"

namespace {

// Changes ASCII letters only, so the bytes of UTF-8 names stay intact and the locale plays no
// part.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The name as written, in capitals, or in lower case.
bool has_file(const std::string& folder, const std::string& name) {
    return path_is_file(folder + "/" + name) || path_is_file(folder + "/" + upper(name)) ||
           path_is_file(folder + "/" + lower(name));
}

// Regular files of folder whose name ends with suffix (exact case), sorted.
std::vector<std::string> files_ending(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return out;
    while (const dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // The name must be longer than the suffix: a file called just ".adf" doesn't count, and
        // the subtraction can't wrap below zero.
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (path_is_file(folder + "/" + name)) out.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting makes check_amiga_disk pick the same image each time.
    std::sort(out.begin(), out.end());
    return out;
}

std::string format1(const char* fmt, const std::string& arg) {
    // The first call only measures. The second writes the text, its terminator landing on the
    // string's own. fmt must hold exactly one %s.
    int n = std::snprintf(nullptr, 0, fmt, arg.c_str());
    std::string out(size_t(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, arg.c_str());
    return out;
}

}   // namespace

std::string check_missing_dos_file(const std::string& folder) {
    if (!path_is_folder(folder)) return "VNEGA.EXE";
    for (const char* name : {"VNEGA.EXE", "CARS.TXT", "VNSND.SND"})
        if (!has_file(folder, name)) return name;
    if (files_ending(folder, ".PES").empty() && files_ending(folder, ".pes").empty())
        return "the *.PES files";
    return {};
}

std::string check_amiga_disk(const std::string& disk) {
    if (path_is_file(disk)) {
        std::string name = path_file_name(disk);
        size_t dot = name.rfind('.');
        // The last dot counts and case doesn't: "Disk.1.ADF" is accepted, a name without a dot
        // gives "".
        return dot != std::string::npos && lower(name.substr(dot + 1)) == "adf" ? name
                                                                                : std::string();
    }
    if (!path_is_folder(disk)) return {};
    // In a folder, a file "vn" wins over any image.
    if (has_file(disk, "vn")) return "vn";
    std::vector<std::string> images = files_ending(disk, ".adf");
    if (images.empty()) images = files_ending(disk, ".ADF");
    return images.empty() ? std::string() : images.front();
}

CheckResult check_status(const Settings& s, const std::string& launcher_folder) {
    CheckResult r;
    std::string missing = check_missing_dos_file(path_resolve(s.game_folder, launcher_folder));
    std::string disk;
    if (s.amiga_version) disk = check_amiga_disk(path_resolve(s.amiga_disk, launcher_folder));
    std::string program = path_resolve(s.program, launcher_folder);
    bool any_feature = std::find(s.features.begin(), s.features.end(), true) != s.features.end();

    r.warning = true;
    if (!missing.empty()) {
        r.text = format1("The game folder needs the DOS game's files: %s is missing.", missing);
    } else if (s.amiga_version && disk.empty()) {
        r.text =
            "The Amiga disk isn't there: choose the .adf, or a folder with it or with the disk's files.";
    } else if (!path_is_file(program)) {
        std::string name = s.program.empty()
                               ? path_file_name(settings_default_program(launcher_folder))
                               : path_file_name(program);
        r.text = format1("%s isn't there.", name);
    } else {
        r.warning = false;
        r.play = true;
        // The disk was already required above, even with no feature checked; here only the text
        // differs and Play stays enabled.
        if (s.amiga_version && any_feature) r.text = format1("Found VNEGA.EXE and %s.", disk);
        else if (s.amiga_version)
            r.text = "No Amiga feature is checked: the game plays as the PC version.";
        else r.text = "Found VNEGA.EXE.";
    }
    return r;
}
