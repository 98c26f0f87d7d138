// The texts of the About dialog.
#pragma once

#include <string>

constexpr const char* LAUNCHER_VERSION = "1.2.0";
// "Vantora Enhanced 1.2.0"
std::string about_main_line();
// The dialog's text, naming the SDL major version the game program is built with.
std::string about_text(int sdl_major);
