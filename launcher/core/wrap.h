// Line breaking for texts that name paths: wxStaticText::Wrap breaks at spaces
// only, and a long path would stretch the window past the screen.
#pragma once

#include <functional>
#include <string>

// text (UTF-8) broken into lines no wider than width, as measure tells the width
// of a line: at spaces, and inside a word too long for a line after its last '/'
// that fits or, failing that, between two characters. Line breaks in text stay.
std::string wrap_text(const std::string& text, int width,
                      const std::function<int(const std::string&)>& measure);
