// The platform seam's shared parts: backend selection, the file-system helpers,
// and what the game program links of the backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// The defined symbols of an object file or archive, demangled: the strong
// ones of text, data and read-only data (template copies and inline functions
// are weak and may sit in both).
std::set<std::string> strong_symbols(const std::string& file) {
    std::set<std::string> out;
    const std::string cmd = std::string(VN_NM) + " -C --defined-only \"" + file + "\" 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        // "address type name"; archive member headers and undefined lines have no type.
        const size_t a = s.find(' ');
        if (a == std::string::npos || a + 3 > s.size() || s[a + 2] != ' ') continue;
        const char type = s[a + 1];
        if (type == 'T' || type == 'D' || type == 'B' || type == 'R') out.insert(s.substr(a + 3));
    }
    ::pclose(p);
    return out;
}

}  // namespace

TEST(PlatformDeath, NoBackendSelectedIsReportedAndStops) {
    EXPECT_DEATH(
        {
            plat_select(nullptr);
            plat().time_ns();
        },
        "no backend selected");
}

TEST(Platform, BackendsByName) {
    EXPECT_EQ(plat_backend_named("sdl2"), plat_sdl2());
    EXPECT_EQ(plat_backend_named("headless"), plat_headless());
    EXPECT_EQ(plat_backend_named("SDL2"), nullptr);
    EXPECT_EQ(plat_backend_named(""), nullptr);
    EXPECT_EQ(plat_backend_named(nullptr), nullptr);
}

TEST(Platform, ListDirIsSortedWithoutDotsAndRefusesAMissingFolder) {
    const fs::path dir = fs::temp_directory_path() / ("vn_platform_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    for (const char* n : {"b.txt", "B.TXT", "a", ".hidden"}) std::ofstream(dir / n) << n;
    std::vector<std::string> names = {"stale"};
    ASSERT_TRUE(plat_list_dir(dir.c_str(), &names));
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B.TXT", "a", "b.txt", "sub"}));
    EXPECT_TRUE(plat_path_exists((dir / "sub").c_str()));
    EXPECT_TRUE(plat_path_exists((dir / "a").c_str()));
    EXPECT_FALSE(plat_path_exists((dir / "A").c_str()));
    EXPECT_FALSE(plat_list_dir((dir / "missing").c_str(), &names));
    EXPECT_TRUE(names.empty());
    fs::remove_all(dir);
}

// The program links the headless backend (a headless run needs it) but none of
// the test-support library's controls.
TEST(ProgramSymbols, HeadlessIsLinkedAndNoTestControlIs) {
    const std::set<std::string> program = strong_symbols(VN_GAME_BIN);
    const std::set<std::string> support = strong_symbols(VN_TEST_SUPPORT_LIB);
    ASSERT_FALSE(program.empty()) << "nm found nothing in " << VN_GAME_BIN;
    ASSERT_TRUE(support.count("headless_fail(HeadlessFail, bool)")) << "nm found no test control";
    ASSERT_TRUE(support.count("plat_sdl2_push_key(int, int, unsigned int, bool)"));
    EXPECT_TRUE(program.count("plat_headless()"));
    EXPECT_TRUE(program.count("headless_reset()"));
    for (const std::string& s : support) EXPECT_FALSE(program.count(s)) << s << " is in the program";
}
