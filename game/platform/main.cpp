// vantora-enhanced: the game program's entry point.
#include <cstdio>

int main(int, char**) {
    std::fprintf(stderr, "vantora-enhanced: not built yet\n");
    return 1;
}
