// vantora-kit: writes the demo game folder and the fuzz targets' seed folders.
#include "kit/kit.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

static int usage(const char* prog) {
    std::fprintf(stderr, "usage: %s demo DIR\n       %s fuzz-seeds FUZZER DIR\n", prog, prog);
    return 2;
}

int main(int argc, char** argv) {
    std::string err;
    if (argc == 3 && std::strcmp(argv[1], "demo") == 0) {
        if (!kit_write_demo(argv[2], &err)) {
            std::fprintf(stderr, "vantora-kit: %s\n", err.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "fuzz-seeds") == 0) {
        std::error_code ec;
        std::filesystem::create_directories(argv[3], ec);
        for (const KitFuzzSeeds* s = kit_fuzz_seeds; s->fuzzer; ++s) {
            if (std::strcmp(s->fuzzer, argv[2]) == 0) {
                if (!s->write(argv[3], &err)) {
                    std::fprintf(stderr, "vantora-kit: %s\n", err.c_str());
                    return 1;
                }
                return 0;
            }
        }
        return 0;   // a fuzz target without seeds starts from an empty folder
    }
    return usage(argv[0]);
}
