/*
 * Breaks text greedily: wrap_text splits it at line breaks, and wrap_paragraph fills each line
 * word by word, asking measure whether the next word still fits. Both append to one shared list,
 * joined at the end.
 */
#include "core/wrap.h"

#include <vector>

namespace {

bool starts_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Breaks one paragraph (no '\n') into lines.
void wrap_paragraph(const std::string& text, int width,
                    const std::function<int(const std::string&)>& measure,
                    std::vector<std::string>& lines) {
    std::string line;
    size_t pos = 0;
    // The <= lets an empty paragraph through once, so blank lines survive.
    while (pos <= text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        std::string joined = line.empty() ? word : line + " " + word;
        if (measure(joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        // A word wider than a line is cut: after a '/' where one fits, else where
        // the line is full (at least one character a line, whatever the width).
        while (measure(word) > width) {
            size_t fits = 0, slash = 0;
            // Tries ever longer prefixes that end on a whole character and stops at the first too
            // wide. With width 5 and one unit a character, "ab/cdefg" has fits 5 and slash 3, so
            // it becomes "ab/" and "cdefg".
            for (size_t k = 1; k <= word.size(); ++k) {
                if (k < word.size() && !starts_char(word[k])) continue;
                if (measure(word.substr(0, k)) > width) break;
                fits = k;
                if (word[k - 1] == '/') slash = k;
            }
            size_t cut = slash ? slash : fits;
            if (cut == 0) {   // not even one character fits
                cut = 1;
                while (cut < word.size() && !starts_char(word[cut])) ++cut;
            }
            // A single character wider than the line stays whole; cutting on would leave an empty
            // word.
            if (cut >= word.size()) break;
            lines.push_back(word.substr(0, cut));
            word = word.substr(cut);
        }
        // The remainder opens the next line, where following words can still join it.
        line = word;
    }
    lines.push_back(line);
}

}   // namespace

std::string wrap_text(const std::string& text, int width,
                      const std::function<int(const std::string&)>& measure) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        wrap_paragraph(text.substr(start, end - start), width, measure, lines);
        start = end + 1;
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}
