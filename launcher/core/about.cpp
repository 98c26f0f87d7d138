/*
 * Puts together the About dialog's two texts afresh on each call, from literals, LAUNCHER_VERSION
 * and the caller's number.
 */
#include "core/about.h"

std::string about_main_line() { return std::string("Vantora Enhanced ") + LAUNCHER_VERSION; }

std::string about_text(int sdl_major) {
    return "Starts vantora-enhanced, Vantora (Brelmont, 1987) on SDL" + std::to_string(sdl_major) +
           " with a smooth, high-resolution road view, and the Amiga release's features to mix in.";
}
