// Where the launcher window goes at start.
#pragma once

#include <string>
#include <vector>

struct PlaceRect {
    long long x = 0, y = 0, w = 0, h = 0;
};

// The stored position "x,y" is taken when the point (x + width / 2, y + 8), or else
// (x + 8, y + 8), lies on one of the displays; then *x_out, *y_out get it. False
// means: centre the window.
bool place_window(const std::string& stored, int width, const std::vector<PlaceRect>& displays,
                  int* x_out, int* y_out);
// Parses "x,y" (two decimal integers) in 64 bits.
bool place_parse(const std::string& stored, long long* x, long long* y);
