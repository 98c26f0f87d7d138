/*
 * Decides whether a stored window position can still be used. place_parse splits the text at its
 * first comma and reads both halves with parse_ll; place_window then tests two points near the
 * window's top edge against the displays.
 */
#include "core/placement.h"

#include <climits>

namespace {

bool parse_ll(const std::string& s, size_t& i, size_t end, long long* out) {
    while (i < end && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < end && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    size_t digits = 0;
    long long v = 0;
    for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        // Tested before the step, so that v * 10 + 9 still fits.
        if (v > (LLONG_MAX - 9) / 10) return false;
        v = v * 10 + (s[i] - '0');
    }
    while (i < end && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (digits == 0) return false;
    *out = negative ? -v : v;
    return true;
}

bool on_display(long long px, long long py, const std::vector<PlaceRect>& displays) {
    for (const PlaceRect& r : displays)
        if (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h) return true;
    return false;
}

}   // namespace

bool place_parse(const std::string& stored, long long* x, long long* y) {
    size_t comma = stored.find(',');
    if (comma == std::string::npos) return false;
    size_t i = 0;
    // The number must reach up to the comma: "12a,5" is refused.
    if (!parse_ll(stored, i, comma, x) || i != comma) return false;
    i = comma + 1;
    return parse_ll(stored, i, stored.size(), y) && i == stored.size();
}

bool place_window(const std::string& stored, int width, const std::vector<PlaceRect>& displays,
                  int* x_out, int* y_out) {
    long long x = 0, y = 0;
    // Keep the arithmetic clear of overflow: displays lie well inside these bounds.
    if (!place_parse(stored, &x, &y) || x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX)
        return false;
    // At width 800 on a 1920 pixel wide display at 0,0, x = -300 passes by its middle (100) and x
    // = 1800 by its left end (1808).
    if (!on_display(x + width / 2, y + 8, displays) && !on_display(x + 8, y + 8, displays))
        return false;
    *x_out = int(x);
    *y_out = int(y);
    return true;
}
